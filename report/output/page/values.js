// Values of the page's files: the element types, reading and comparing
// elements, and the text a value is shown as. Pure: no DOM; loadable by node.
const irpValues = (function () {
  'use strict';

  const TYPES = {
    u8: { size: 1, get: (d, o) => d.getUint8(o), bits: 8, int: true },
    u16: { size: 2, get: (d, o) => d.getUint16(o, true), bits: 16, int: true },
    s16: { size: 2, get: (d, o) => d.getInt16(o, true), bits: 16, int: true },
    u32: { size: 4, get: (d, o) => d.getUint32(o, true), bits: 32, int: true },
    s32: { size: 4, get: (d, o) => d.getInt32(o, true), bits: 32, int: true },
    f32: { size: 4, get: (d, o) => d.getFloat32(o, true), bits: 32, int: false },
    f64: { size: 8, get: (d, o) => d.getFloat64(o, true), bits: 64, int: false },
  };
  const TYPE_NAMES = Object.keys(TYPES);

  function hex(n, width) {
    return n.toString(16).padStart(width || 0, '0');
  }
  function esc(s) {
    return String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  }
  function pairName(pair) {
    return 'pair_' + String(pair).padStart(3, '0');
  }
  function view(bytes) {
    return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  function readValue(dv, off, type) {
    const t = TYPES[type];
    return off + t.size <= dv.byteLength ? t.get(dv, off) : null;
  }
  function sameBytes(a, b, off, size) {
    if (off + size > a.length || off + size > b.length) return false;
    for (let i = 0; i < size; ++i) if (a[off + i] !== b[off + i]) return false;
    return true;
  }
  // The shortest text that reads back as V: at f32 precision for digits 9, at double precision for
  // 17; any other digit count rounds for display.
  function shortFloat(v, digits) {
    if (!isFinite(v)) return String(v);
    if (digits !== 9 && digits !== 17) return String(Number(v.toPrecision(digits)));
    for (let p = 1; p <= digits; ++p) {
      const s = v.toPrecision(p);
      if ((digits === 9 ? Math.fround(Number(s)) : Number(s)) === v) return String(Number(s));
    }
    return String(v);
  }
  function formatValue(dv, off, type, asHex) {
    const t = TYPES[type];
    if (off + t.size > dv.byteLength) return null;
    if (asHex) {
      if (type === 'f64') return hex(dv.getUint32(off + 4, true), 8) + hex(dv.getUint32(off, true), 8);
      if (type === 'f32') return hex(dv.getUint32(off, true), 8);
      const u = type === 'u8' ? dv.getUint8(off) : t.size === 2 ? dv.getUint16(off, true) : dv.getUint32(off, true);
      return hex(u, t.size * 2);
    }
    const v = t.get(dv, off);
    return t.int ? String(v) : shortFloat(v, type === 'f32' ? 9 : 17);
  }
  function formatDiff(d, type, asHex) {
    if (!TYPES[type].int) return (d >= 0 ? '+' : '') + String(d);
    const sign = d < 0 ? '-' : '+';
    return sign + (asHex ? '0x' + hex(Math.abs(d)) : String(Math.abs(d)));
  }

  // Field label of the elements that start in [off, off+len) of a record, from the documented
  // layout (the format's `fields`, or null for a file without named fields).
  function fieldLabel(fields, off, len) {
    if (!fields) return '';
    const names = [];
    let cover = '';
    for (const fld of fields) {
      const sz = TYPES[fld.type] ? TYPES[fld.type].size : 1;
      for (let i = 0; i < fld.count; ++i) {
        const at = fld.offset + i * sz;
        const name = fld.count > 1 ? fld.name + '[' + i + ']' : fld.name;
        if (at >= off && at < off + len) names.push(name);
        else if (at < off && off < at + sz) cover = name + '+' + (off - at);
      }
    }
    return names.length ? names.join(', ') : cover;
  }

  // Values of a sensor buffer of `pixels` elements: {values (Float64Array, NaN where the file ends),
  // have, missing, excess}; null without a file.
  function sensorValues(bytes, pixels, type) {
    if (!bytes) return null;
    const t = TYPES[type], dv = view(bytes);
    const values = new Float64Array(pixels).fill(NaN);
    const have = Math.min(pixels, Math.floor(bytes.length / t.size));
    for (let i = 0; i < have; ++i) values[i] = t.get(dv, i * t.size);
    return { values, have, missing: pixels - have, excess: Math.max(0, bytes.length - pixels * t.size) };
  }

  // The signed type of the same width as an unsigned integer type, else null.
  function signedTwin(type) {
    return { u16: 's16', u32: 's32' }[type] || null;
  }
  // True when values read as an unsigned type look like signed ones stored in it: at least 1% of
  // them within 1/16 of the range from each end (near 0 and near 2^bits) and almost none (under
  // 1%) between, as small offsets of both signs give.
  function looksSigned(values, type) {
    const twin = signedTwin(type);
    if (!twin) return false;
    const top = Math.pow(2, TYPES[type].bits), band = top / 16;
    let low = 0, high = 0, mid = 0;
    for (const v of values) {
      if (v !== v) continue;
      if (v < band) low++;
      else if (v >= top - band) high++;
      else mid++;
    }
    const n = low + high + mid;
    return n > 0 && low >= 0.01 * n && high >= 0.01 * n && mid < 0.01 * n;
  }

  return { TYPES, TYPE_NAMES, hex, esc, pairName, view, readValue, sameBytes, shortFloat, formatValue, formatDiff,
           fieldLabel, sensorValues, signedTwin, looksSigned };
})();
if (typeof module !== 'undefined') module.exports = irpValues;
