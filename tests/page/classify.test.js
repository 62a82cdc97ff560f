// The page script's phase classification against the shared case table
// tests/cases/phase_classes.json (irprobe-report's C++ tests read the same file).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { TYPES } = require('../../report/output/page/values.js');
const { classifyFiles } = require('../../report/output/page/classify.js');
const table = require(path.join(__dirname, '..', 'cases', 'phase_classes.json'));

// A float the table writes as a number or as "nan", "inf", "-inf", "-0".
const floatOf = (v) => (typeof v === 'number' ? v : { nan: NaN, inf: Infinity, '-inf': -Infinity, '-0': -0 }[v]);

const SETTERS = { u8: 'setUint8', u16: 'setUint16', s16: 'setInt16', u32: 'setUint32', s32: 'setInt32',
                  f32: 'setFloat32', f64: 'setFloat64' };

// One pair's file as bytes: its element values at `type`, or its bytes in hex.
function fileOf(f, type) {
  if (typeof f === 'string') return new Uint8Array(Buffer.from(f, 'hex'));
  const size = TYPES[type].size, bytes = new Uint8Array(f.length * size), dv = new DataView(bytes.buffer);
  f.forEach((v, i) => dv[SETTERS[type]](i * size, TYPES[type].int ? v : floatOf(v), true));
  return bytes;
}

// The table's value for a phase: null, or the value (bits compared through Object.is for -0 and NaN).
const want = (v, type) => (v === null ? null : TYPES[type].int ? v : floatOf(v));

for (const c of table.cases) {
  test(c.case, () => {
    const files = [];
    c.files.forEach((f, pair) => {
      if (f === null) return;
      const bytes = fileOf(f, c.type);
      files.push({ pair, phase: c.phases[pair], dv: new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength) });
    });
    const got = classifyFiles(files, c.type);
    assert.equal(got.elements, c.expect.elements);
    assert.deepEqual(got.counts, c.expect.counts);
    assert.equal(got.phase.length, c.expect.phase.length);
    got.phase.forEach((p, i) => {
      assert.equal(p.offset, c.expect.phase[i].offset);
      p.values.forEach((v, k) => assert.ok(Object.is(v, want(c.expect.phase[i].values[k], c.type)),
        'phase ' + k + ': ' + v + ', the table ' + c.expect.phase[i].values[k]));
    });
    assert.deepEqual(got.counter.map((k) => ({ offset: k.offset, step: k.step, resets_at_ffc: k.resets_at_ffc })),
                     c.expect.counter);
  });
}
