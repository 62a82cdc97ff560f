// The page's manifest (script#irp-data) as the explorer uses it: the run's
// pairs and phases, the file formats by extension, the kinds in the order a
// pair writes them and each kind's entries by pair. Pure: no DOM; loadable
// by node.
//
// A kind's files are listed compactly: runs of pairs ("pair_runs":
// [[first pair, count], ...]), of sizes and of documented sizes
// ("size_runs", "expected_runs": [[bytes or null, count], ...]), the
// offsets in the kind's blob (embedded pages only) and the issues by pair.
// An entry whose values the manifest does not give is kept with a
// `problem`, never read as other bytes.
const irpData = (function () {
  'use strict';

  const values = typeof irpValues !== 'undefined' ? irpValues : require('./values.js');

  // The values of runs [[first, count], ...], each value the one before plus
  // `step` (null stays null), at most `limit` of them; null when the runs do
  // not read as such.
  function expandRuns(runs, step, limit) {
    if (!Array.isArray(runs)) return null;
    const out = [];
    for (const run of runs) {
      if (!Array.isArray(run) || run.length !== 2) return null;
      const [first, count] = run;
      if (!Number.isSafeInteger(count) || count < 0 || (first !== null && !Number.isSafeInteger(first))) return null;
      if (out.length + count > limit) return null;
      for (let i = 0; i < count; ++i) out.push(first === null ? null : first + i * step);
    }
    return out;
  }

  const isCount = (v) => Number.isSafeInteger(v) && v >= 0;

  // One kind's entries by pair, and what of its listing does not read.
  function kindEntries(ext, f, PAIRS, linked) {
    const byPair = new Array(PAIRS).fill(null);
    const problems = [];
    const pairs = expandRuns(f && f.pair_runs, 1, PAIRS);
    if (!pairs) return { byPair, problems: [ext + ': the page\'s list of its files does not read; none is shown'] };
    const sizes = expandRuns(f.size_runs, 0, pairs.length) || [];
    const expected = expandRuns(f.expected_runs, 0, pairs.length) || [];
    const offsets = Array.isArray(f.offset) ? f.offset : [];
    const issues = f.issues && typeof f.issues === 'object' ? f.issues : {};
    if (sizes.length !== pairs.length || (!linked && offsets.length !== pairs.length))
      problems.push(ext + ': the page lists ' + pairs.length + ' files but the sizes or places of only ' +
        Math.min(sizes.length, linked ? sizes.length : offsets.length) + '; the others are not shown');
    pairs.forEach((pair, i) => {
      if (!isCount(pair) || pair >= PAIRS) return;
      const e = { pair, size: sizes[i], expected: expected[i] == null ? null : expected[i],
                  issue: typeof issues[pair] === 'string' ? issues[pair] : null };
      if (!linked) e.offset = offsets[i];
      if (!isCount(e.size) || (!linked && !isCount(e.offset)))
        e.problem = values.pairName(pair) + '.' + ext + ': the page does not say where or how large this file is';
      byPair[pair] = e;
    });
    return { byPair, problems };
  }

  function indexManifest(M) {
    const PAIRS = Math.max(0, M.pairs | 0);
    const PHASES = Array.isArray(M.phases) ? M.phases : [];
    const formatList = (M.formats && M.formats.files) || [];
    const FORMATS = {};
    for (const f of formatList) FORMATS[f.ext] = f;
    const rank = (ext) => {
      const i = formatList.findIndex((f) => f.ext === ext);
      return i < 0 ? 1000 : i;
    };
    const files = M.files && typeof M.files === 'object' ? M.files : {};
    const EXTS = Object.keys(files).sort((a, b) => rank(a) - rank(b));
    const ENTRY = {}; // ext -> entries indexed by pair
    const PROBLEMS = [];
    for (const ext of EXTS) {
      const k = kindEntries(ext, files[ext], PAIRS, M.linked === true);
      ENTRY[ext] = k.byPair;
      PROBLEMS.push(...k.problems);
    }
    const GEO = M.geometry || { dispW: 0, dispH: 0, sensW: 0, sensH: 0 };
    return { PAIRS, PHASES, FORMATS, EXTS, ENTRY, GEO, PROBLEMS };
  }

  // The element type a kind is shown at: its documented type, else bytes.
  function typeOf(FORMATS, ext) {
    const f = FORMATS[ext];
    return f && values.TYPES[f.type] ? f.type : 'u8';
  }
  function phaseOf(PHASES, pair) {
    return PHASES[pair] == null ? 0 : PHASES[pair];
  }

  return { expandRuns, indexManifest, typeOf, phaseOf };
})();
if (typeof module !== 'undefined') module.exports = irpData;
