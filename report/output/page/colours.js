// Colour scales of the buffer images: the false-colour scale over a value
// range, the blue-white-red scale of differences, and the value ranges and
// differences they are drawn from. Pure: no DOM; loadable by node.
const irpColours = (function () {
  'use strict';

  // 256 RGB entries interpolated between fixed anchors, dark to bright.
  const SCALE = (function () {
    const anchors = [[0, 0, 0, 40], [64, 80, 20, 140], [128, 190, 40, 110], [192, 250, 140, 30], [255, 255, 250, 200]];
    const s = new Uint8Array(256 * 3);
    for (let i = 0, k = 0; i < 256; ++i) {
      while (anchors[k + 1][0] < i) ++k;
      const a = anchors[k], b = anchors[k + 1], num = i - a[0], den = b[0] - a[0];
      for (let c = 1; c <= 3; ++c) s[i * 3 + c - 1] = a[c] + Math.trunc(((b[c] - a[c]) * num) / den);
    }
    return s;
  })();

  // [lowest, highest] of the values that are not NaN; [0, 0] when there are none.
  function rangeOfValues(v) {
    let lo = Infinity, hi = -Infinity;
    for (const x of v) if (x === x) { if (x < lo) lo = x; if (x > hi) hi = x; }
    return lo > hi ? [0, 0] : [lo, hi];
  }
  // (value, pixels, offset) -> writes the value's colour on the scale over [lo, hi].
  function falseColour(lo, hi) {
    const span = hi > lo ? hi - lo : 1;
    return (v, px, o) => {
      const k = Math.floor(((Math.min(Math.max(v, lo), hi) - lo) * 255) / span) * 3;
      px[o] = SCALE[k]; px[o + 1] = SCALE[k + 1]; px[o + 2] = SCALE[k + 2];
    };
  }
  // Differences: white at zero, red up to +maxAbs, blue down to -maxAbs.
  function diverging(maxAbs) {
    const m = maxAbs || 1;
    return (v, px, o) => {
      const t = Math.min(1, Math.abs(v) / m), f = Math.round(255 * (1 - t));
      if (v >= 0) { px[o] = 255; px[o + 1] = f; px[o + 2] = f; } else { px[o] = f; px[o + 1] = f; px[o + 2] = 255; }
    };
  }
  // a - b element by element ({values}), with the largest difference that is not NaN.
  function diffOf(a, b) {
    if (!a || !b) return null;
    const d = new Float64Array(a.values.length);
    let m = 0;
    for (let i = 0; i < d.length; ++i) {
      d[i] = a.values[i] - b.values[i];
      if (d[i] === d[i] && Math.abs(d[i]) > m) m = Math.abs(d[i]);
    }
    return { values: d, max: m };
  }
  return { SCALE, rangeOfValues, falseColour, diverging, diffOf };
})();
if (typeof module !== 'undefined') module.exports = irpColours;
