// Phase classification, the same rules as irprobe-report's fields.json
// (tests/cases/phase_classes.json holds both to the same answers). An
// element is read at every pair whose file holds it whole. constant: one
// value (the same bits) over the run; phase: one value within each phase,
// not over the run; counter: within each phase every step between
// successive pairs goes forward and one step is not zero. Integer steps are
// taken modulo 2^bits and go forward below 2^(bits-1); a float step goes
// forward when it is finite and not below zero (a NaN or an infinite step
// does not). A step that goes back across an FFC switch is a reset. Anything
// else is noisy. Pure: no DOM; loadable by node.
const irpClassify = (function () {
  'use strict';

  const values = typeof irpValues !== 'undefined' ? irpValues : require('./values.js');

  // The step from va to vb as a number, or null when it goes back.
  function forwardStep(t, va, vb) {
    if (t.int) {
      const mod = Math.pow(2, t.bits);
      const d = (((vb - va) % mod) + mod) % mod;
      return d >= mod / 2 ? null : d;
    }
    const d = vb - va;
    return d >= 0 && isFinite(d) ? d : null;
  }

  // The stored bits of an element, as a value that compares equal exactly when the bits do.
  function keyOf(type, size) {
    if (type === 'f64') return (dv, o) => dv.getUint32(o, true) + ':' + dv.getUint32(o + 4, true);
    if (size === 1) return (dv, o) => dv.getUint8(o);
    return size === 2 ? (dv, o) => dv.getUint16(o, true) : (dv, o) => dv.getUint32(o, true);
  }

  // files: [{pair, phase, dv}] in pair order, one per pair that has the file; fieldOf(offset) names
  // the element at that offset (or null).
  function classifyFiles(files, type, fieldOf) {
    const t = values.TYPES[type], size = t.size;
    const field = fieldOf || (() => null);
    const elements = files.reduce((n, f) => Math.max(n, Math.floor(f.dv.byteLength / size)), 0);
    const out = { type, elements, counts: { constant: 0, phase: 0, counter: 0, noisy: 0 }, phase: [], counter: [] };
    const key = keyOf(type, size);
    for (let i = 0; i < elements; ++i) {
      const off = i * size;
      const present = files.filter((f) => off + size <= f.dv.byteLength);
      const keys = present.map((f) => key(f.dv, off));
      const constant = keys.every((k) => k === keys[0]);
      const perPhase = [null, null, null];
      let phaseStable = true;
      present.forEach((f, j) => {
        if (perPhase[f.phase] === null) perPhase[f.phase] = { key: keys[j], value: t.get(f.dv, off) };
        else if (perPhase[f.phase].key !== keys[j]) phaseStable = false;
      });
      if (constant) { out.counts.constant++; continue; }
      if (phaseStable) {
        out.counts.phase++;
        out.phase.push({ offset: off, field: field(off), values: perPhase.map((v) => (v ? v.value : null)) });
        continue;
      }
      let ok = true, moved = false, sum = 0, gaps = 0, resets = false;
      for (let j = 1; j < present.length; ++j) {
        const a = present[j - 1], b = present[j];
        const step = forwardStep(t, t.get(a.dv, off), t.get(b.dv, off));
        if (a.phase !== b.phase) {
          if (step === null && keys[j] !== keys[j - 1]) resets = true;
          continue;
        }
        if (step === null) { ok = false; continue; }
        if (step !== 0) moved = true;
        sum += step;
        gaps += b.pair - a.pair;
      }
      if (ok && moved) {
        out.counts.counter++;
        out.counter.push({ offset: off, field: field(off), step: gaps ? sum / gaps : 0, resets_at_ffc: resets });
      } else {
        out.counts.noisy++;
      }
    }
    return out;
  }

  // The phases (0, 1, 2) with fewer than three pairs.
  function weakPhases(phaseOfPair, pairs) {
    const counts = [0, 0, 0];
    for (let p = 0; p < pairs; ++p) counts[phaseOfPair(p)]++;
    return [0, 1, 2].filter((k) => counts[k] < 3);
  }

  return { forwardStep, classifyFiles, weakPhases };
})();
if (typeof module !== 'undefined') module.exports = irpClassify;
