// The plot of one chosen element over the pairs, as SVG text: a polyline
// broken where a pair has no value, the FFC switches marked. Pure: no DOM;
// loadable by node.
const irpPlots = (function () {
  'use strict';

  const V = typeof irpValues !== 'undefined' ? irpValues : require('./values.js');

  // values: one per pair (null: none); run: {pairs, ffcOn, ffcOff}.
  function plotSvg(title, values, run) {
    const PAIRS = run.pairs;
    const W = 420, H = 170, L = 62, R = 10, top = 22, bottom = 24;
    const pw = W - L - R, ph = H - top - bottom, n = Math.max(PAIRS, 1);
    const real = values.filter((v) => v !== null && isFinite(v));
    let lo = real.length ? Math.min(...real) : 0, hi = real.length ? Math.max(...real) : 1;
    if (lo === hi) { lo -= 1; hi += 1; }
    const x = (i) => L + (n === 1 ? pw / 2 : (pw * i) / (n - 1));
    const y = (v) => top + (ph * (hi - v)) / (hi - lo);
    let s = '<svg class="plot chosen" xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H + '">' +
      '<text class="plot-title" x="' + L + '" y="14">' + V.esc(title) + '</text>' +
      '<rect class="frame" x="' + L + '" y="' + top + '" width="' + pw + '" height="' + ph + '"/>';
    for (const v of [lo, (lo + hi) / 2, hi])
      s += '<text class="tick" x="' + (L - 4) + '" y="' + (y(v) + 4).toFixed(1) + '" text-anchor="end">' + V.esc(V.shortFloat(v, 6)) + '</text>';
    const step = Math.max(1, Math.floor(n / 12));
    for (let i = 0; i < PAIRS; i += step)
      s += '<text class="tick" x="' + x(i).toFixed(1) + '" y="' + (top + ph + 14) + '" text-anchor="middle">' + i + '</text>';
    for (const [pair, cls, label] of [[run.ffcOn, 'ffc-on', 'FFC on'], [run.ffcOff, 'ffc-off', 'FFC off']]) {
      if (pair == null || pair < 0 || pair >= PAIRS) continue;
      const xx = pair === 0 ? x(0) : (x(pair - 1) + x(pair)) / 2;
      s += '<line class="' + cls + '" data-pair="' + pair + '" x1="' + xx.toFixed(1) + '" x2="' + xx.toFixed(1) + '" y1="' + top + '" y2="' + (top + ph) + '"/>' +
        '<text class="' + cls + '-label" x="' + (xx + 3).toFixed(1) + '" y="' + (top + 10) + '">' + label + '</text>';
    }
    s += '<g class="series" stroke="#1b6ac9" fill="#1b6ac9">';
    let pts = '';
    const flush = () => { if (pts) s += '<polyline fill="none" points="' + pts + '"/>'; pts = ''; };
    values.forEach((v, i) => {
      if (v === null || !isFinite(v)) { flush(); return; }
      pts += x(i).toFixed(1) + ',' + y(v).toFixed(1) + ' ';
      s += '<circle r="2" cx="' + x(i).toFixed(1) + '" cy="' + y(v).toFixed(1) + '" data-pair="' + i + '" data-value="' + v + '"><title>pair ' + i + ': ' + v + '</title></circle>';
    });
    flush();
    return s + '</g></svg>';
  }

  return { plotSvg };
})();
if (typeof module !== 'undefined') module.exports = irpPlots;
