// A long run's change grid and plots, drawn from the page's per-pair view
// data (script#irp-views) for a range of pairs: the whole run first, pairs
// aggregated into at most the grid's column budget (and into the plots'
// pixel columns); a click on a column, or the range inputs, shows fewer pairs,
// down to one column each. A click on any plot over the pairs chooses that
// pair (a column's first pair) in the explorer.
(function () {
  'use strict';

  const { el } = irpDom;
  const { bucketRanges, clampRange } = irpBuckets;
  const { decode, cellLook, pairTitle, bucketCell } = irpCells;

  const summary = document.getElementById('summary');
  const PAIRS = summary ? Number(summary.dataset.pairs) : 0;
  const choose = (pair) => window.irpExplorer && window.irpExplorer.choosePair(pair);

  // Any plot over the pairs: the pair under the pointer. Plots drawn here say where their
  // columns start; the page builder's (a point per pair) are read from their frame.
  document.addEventListener('click', (ev) => {
    const svg = ev.target.closest && ev.target.closest('#plots svg.plot, #relations svg.plot');
    if (!svg || !PAIRS) return;
    const xPos = ev.clientX - svg.getBoundingClientRect().left;
    let pair;
    if (svg.dataset.starts) {
      pair = irpPlots.pairAtX(svg.dataset.starts.split(',').map(Number), Number(svg.getAttribute('width')), xPos);
    } else {
      const frame = svg.querySelector('rect.frame');
      if (!frame) return;
      const fx = Number(frame.getAttribute('x')), fw = Number(frame.getAttribute('width'));
      pair = PAIRS === 1 ? 0 : Math.round(((xPos - fx) * (PAIRS - 1)) / fw);
    }
    if (pair == null) return;
    choose(Math.max(0, Math.min(PAIRS - 1, pair)));
  });

  const dataEl = document.getElementById('irp-views');
  const slot = document.getElementById('changes-slot');
  if (!dataEl || !slot) return;
  let D;
  try {
    D = JSON.parse(dataEl.textContent);
  } catch (e) {
    slot.textContent = 'The page cannot read its view data: ' + e.message;
    return;
  }
  const grid = el('table', { id: 'changes', class: 'changes' }, '<thead></thead><tbody></tbody>');
  slot.replaceWith(grid);
  const G = D.grid;
  const RUN = { ffcOn: G.ffc_on, ffcOff: G.ffc_off };
  const Z = { from: 0, to: G.pairs - 1 };

  // ---- the range bars: one above the grid, one above the plots -----------------------------

  function bar() {
    return el('div', { class: 'irp-controls zoom-bar' },
      'Pairs <input class="zoom-from" size="6" inputmode="numeric" aria-label="first pair shown"> – ' +
      '<input class="zoom-to" size="6" inputmode="numeric" aria-label="last pair shown"> ' +
      '<button type="button" class="zoom-show">show</button> <button type="button" class="zoom-all">whole run</button> ' +
      '<span class="zoom-note irp-status"></span>');
  }
  const bars = [bar(), bar()];
  bars[0].id = 'zoom-grid';
  bars[1].id = 'zoom-plots';
  (grid.closest('.scroll-x') || grid).before(bars[0]);
  const plots = document.getElementById('plots');
  if (plots) plots.prepend(bars[1]);
  for (const b of bars) {
    const apply = () => {
      const r = clampRange(b.querySelector('.zoom-from').value, b.querySelector('.zoom-to').value, G.pairs);
      if (r.error) { showNote(r.error); return; }
      zoom(r.from, r.to, r.note);
    };
    b.querySelector('.zoom-show').addEventListener('click', apply);
    b.querySelector('.zoom-all').addEventListener('click', () => zoom(0, G.pairs - 1));
    b.addEventListener('keydown', (ev) => { if (ev.key === 'Enter' && ev.target.tagName === 'INPUT') apply(); });
  }
  function showNote(text) {
    for (const b of bars) b.querySelector('.zoom-note').textContent = text;
  }

  // ---- the grid ----------------------------------------------------------------------------

  const ffcClass = (pair) => (pair === G.ffc_on ? ' ffc-on' : '') + (pair === G.ffc_off ? ' ffc-off' : '');
  const esc = irpValues.esc;

  function headHtml(ranges) {
    let s = '<tr><th class="table-name">table</th>';
    for (const [a, b] of ranges) {
      let mark = '';
      if (a === G.ffc_on) mark += '<span class="ffc-mark">FFC on</span>';
      if (a === G.ffc_off) mark += '<span class="ffc-mark">FFC off</span>';
      s += a === b ? '<th class="pair' + ffcClass(a) + '" data-pair="' + a + '">' + mark + a + '</th>'
        : '<th class="pair bucket' + ffcClass(a) + '" data-from="' + a + '" data-to="' + b + '" title="pairs ' + a + '–' + b +
          ': click to show them">' + mark + a + '–<br>' + b + '</th>';
    }
    return s + '</tr>';
  }
  function cellHtml(t, a, b) {
    const odd = G.odd[t.table];
    if (a === b) {
      const c = decode(t.cells[a]), note = odd && odd[a];
      const look = cellLook(c.state, c.fraction, !!note);
      return '<td class="' + look.cls + ffcClass(a) + '" data-pair="' + a + '"' + (look.colour ? ' style="background:' + look.colour + '"' : '') +
        ' title="' + esc(pairTitle(a, c, note)) + '" data-ext="' + esc(t.table) + '">' + look.text + '</td>';
    }
    const { look, worst, title } = bucketCell(t.cells, odd, a, b);
    return '<td class="' + look.cls + ' bucket' + ffcClass(a) + '" data-from="' + a + '" data-to="' + b + '" data-worst="' + worst + '"' +
      (look.colour ? ' style="background:' + look.colour + '"' : '') + ' title="' + esc(title + ' (click to show these pairs)') +
      '" data-ext="' + esc(t.table) + '">' + look.text + '</td>';
  }
  function mixedHtml(ranges) {
    if (!G.mixed.length) return '';
    const byPair = new Map(G.mixed.map((m) => [m.pair, m]));
    let s = '<tr class="mixed-frames"><th class="table-name" title="files from another frame than the pair\'s raw, told from the ' +
      'relations that hold in the other pairs">mixed frames</th>';
    for (const [a, b] of ranges) {
      const hits = [];
      for (let p = a; p <= b; ++p) if (byPair.has(p)) hits.push(byPair.get(p));
      if (!hits.length) { s += '<td class="mix-none' + ffcClass(a) + '"></td>'; continue; }
      const title = hits.slice(0, 8).map((m) => 'pair ' + m.pair + ': ' + m.files + ' from another frame than raw (' + m.evidence + ')').join('\n') +
        (hits.length > 8 ? '\n… ' + (hits.length - 8) + ' more' : '');
      s += a === b ? '<td class="mix' + ffcClass(a) + '" data-pair="' + a + '" title="' + esc(title) + '">' + esc(hits[0].files) + '</td>'
        : '<td class="mix bucket' + ffcClass(a) + '" data-from="' + a + '" data-to="' + b + '" title="' + esc(title) + '">' + hits.length + ' mixed</td>';
    }
    return s + '</tr>';
  }
  function drawGrid() {
    const ranges = bucketRanges(Z.from, Z.to, G.columns, [G.ffc_on, G.ffc_off]);
    grid.dataset.from = String(Z.from);
    grid.dataset.to = String(Z.to);
    grid.dataset.columns = String(ranges.length);
    grid.tHead.innerHTML = headHtml(ranges);
    grid.tBodies[0].innerHTML = G.tables.map((t) =>
      '<tr data-table="' + esc(t.table) + '"><th class="table-name" title="up to ' + t.size + ' bytes">' + esc(t.table) + '</th>' +
      ranges.map(([a, b]) => cellHtml(t, a, b)).join('') + '</tr>').join('') + mixedHtml(ranges);
    const first = grid.querySelector('td[data-ext]');
    if (first) first.tabIndex = 0; // the grid's one Tab stop (keys.js moves it)
  }
  // A column of several pairs shows them (a cell of one pair opens the typed view, explorer.js).
  grid.addEventListener('click', (ev) => {
    const c = ev.target.closest('[data-from][data-to]');
    if (c) zoom(Number(c.dataset.from), Number(c.dataset.to));
  });

  // ---- the plots ---------------------------------------------------------------------------

  function drawPlots() {
    for (const spec of D.plots.concat(D.relation_plots)) {
      const at = document.getElementById(spec.id);
      if (at) at.outerHTML = irpPlots.rangePlotSvg(spec, RUN, Z.from, Z.to);
    }
  }

  function zoom(from, to, note) {
    Z.from = from;
    Z.to = to;
    for (const b of bars) {
      b.querySelector('.zoom-from').value = String(from);
      b.querySelector('.zoom-to').value = String(to);
    }
    drawGrid();
    drawPlots();
    const whole = from === 0 && to === G.pairs - 1;
    showNote((whole ? 'The whole run (' + G.pairs + ' pairs)' : 'Pairs ' + from + '–' + to + ' of 0–' + (G.pairs - 1)) +
      (to - from + 1 > G.columns ? ': the grid\'s columns and the plots\' points stand for several pairs each (a cell shows the ' +
        'worst change, a plot the lowest and highest value); click a grid column to show its pairs.' : ': a column per pair.') +
      (note ? ' (The range typed was ' + note + '.)' : ''));
  }
  zoom(0, G.pairs - 1);
  window.irpZoom = { zoom, state: Z };
})();
