// The page's manifest (script#irp-data) as the explorer uses it: the run's
// pairs and phases, the file formats by extension, the kinds in the order a
// pair writes them and each kind's entries by pair. Pure: no DOM; loadable
// by node.
const irpData = (function () {
  'use strict';

  const values = typeof irpValues !== 'undefined' ? irpValues : require('./values.js');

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
    const EXTS = Object.keys(M.files || {}).sort((a, b) => rank(a) - rank(b));
    const ENTRY = {}; // ext -> entries indexed by pair
    for (const ext of EXTS) {
      ENTRY[ext] = new Array(PAIRS).fill(null);
      for (const e of M.files[ext].entries || []) if (e.pair >= 0 && e.pair < PAIRS) ENTRY[ext][e.pair] = e;
    }
    const GEO = M.geometry || { dispW: 0, dispH: 0, sensW: 0, sensH: 0 };
    return { PAIRS, PHASES, FORMATS, EXTS, ENTRY, GEO };
  }

  // The element type a kind is shown at: its documented type, else bytes.
  function typeOf(FORMATS, ext) {
    const f = FORMATS[ext];
    return f && values.TYPES[f.type] ? f.type : 'u8';
  }
  function phaseOf(PHASES, pair) {
    return PHASES[pair] == null ? 0 : PHASES[pair];
  }

  return { indexManifest, typeOf, phaseOf };
})();
if (typeof module !== 'undefined') module.exports = irpData;
