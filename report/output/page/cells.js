// The change grid's cells as the page script draws them for a long run: the
// per-pair codes of the page's view data decoded, the look of a cell (the
// same rule as the page builder's change_view.cpp; tests/cases/change_cells.json
// holds both to it), and a bucket of pairs shown by its worst change.
// Pure: no DOM; loadable by node.
const irpCells = (function () {
  'use strict';

  // The code's state part, in the page builder's order.
  const STATES = ['none', 'first', 'appeared', 'gone', 'compared'];

  // C's "%.0f": the nearest integer, an exact half to the even one.
  function fixed0(v) {
    const f = Math.floor(v);
    if (v - f === 0.5) return f % 2 === 0 ? f : f + 1;
    return Math.round(v);
  }

  // Pale yellow for a single byte through red for the whole table; a log scale.
  function cellColour(fraction) {
    const t = Math.min(1, Math.max(0, (Math.log10(Math.max(fraction, 1e-9)) + 4) / 4));
    return 'hsl(' + fixed0(58 - 58 * t) + ',95%,' + fixed0(84 - 40 * t) + '%)';
  }
  function percentText(fraction) {
    if (fraction <= 0) return '';
    if (fraction < 0.01) return '&lt;1%';
    return fixed0(fraction * 100) + '%';
  }

  // {cls, text (HTML), colour ('' for none), percent ('' when nothing differs)}.
  function cellLook(state, fraction, odd) {
    const look = { cls: 'cell', text: '', colour: '', percent: '' };
    if (state === 'none') look.cls += ' c-none';
    else if (state === 'first') look.cls += ' c-first';
    else if (state === 'appeared') { look.cls += ' c-appeared'; look.text = 'new'; }
    else if (state === 'gone') { look.cls += ' c-gone'; look.text = 'gone'; }
    else {
      look.cls += fraction > 0 ? ' c-changed' : ' c-same';
      look.text = percentText(fraction);
    }
    if (state !== 'none' && state !== 'first' && fraction > 0) {
      look.colour = cellColour(fraction);
      look.percent = (fraction * 100).toFixed(2);
    }
    if (odd) { look.cls += ' c-odd-size'; look.text += '!'; }
    return look;
  }

  // A code of the view data: state + 8 × the differing share in units of 1e-5.
  function decode(code) {
    return { state: STATES[code % 8] || 'none', fraction: Math.floor(code / 8) / 1e5 };
  }

  // One pair's title (the page builder's adds byte counts the codes do not carry).
  function pairTitle(pair, cell, note) {
    const p = 'pair ' + pair + ': ';
    const text = {
      none: 'no file',
      first: 'nothing before it to compare with',
      appeared: 'file appears (none in pair ' + (pair - 1) + ')',
      gone: 'no file (pair ' + (pair - 1) + ' had one)',
    }[cell.state] || (cell.fraction > 0 ? (cell.fraction * 100).toFixed(2) + '% of the bytes differ from pair ' + (pair - 1)
      : 'identical to pair ' + (pair - 1));
    return p + text + (note ? '; ' + note : '');
  }

  // How bad a change is: a file of an odd size, then a file that appears or goes, then changed
  // bytes, then the same bytes, then a first file, then no file; the larger share breaks a tie.
  function rank(cell, odd) {
    const base = odd ? 5 : cell.state === 'appeared' || cell.state === 'gone' ? 4
      : cell.state === 'compared' ? (cell.fraction > 0 ? 3 : 2) : cell.state === 'first' ? 1 : 0;
    return base * 2 + Math.min(cell.fraction, 1);
  }

  // Pairs from..to of one table (codes: one per pair; odd: {pair: note}) as one cell:
  // {look, worst (pair), title}.
  function bucketCell(codes, odd, from, to) {
    let worst = from, worstRank = -1, most = 0, anyOdd = false;
    const counts = { changed: 0, same: 0, appeared: 0, gone: 0, none: 0, first: 0 };
    for (let p = from; p <= to; ++p) {
      const c = decode(codes[p]), o = !!(odd && odd[p]);
      const r = rank(c, o);
      if (r > worstRank) { worstRank = r; worst = p; }
      if (c.state !== 'none' && c.state !== 'first') most = Math.max(most, c.fraction);
      anyOdd = anyOdd || o;
      counts[c.state === 'compared' ? (c.fraction > 0 ? 'changed' : 'same') : c.state]++;
    }
    const w = decode(codes[worst]);
    const look = cellLook(w.state, w.state === 'none' || w.state === 'first' ? 0 : most, anyOdd);
    const tally = Object.keys(counts).filter((k) => counts[k]).map((k) => counts[k] + ' ' + k).join(', ');
    const title = 'pairs ' + from + '–' + to + ' (' + tally + '); worst ' + pairTitle(worst, w, odd && odd[worst]);
    return { look, worst, title };
  }

  return { STATES, cellColour, percentText, cellLook, decode, pairTitle, bucketCell };
})();
if (typeof module !== 'undefined') module.exports = irpCells;
