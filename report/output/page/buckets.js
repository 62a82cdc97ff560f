// Pairs grouped to fit: a range of pairs cut into at most a given number of
// runs of consecutive pairs (each FFC switch starting one), the lowest and
// highest value of each run, and the pair ranges and pair numbers a user
// types, checked. Pure: no DOM; loadable by node.
const irpBuckets = (function () {
  'use strict';

  // Pairs from..to (inclusive) as [first, last] runs: one per pair when they fit in
  // `columns`, else runs of equal length, restarted at each switch pair inside the range,
  // never more than `columns` of them.
  function bucketRanges(from, to, columns, switches) {
    const count = to - from + 1;
    if (count <= 0) return [];
    const cuts = [...new Set((switches || []).filter((s) => s != null && s > from && s <= to))].sort((a, b) => a - b);
    const segments = [];
    let start = from;
    for (const s of cuts) { segments.push([start, s - 1]); start = s; }
    segments.push([start, to]);
    // The shortest run length that fits (a switch can cost one column more per segment).
    const runsOf = (size) => segments.reduce((n, [a, b]) => n + Math.ceil((b - a + 1) / size), 0);
    let size = Math.max(1, Math.ceil(count / Math.max(1, columns)));
    while (runsOf(size) > Math.max(1, columns) && size < count) ++size;
    const out = [];
    for (const [a, b] of segments)
      for (let p = a; p <= b; p += size) out.push([p, Math.min(b, p + size - 1)]);
    return out;
  }

  // Per run: {lo, hi, loPair, hiPair} of the values that are numbers, or null when none is.
  function minMax(values, ranges) {
    return ranges.map(([a, b]) => {
      let r = null;
      for (let p = a; p <= b; ++p) {
        const v = values[p];
        if (v === null || v === undefined || !isFinite(v)) continue;
        if (!r) r = { lo: v, hi: v, loPair: p, hiPair: p };
        else {
          if (v < r.lo) { r.lo = v; r.loPair = p; }
          if (v > r.hi) { r.hi = v; r.hiPair = p; }
        }
      }
      return r;
    });
  }

  // A whole number typed by the user, or null (blank) or NaN (anything else).
  function wholeNumber(text) {
    const t = String(text == null ? '' : text).trim();
    if (t === '') return null;
    return /^[+-]?\d+$/.test(t) ? Number(t) : NaN;
  }

  // The typed range "from".."to" over `pairs` pairs: {from, to, note} (a blank end is the run's
  // own, a reversed range is turned round, ends outside the run are moved onto it and the note
  // says so) or {error}.
  function clampRange(fromText, toText, pairs) {
    if (pairs <= 0) return { error: 'The run has no pairs.' };
    let from = wholeNumber(fromText), to = wholeNumber(toText);
    if (Number.isNaN(from) || Number.isNaN(to)) return { error: 'A pair range is two whole numbers from 0 to ' + (pairs - 1) + '.' };
    if (from === null) from = 0;
    if (to === null) to = pairs - 1;
    const notes = [];
    if (from > to) { [from, to] = [to, from]; notes.push('turned round'); }
    if (to < 0 || from > pairs - 1) return { error: 'Pairs ' + from + '–' + to + ' are outside the run (0–' + (pairs - 1) + ').' };
    if (from < 0 || to > pairs - 1) notes.push('cut to the run (0–' + (pairs - 1) + ')');
    return { from: Math.max(0, from), to: Math.min(pairs - 1, to), note: notes.join(', ') };
  }

  // The pair typed by the user: {pair} or {error}.
  function pairNumber(text, pairs) {
    const n = wholeNumber(text);
    if (n === null || Number.isNaN(n) || n < 0 || n > pairs - 1)
      return { error: 'No pair "' + String(text == null ? '' : text).trim() + '": choose a whole number from 0 to ' + (pairs - 1) + '.' };
    return { pair: n };
  }

  return { bucketRanges, minMax, clampRange, pairNumber };
})();
if (typeof module !== 'undefined') module.exports = irpBuckets;
