// Plots over the pairs as SVG text: the plot of one chosen element (a
// polyline broken where a pair has no value, the FFC switches marked), and a
// long run's plots over a range of pairs, aggregated to one point per pixel
// column with the lowest and highest value of each. Pure: no DOM; loadable
// by node.
const irpPlots = (function () {
  'use strict';

  const V = typeof irpValues !== 'undefined' ? irpValues : require('./values.js');
  const B = typeof irpBuckets !== 'undefined' ? irpBuckets : require('./buckets.js');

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

  const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf',
    '#8c564b', '#e377c2', '#7f7f7f', '#bcbd22', '#393b79', '#637939'];

  // spec: {id, title, width, height, series: [{name, values (one per pair, null: none)}]};
  // run: {ffcOn, ffcOff}; pairs from..to shown. One column per pair while they fit the plot's
  // width (points, a line through them), else per run of pairs a vertical bar from its lowest to
  // its highest value with lines through the lows and the highs. The FFC switches are drawn just
  // left of their pair's column; data-starts lists each column's first pair (for a click).
  function rangePlotSvg(spec, run, from, to) {
    const L = 64, R = 12, top = 22, bottom = 26, legendRow = 16;
    const pw = spec.width - L - R, ph = spec.height - top - bottom;
    const switches = [run.ffcOn, run.ffcOff];
    const ranges = B.bucketRanges(from, to, Math.max(1, Math.floor(pw)), switches);
    const single = ranges.every(([a, b]) => a === b);
    const shown = spec.series.map((s, k) => ({ s, k, mm: B.minMax(s.values, ranges) })).filter((x) => x.mm.some((m) => m));
    let lo = Infinity, hi = -Infinity;
    for (const { mm } of shown) for (const m of mm) if (m) { lo = Math.min(lo, m.lo); hi = Math.max(hi, m.hi); }
    if (!shown.length) { lo = 0; hi = 0; }
    if (lo === hi) { lo -= 1; hi += 1; }
    const nb = ranges.length;
    const x = (k) => L + (nb <= 1 ? pw / 2 : (pw * k) / (nb - 1));
    const y = (v) => top + (ph * (hi - v)) / (hi - lo);
    const f1 = (v) => v.toFixed(1);
    const perRow = Math.max(1, Math.floor((spec.width - L) / 90));
    const legendRows = shown.length > 1 ? Math.ceil(shown.length / perRow) : 0;
    const ffcPrefix = spec.id.startsWith('relation-') ? 'relation-' : '';
    let s = '<svg ' + (spec.id ? 'id="' + V.esc(spec.id) + '" ' : '') + 'class="plot" xmlns="http://www.w3.org/2000/svg" width="' + spec.width + '" height="' +
      (spec.height + legendRows * legendRow) + '" data-drawn-by="script" data-series="' + shown.length + '" data-from="' + from +
      '" data-to="' + to + '" data-columns="' + nb + '" data-starts="' + ranges.map((r) => r[0]).join(',') + '">' +
      '<text class="plot-title" x="' + L + '" y="14">' + V.esc(spec.title) + (single ? '' : ' (min–max)') + '</text>' +
      '<rect class="frame" x="' + L + '" y="' + top + '" width="' + f1(pw) + '" height="' + ph + '"/>';
    for (const v of [lo, (lo + hi) / 2, hi])
      s += '<text class="tick" x="' + (L - 4) + '" y="' + f1(y(v) + 4) + '" text-anchor="end">' + V.esc(V.shortFloat(v, 6)) + '</text>';
    // Pair numbers under the columns, far enough apart for their digits.
    const step = Math.max(1, Math.ceil((nb * (8 + 6 * String(to).length)) / pw));
    for (let k = 0; k < nb; k += step)
      s += '<text class="tick" x="' + f1(x(k)) + '" y="' + (top + ph + 14) + '" text-anchor="middle">' + ranges[k][0] + '</text>';
    [[run.ffcOn, 'ffc-on', 'FFC on'], [run.ffcOff, 'ffc-off', 'FFC off']].forEach(([pair, cls, label]) => {
      const k = ranges.findIndex(([a, b]) => pair != null && a <= pair && pair <= b);
      if (k < 0) return;
      const xx = k === 0 ? x(0) : (x(k - 1) + x(k)) / 2;
      s += '<line class="' + ffcPrefix + cls + '" data-pair="' + pair + '" x1="' + f1(xx) + '" x2="' + f1(xx) + '" y1="' + top + '" y2="' + (top + ph) + '"/>' +
        '<text class="' + ffcPrefix + cls + '-label" x="' + f1(xx + 3) + '" y="' + (top + 10) + '">' + label + '</text>';
    });
    shown.forEach(({ s: series, mm }, i) => {
      const colour = COLOURS[i % COLOURS.length];
      s += '<g class="series" data-series="' + V.esc(series.name) + '" stroke="' + colour + '" fill="' + colour + '"><title>' + V.esc(series.name) + '</title>';
      const line = (pick) => {
        let pts = '', out = '';
        mm.forEach((m, k) => {
          if (!m) { if (pts) out += '<polyline fill="none" points="' + pts + '"/>'; pts = ''; return; }
          pts += f1(x(k)) + ',' + f1(y(pick(m))) + ' ';
        });
        return out + (pts ? '<polyline fill="none" points="' + pts + '"/>' : '');
      };
      if (single) {
        s += line((m) => m.lo);
        mm.forEach((m, k) => {
          if (m) s += '<circle r="2" cx="' + f1(x(k)) + '" cy="' + f1(y(m.lo)) + '" data-pair="' + ranges[k][0] + '"><title>' + V.esc(series.name) +
            ' pair ' + ranges[k][0] + ': ' + V.shortFloat(m.lo, 6) + '</title></circle>';
        });
      } else {
        let bars = '';
        mm.forEach((m, k) => { if (m) bars += 'M' + f1(x(k)) + ' ' + f1(y(m.hi)) + 'V' + f1(y(m.lo) + (m.hi === m.lo ? 0.5 : 0)); });
        s += '<path class="band" fill="none" stroke-opacity="0.45" d="' + bars + '"/>' + line((m) => m.lo) + line((m) => m.hi);
      }
      s += '</g>';
      if (legendRows) {
        const row = Math.floor(i / perRow), col = i % perRow, lx = L + col * 90, ly = spec.height + row * legendRow;
        s += '<rect x="' + lx + '" y="' + (ly - 8) + '" width="10" height="8" fill="' + colour + '"/><text class="legend" x="' + (lx + 14) +
          '" y="' + ly + '">' + V.esc(series.name) + '</text>';
      }
    });
    return s + '</svg>';
  }

  // The pair under x (in the plot's own pixels) of a plot drawn by rangePlotSvg: its column's first pair.
  function pairAtX(starts, width, xPos) {
    const L = 64, R = 12, pw = width - L - R, nb = starts.length;
    if (!nb) return null;
    const k = nb === 1 ? 0 : Math.round(((xPos - L) * (nb - 1)) / pw);
    return starts[Math.max(0, Math.min(nb - 1, k))];
  }

  return { plotSvg, rangePlotSvg, pairAtX };
})();
if (typeof module !== 'undefined') module.exports = irpPlots;
