// The capture explorer: the page's embedded per-pair files as typed tables,
// FFC-phase groups, false-colour buffers with a pixel probe, and plots of
// chosen elements. Data comes from the page itself (script#irp-data and the
// irp-blob-* scripts); blobs are inflated lazily, only when a view needs one.
// The views; values, classification, colours and plots come from the pure
// modules joined before this one.
(function () {
  'use strict';

  const root = document.getElementById('explorer');
  const dataEl = document.getElementById('irp-data');
  if (!root || !dataEl) return;
  let M;
  try {
    M = JSON.parse(dataEl.textContent);
  } catch (e) {
    root.textContent = 'The explorer cannot read the page data: ' + e.message;
    return;
  }

  // ---- plain data: types, formats, entries ------------------------------------------------

  const { TYPES, TYPE_NAMES, hex, esc, pairName, view, readValue, sameBytes, shortFloat, formatValue, formatDiff } = irpValues;
  const { falseColour, diverging, rangeOfValues, diffOf } = irpColours;
  const { el, downloadLink, onMenuChoice, focusQuietly } = irpDom;
  const IX = irpData.indexManifest(M);
  const { PAIRS, PHASES, FORMATS, EXTS, ENTRY, GEO } = IX;
  const { fileAt, reportBytes } = irpBlobs.open(M, ENTRY);

  function typeOf(ext) {
    return irpData.typeOf(FORMATS, ext);
  }
  function phaseOf(pair) {
    return irpData.phaseOf(PHASES, pair);
  }
  function fieldLabel(ext, off, len) {
    return irpValues.fieldLabel(FORMATS[ext] ? FORMATS[ext].fields : null, off, len);
  }

  // ---- downloads: the original bytes as a file ---------------------------------------------

  function fileDownload(ext, pair) {
    const name = pairName(pair) + '.' + ext;
    return downloadLink('download ' + name, name, async () => (await fileAt(ext, pair)).bytes);
  }

  // ---- the page's skeleton -----------------------------------------------------------------

  root.innerHTML =
    '<h2 id="explorer-title">Explorer</h2>' +
    '<p class="irp-help">Click a cell of the change grid, or choose a file and a pair, to see that file as typed ' +
    'values. Keys (outside text fields): <kbd>←</kbd>/<kbd>→</kbd> previous/next pair, <kbd>n</kbd>/<kbd>N</kbd> ' +
    'next/previous changed value, <kbd>x</kbd> decimal/hex, <kbd>PageUp</kbd>/<kbd>PageDown</kbd> previous/next page ' +
    'of rows, <kbd>p</kbd> plot the selected value over the pairs, <kbd>?</kbd> all keys.</p>' +
    '<div id="irp-typed" class="irp-panel"></div>' +
    '<h3>Chosen elements over the pairs</h3><div id="irp-plots-note" class="irp-status">Plots of chosen values ' +
    '(<kbd>p</kbd>, "plot", or a row of the FFC summary) appear here, under the table they came from.</div>' +
    '<div id="irp-plots" class="plots"></div>' +
    '<h3>Fields by FFC phase</h3><div id="irp-phases" class="irp-panel"></div>' +
    '<h3 id="images">Buffers as images</h3><div id="irp-images" class="irp-panel"></div>' +
    '<h3>Files of a pair</h3><div id="irp-files" class="irp-panel"></div>';

  // ---- typed table view --------------------------------------------------------------------

  const ROWS_PER_PAGE = 128;
  const FIRST_ROWS = 32; // rows drawn at once; a page's others follow after a paint
  const T = { ext: EXTS.includes('win') ? 'win' : EXTS[0], pair: 0, type: null, hex: false, page: 0, sel: -1,
              cur: null, prev: null, token: 0, draw: 0, loading: true,
              hover: -1, opened: 0 };
  const typed = document.getElementById('irp-typed');
  typed.innerHTML =
    '<div class="irp-controls">' +
    '<label>file <select id="irp-ext">' + EXTS.map((e) => '<option>' + esc(e) + '</option>').join('') + '</select></label> ' +
    '<label>pair <select id="irp-pair">' + pairOptions() + '</select></label> ' +
    '<label>pair number <input id="irp-pair-number" size="6" inputmode="numeric" placeholder="0–' + (PAIRS - 1) + '"></label> ' +
    '<label>type <select id="irp-type">' + TYPE_NAMES.map((t) => '<option>' + t + '</option>').join('') + '</select></label> ' +
    '<label>radix <select id="irp-radix"><option value="dec">decimal</option><option value="hex">hex</option></select></label> ' +
    '<button id="irp-prev-pair" title="previous pair (←)">◀ pair</button><button id="irp-next-pair" title="next pair (→)">pair ▶</button> ' +
    '<button id="irp-prev-change" title="previous changed value (N)">◀ changed</button><button id="irp-next-change" title="next changed value (n)">changed ▶</button> ' +
    '<button id="irp-plot" title="plot the selected value over the pairs (p)">plot</button> ' +
    '<span id="irp-download-slot"></span></div>' +
    '<div id="irp-pair-number-note" class="irp-status" role="status"></div>' +
    '<div id="irp-typed-status" class="irp-status">No file opened yet.</div>' +
    '<div id="irp-hover" class="irp-status">Hover a value to compare it with the previous pair.</div>' +
    '<div id="irp-pager" class="irp-controls"></div>' +
    '<div id="irp-table-box" tabindex="0"><table id="irp-table" class="irp-table"><thead></thead><tbody></tbody></table></div>';
  const $ = (id) => document.getElementById(id);

  function pairOptions() {
    let s = '';
    for (let p = 0; p < PAIRS; ++p) {
      let mark = '';
      if (p === M.ffc_on) mark = ' (FFC on)';
      if (p === M.ffc_off) mark = ' (FFC off)';
      s += '<option value="' + p + '">' + p + mark + '</option>';
    }
    return s;
  }
  function syncControls() {
    $('irp-ext').value = T.ext;
    $('irp-pair').value = String(T.pair);
    $('irp-type').value = T.type;
    $('irp-radix').value = T.hex ? 'hex' : 'dec';
  }

  // Opens (or refreshes) the typed view; returns once the table is drawn.
  async function openTyped(ext, pair, opts) {
    opts = opts || {};
    if (!ENTRY[ext]) return;
    const extChanged = ext !== T.ext;
    T.ext = ext;
    T.pair = Math.max(0, Math.min(PAIRS - 1, pair));
    if (opts.type) T.type = opts.type;
    else if (extChanged || !T.type) T.type = typeOf(ext);
    if (opts.sel != null) T.sel = opts.sel;
    else if (extChanged) T.sel = -1;
    if (extChanged) T.hover = -1;
    const token = ++T.token;
    T.opened++;
    syncControls();
    // Until this file is read, nothing may be drawn from the one shown before.
    T.cur = T.prev = null;
    T.loading = true;
    $('irp-download-slot').replaceChildren();
    let cur = null, prev = null, prevProblem = null;
    try {
      cur = await fileAt(ext, T.pair);
      // The previous pair's file only compares: one that cannot be shown leaves nothing to compare with.
      prev = T.pair > 0 ? await fileAt(ext, T.pair - 1).catch((e) => { if (!e.irpFile) throw e; prevProblem = e.message; return null; }) : null;
    } catch (e) {
      if (token !== T.token) return;
      T.loading = false;
      $('irp-typed-status').textContent = 'Cannot read the page data of ' + ext + ': ' + e.message;
      $('irp-table').tBodies[0].replaceChildren();
      return;
    }
    if (token !== T.token) return;
    T.loading = false;
    T.cur = cur;
    T.prev = prev;
    T.prevProblem = prevProblem;
    if (cur) $('irp-download-slot').appendChild(fileDownload(ext, T.pair));
    const size = TYPES[T.type].size;
    if (T.sel >= 0) T.sel -= T.sel % size;
    if (opts.page != null) T.page = opts.page;
    else if (T.sel >= 0) T.page = Math.floor(T.sel / rowBytes() / ROWS_PER_PAGE);
    else if (extChanged) T.page = 0;
    drawTyped();
  }

  function rowBytes() {
    const f = FORMATS[T.ext];
    const size = TYPES[T.type].size;
    return f && f.shape === 'record' ? size : Math.max(16, size);
  }
  function pageCount() {
    if (!T.cur) return 1;
    return Math.max(1, Math.ceil(T.cur.bytes.length / rowBytes() / ROWS_PER_PAGE));
  }

  function statusText() {
    const e = T.cur.entry;
    const parts = [pairName(T.pair) + '.' + T.ext + ': ' + e.size + ' bytes'];
    if (e.expected != null) parts.push('documented ' + e.expected);
    parts.push('phase ' + phaseOf(T.pair));
    let s = parts.join(', ') + '.';
    if (e.expected != null && e.size > e.expected)
      s += ' ' + (e.size - e.expected) + ' bytes beyond the documented size (marked as excess).';
    if (e.expected != null && e.size < e.expected)
      s += ' Truncated: bytes ' + e.size + '..' + (e.expected - 1) + ' are missing (marked at the end).';
    if (T.cur.cut > 0) s += ' The page data ends ' + T.cur.cut + ' bytes early: those bytes are not shown.';
    if (e.issue) s += ' Note: ' + e.issue;
    if (T.prevProblem) s += ' Nothing to compare with: ' + T.prevProblem;
    else if (!T.prev) s += T.pair === 0 ? ' First pair: nothing to compare with.' : ' Pair ' + (T.pair - 1) + ' has no ' + T.ext + ' file: nothing to compare with.';
    return s;
  }

  function drawTyped() {
    const table = $('irp-table'), tbody = table.tBodies[0], thead = table.tHead;
    if (T.loading) return; // drawn once the file is read
    table.dataset.ext = T.ext;
    table.dataset.pair = String(T.pair);
    table.dataset.type = T.type;
    table.dataset.radix = T.hex ? 'hex' : 'dec';
    if (!T.cur) {
      T.draw++;
      table.dataset.complete = '1';
      $('irp-typed-status').textContent = pairName(T.pair) + ' has no ' + T.ext + ' file.';
      $('irp-pager').replaceChildren();
      thead.innerHTML = '';
      tbody.replaceChildren();
      return;
    }
    $('irp-typed-status').textContent = statusText();
    refreshHover();
    const type = T.type, size = TYPES[type].size, rb = rowBytes(), perRow = rb / size;
    const bytes = T.cur.bytes, dv = view(bytes), prev = T.prev ? T.prev.bytes : null;
    const expected = T.cur.entry.expected;
    const pages = pageCount();
    T.page = Math.max(0, Math.min(pages - 1, T.page));
    drawPager(pages);
    const record = FORMATS[T.ext] && FORMATS[T.ext].fields;
    // Fixed column widths: the browser lays the table out from its first row only.
    const chars = T.hex ? 2 * size : { u8: 3, u16: 5, s16: 6, u32: 10, s32: 11, f32: 14, f64: 23 }[type];
    const valueW = Math.ceil(chars * 7.5 + 14), offsetW = 70, fieldW = 120;
    table.style.width = offsetW + (record ? fieldW : 0) + perRow * valueW + 'px';
    thead.innerHTML = '<tr><th style="width:' + offsetW + 'px">offset</th>' + (record ? '<th style="width:' + fieldW + 'px">field</th>' : '') +
      (perRow === 1 ? '<th style="width:' + valueW + 'px">' + type + '</th>'
        : Array.from({ length: perRow }, (_, i) => '<th style="width:' + valueW + 'px">+' + hex(i * size) + '</th>').join('')) + '</tr>';
    const first = T.page * ROWS_PER_PAGE * rb;
    const last = Math.min(first + ROWS_PER_PAGE * rb, bytes.length);
    const rowHtml = (row) => {
      let html = '<tr data-off="' + row + '"><th>0x' + hex(row, 4) + '</th>';
      if (record) html += '<td class="field">' + esc(fieldLabel(T.ext, row, rb)) + '</td>';
      for (let off = row; off < row + rb; off += size) {
        if (off >= bytes.length) { html += '<td class="v end"></td>'; continue; }
        const text = formatValue(dv, off, type, T.hex);
        let cls = 'v';
        if (text === null) {
          html += '<td class="v partial" data-off="' + off + '" title="only ' + (bytes.length - off) + ' bytes before the end of the file">…</td>';
          continue;
        }
        if (prev && !sameBytes(bytes, prev, off, size)) cls += ' chg';
        if (expected != null && off + size > expected) cls += ' excess';
        if (off === T.sel) cls += ' sel';
        html += '<td class="' + cls + '" data-off="' + off + '">' + text + '</td>';
      }
      return html + '</tr>';
    };
    let tail = '';
    if (T.page === pages - 1 && expected != null && bytes.length < expected)
      tail = '<tr class="missing"><th>0x' + hex(bytes.length, 4) + '</th><td colspan="' + (perRow + (record ? 1 : 0)) +
        '">bytes ' + bytes.length + '..' + (expected - 1) + ' missing: the file ends ' + (expected - bytes.length) +
        ' bytes before its documented size</td></tr>';
    const rows = [];
    for (let row = first; row < last; row += rb) rows.push(row);
    $('irp-table-box').style.height = Math.min(440, 34 + 19 * (rows.length + (tail ? 1 : 0))) + 'px';
    // The rows in view first; the rest of the page once those are painted.
    const selIndex = T.sel >= first && T.sel < last ? Math.floor((T.sel - first) / rb) : 0;
    const now = Math.max(FIRST_ROWS, selIndex + FIRST_ROWS / 2);
    const draw = ++T.draw;
    tbody.innerHTML = rows.slice(0, now).map(rowHtml).join('') + (rows.length <= now ? tail : '');
    if (rows.length <= now) table.dataset.complete = '1';
    else {
      delete table.dataset.complete;
      requestAnimationFrame(() => setTimeout(() => {
        if (draw !== T.draw) return;
        tbody.insertAdjacentHTML('beforeend', rows.slice(now).map(rowHtml).join('') + tail);
        table.dataset.complete = '1';
      }, 0));
    }
    const sel = tbody.querySelector('td.sel');
    if (sel) sel.scrollIntoView({ block: 'nearest' });
  }

  function drawPager(pages) {
    const pager = $('irp-pager');
    if (pages <= 1) { pager.replaceChildren(); return; }
    pager.innerHTML = '<button data-page="0">first</button><button data-page="' + (T.page - 1) + '">◀ rows</button> ' +
      'rows page ' + (T.page + 1) + ' of ' + pages + ' <button data-page="' + (T.page + 1) + '">rows ▶</button>' +
      '<button data-page="' + (pages - 1) + '">last</button> <label>offset <input id="irp-goto" size="8" placeholder="0x…"></label>';
  }
  $('irp-pager').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-page]');
    if (!b) return;
    T.page = Math.max(0, Math.min(pageCount() - 1, Number(b.dataset.page)));
    drawTyped();
  });
  $('irp-pager').addEventListener('change', (ev) => {
    if (ev.target.id !== 'irp-goto') return;
    const off = Number(ev.target.value.trim());
    if (!Number.isFinite(off) || off < 0 || !T.cur) return;
    T.sel = Math.min(off, Math.max(0, T.cur.bytes.length - 1));
    T.sel -= T.sel % TYPES[T.type].size;
    T.page = Math.floor(T.sel / rowBytes() / ROWS_PER_PAGE);
    drawTyped();
  });

  function hoverText(off) {
    const type = T.type, size = TYPES[type].size;
    const dv = view(T.cur.bytes);
    const now = formatValue(dv, off, type, T.hex);
    const field = fieldLabel(T.ext, off, size);
    let s = 'offset 0x' + hex(off, 4) + (field ? ' (' + field + ')' : '') + ': ' + now;
    if (!T.prev) return s + '; no previous pair to compare with';
    const pdv = view(T.prev.bytes);
    const was = formatValue(pdv, off, type, T.hex);
    if (was === null) return s + '; the previous pair\'s file ends before this value';
    if (sameBytes(T.cur.bytes, T.prev.bytes, off, size)) return s + '; unchanged from pair ' + (T.pair - 1);
    const d = readValue(dv, off, type) - readValue(pdv, off, type);
    return s + '; pair ' + (T.pair - 1) + ': ' + was + '; difference ' + formatDiff(d, type, T.hex);
  }
  // The hover line follows the file, pair, type and radix shown: redrawn with the table.
  const HOVER_HELP = 'Hover a value to compare it with the previous pair.';
  function refreshHover() {
    const size = TYPES[T.type].size;
    $('irp-hover').textContent = T.hover >= 0 && T.cur && T.hover + size <= T.cur.bytes.length ? hoverText(T.hover) : HOVER_HELP;
  }
  const tableEl = $('irp-table');
  tableEl.addEventListener('mouseover', (ev) => {
    const td = ev.target.closest('td.v[data-off]');
    if (!td || !T.cur || td.classList.contains('partial')) return;
    T.hover = Number(td.dataset.off);
    const text = hoverText(T.hover);
    $('irp-hover').textContent = text;
    td.title = text;
  });
  tableEl.addEventListener('click', (ev) => {
    const td = ev.target.closest('td.v[data-off]');
    if (!td) return;
    T.sel = Number(td.dataset.off);
    for (const s of tableEl.querySelectorAll('td.sel')) s.classList.remove('sel');
    td.classList.add('sel');
  });

  // The next (dir 1) or previous (dir -1) element that differs from the previous pair.
  function stepChange(dir) {
    if (!T.cur || !T.prev) { $('irp-hover').textContent = 'No previous pair to compare with.'; return; }
    const size = TYPES[T.type].size, a = T.cur.bytes, b = T.prev.bytes;
    const start = T.sel >= 0 ? T.sel + dir * size : dir > 0 ? T.page * ROWS_PER_PAGE * rowBytes() : a.length - size;
    for (let off = start; off >= 0 && off + size <= a.length; off += dir * size) {
      if (!sameBytes(a, b, off, size)) {
        T.sel = off;
        T.page = Math.floor(off / rowBytes() / ROWS_PER_PAGE);
        drawTyped();
        $('irp-hover').textContent = hoverText(off);
        return;
      }
    }
    $('irp-hover').textContent = 'No changed value ' + (dir > 0 ? 'after' : 'before') + ' 0x' + hex(Math.max(T.sel, 0), 4) + '.';
  }

  // A choice made in a menu hands the keys back to the table at once.
  const toTable = () => focusQuietly($('irp-table-box'));
  onMenuChoice($('irp-ext'), (v) => openTyped(v, T.pair), toTable);
  onMenuChoice($('irp-pair'), (v) => openTyped(T.ext, Number(v)), toTable);
  onMenuChoice($('irp-type'), (v) => openTyped(T.ext, T.pair, { type: v }), toTable);
  onMenuChoice($('irp-radix'), (v) => { T.hex = v === 'hex'; drawTyped(); }, toTable);
  $('irp-prev-pair').addEventListener('click', () => openTyped(T.ext, T.pair - 1));
  $('irp-next-pair').addEventListener('click', () => openTyped(T.ext, T.pair + 1));
  $('irp-next-change').addEventListener('click', () => stepChange(1));
  $('irp-prev-change').addEventListener('click', () => stepChange(-1));
  $('irp-plot').addEventListener('click', () => plotSelected());

  // Keys handled where they were pressed (the change grid, an image) are not the page's.
  document.addEventListener('keydown', (ev) => {
    if (ev.ctrlKey || ev.metaKey || ev.altKey || ev.defaultPrevented) return;
    const t = ev.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.tagName === 'TEXTAREA')) return;
    const act = {
      ArrowLeft: () => openTyped(T.ext, T.pair - 1),
      ArrowRight: () => openTyped(T.ext, T.pair + 1),
      n: () => stepChange(1),
      N: () => stepChange(-1),
      x: () => { T.hex = !T.hex; syncControls(); drawTyped(); },
      PageUp: () => { T.page = Math.max(0, T.page - 1); drawTyped(); },
      PageDown: () => { T.page = Math.min(pageCount() - 1, T.page + 1); drawTyped(); },
      p: () => plotSelected(),
    }[ev.key];
    if (!act) return;
    ev.preventDefault();
    act();
  });

  // The change grid: a click on a pair's cell opens that file at that pair.
  document.addEventListener('click', (ev) => {
    const td = ev.target.closest && ev.target.closest('table#changes td[data-ext][data-pair]');
    if (!td) return;
    openTyped(td.dataset.ext, Number(td.dataset.pair), { sel: -1, page: 0 }).then(() => typed.scrollIntoView({ block: 'nearest' }));
  });

  // ---- plots of chosen elements ------------------------------------------------------------

  async function seriesOf(ext, off, type) {
    const values = [];
    for (let p = 0; p < PAIRS; ++p) {
      const f = await fileAt(ext, p);
      values.push(f ? readValue(view(f.bytes), off, type) : null);
    }
    return values;
  }
  // A long run's (the page has view data) aggregated to the plot's width, as the page's plots are.
  const LONG_RUN = !!document.getElementById('irp-views');
  function plotSvg(title, values) {
    if (LONG_RUN)
      return irpPlots.rangePlotSvg({ id: '', title, width: 420, height: 170, series: [{ name: title, values }] },
        { ffcOn: M.ffc_on, ffcOff: M.ffc_off }, 0, PAIRS - 1).replace('class="plot"', 'class="plot chosen"');
    return irpPlots.plotSvg(title, values, { pairs: PAIRS, ffcOn: M.ffc_on, ffcOff: M.ffc_off });
  }
  // Plots the selected value under the typed view (once per file, offset and type: plotting it
  // again shows the plot there is) and scrolls no more than it takes to show it.
  async function plotSelected() {
    if (!T.cur) return null;
    const ext = T.ext, type = T.type, off = T.sel >= 0 ? T.sel : 0;
    const plots = $('irp-plots');
    let box = plots.querySelector('div.irp-plot[data-ext="' + ext + '"][data-off="' + off + '"][data-type="' + type + '"]');
    if (!box) {
      const field = fieldLabel(ext, off, TYPES[type].size);
      const title = ext + ' @0x' + hex(off) + (field ? ' ' + field : '') + ' (' + type + ')';
      const values = await seriesOf(ext, off, type);
      box = el('div', { class: 'irp-plot', 'data-ext': ext, 'data-off': String(off), 'data-type': type }, plotSvg(title, values));
      const close = el('button', { class: 'irp-close', title: 'remove this plot', 'aria-label': 'remove this plot' }, '×');
      close.addEventListener('click', () => box.remove());
      box.appendChild(close);
      plots.prepend(box);
    }
    $('irp-plots-note').textContent = 'Plotted ' + box.dataset.ext + ' at 0x' + hex(off) + ' (' + type + ') here, under the table; × removes a plot.';
    box.scrollIntoView({ block: 'nearest' });
    return box;
  }

  // ---- the FFC summary's rows: the field here, at the FFC-on pair, with its plot -------------

  async function openSummaryRow(tr) {
    const pair = M.ffc_on != null ? M.ffc_on : T.pair;
    await openTyped(tr.dataset.ext, pair, { type: tr.dataset.type, sel: Number(tr.dataset.plotOff) });
    typed.scrollIntoView({ block: 'start' });
    await plotSelected();
    focusQuietly($('irp-table-box'));
  }
  document.addEventListener('click', (ev) => {
    const tr = ev.target.closest && ev.target.closest('#ffc-table tr.ffc-row');
    if (tr) openSummaryRow(tr);
  });

  // ---- phase grouping: the same rules as the page builder's fields.json ---------------------

  function weakPhases() {
    if (M.classes && Array.isArray(M.classes.weak_phases)) return M.classes.weak_phases;
    return irpClassify.weakPhases(phaseOf, PAIRS);
  }

  async function classify(ext, type) {
    const files = [];
    for (let p = 0; p < PAIRS; ++p) {
      const f = await fileAt(ext, p);
      if (f) files.push({ pair: p, phase: phaseOf(p), dv: view(f.bytes) });
    }
    const size = TYPES[type].size;
    const field = FORMATS[ext] && FORMATS[ext].fields ? (off) => fieldLabel(ext, off, size) || null : () => null;
    return irpClassify.classifyFiles(files, type, field);
  }

  const phasesEl = $('irp-phases');
  const phaseState = {}; // ext -> {data, inPage}
  const LIST_LIMIT = 300;
  function drawPhases() {
    const classes = (M.classes && M.classes.files) || {};
    const weak = weakPhases();
    const ranges = [0, 1, 2].map((k) => {
      const ps = [];
      for (let p = 0; p < PAIRS; ++p) if (phaseOf(p) === k) ps.push(p);
      return ps.length ? 'pairs ' + ps[0] + '–' + ps[ps.length - 1] + ' (' + ps.length + ')' : 'no pairs';
    });
    let html = '<p>Phases: 0 before FFC on: ' + ranges[0] + '; 1 from FFC on: ' + ranges[1] + '; 2 from FFC off: ' + ranges[2] +
      (M.ffc_assumed ? ' (FFC pairs assumed: no report).' : '.') + '</p>';
    const legend = document.getElementById('class-legend');
    if (legend) html += legend.outerHTML.replace(' id="class-legend"', '');
    if (weak.length) html += '<p class="irp-weak" id="irp-weak">Weak evidence: phase ' + weak.join(', ') + ' has fewer than three pairs.</p>';
    html += '<table id="irp-phase-summary" class="irp-table"><thead><tr><th>file</th><th>type</th><th>elements</th>' +
      '<th>constant</th><th>phase</th><th>counter</th><th>noisy</th><th>reclassify</th></tr></thead><tbody>';
    for (const ext of EXTS) {
      const st = phaseState[ext] || (classes[ext] ? { data: classes[ext], inPage: false } : null);
      const d = st && st.data;
      html += '<tr data-ext="' + esc(ext) + '"><th>' + esc(ext) + '</th>';
      if (d) {
        html += '<td class="type">' + esc(d.type) + (st.inPage ? ' (in page)' : '') + '</td><td>' + d.elements + '</td>' +
          ['constant', 'phase', 'counter', 'noisy'].map((c) => '<td class="n-' + c + '">' + d.counts[c] + '</td>').join('');
      } else {
        html += '<td colspan="6">not classified</td>';
      }
      html += '<td><select class="irp-retype">' + TYPE_NAMES.map((t) => '<option' + (d && d.type === t ? ' selected' : '') + '>' + t + '</option>').join('') +
        '</select><button class="irp-classify">classify</button></td></tr>';
    }
    html += '</tbody></table><div id="irp-phase-lists">';
    // Files with phase elements first; long lists are built only when opened.
    const listed = EXTS.map((ext) => [ext, (phaseState[ext] || { data: classes[ext] }).data])
      .filter(([, d]) => d && (d.phase.length || d.counter.length))
      .sort((a, b) => (b[1].phase.length > 0) - (a[1].phase.length > 0));
    for (const [ext, d] of listed) html += phaseListHtml(ext, d);
    phasesEl.innerHTML = html + '</div>';
    for (const det of phasesEl.querySelectorAll('details.irp-phase-list')) {
      const fill = () => {
        if (det.dataset.filled) return;
        det.insertAdjacentHTML('beforeend', phaseTablesHtml(det.dataset.ext, listed.find(([e]) => e === det.dataset.ext)[1]));
        det.dataset.filled = '1';
      };
      if (det.open) fill();
      else det.addEventListener('toggle', fill);
    }
  }
  function valueText(v) {
    return v === null || v === undefined ? '—' : typeof v === 'number' ? shortFloat(v, 17) : String(v);
  }
  const OPEN_LIMIT = 32; // lists up to this long are shown open
  function phaseListHtml(ext, d) {
    const open = d.phase.length + d.counter.length <= OPEN_LIMIT;
    return '<details class="irp-phase-list" data-ext="' + esc(ext) + '"' + (open ? ' open' : '') + '><summary>' + esc(ext) + ' (' + d.type + '): ' +
      d.counts.phase + ' phase, ' + d.counts.counter + ' counter</summary></details>';
  }
  const cut = (d, list) => Array.isArray(d.truncated) && d.truncated.includes(list);
  function phaseTablesHtml(ext, d) {
    let s = '';
    if (d.phase.length) {
      s += '<table class="irp-table irp-phase-values"><thead><tr><th>offset</th><th>field</th><th>phase 0</th><th>phase 1</th><th>phase 2</th></tr></thead><tbody>';
      for (const p of d.phase.slice(0, LIST_LIMIT))
        s += '<tr data-off="' + p.offset + '"><th><a href="#" class="irp-goto" data-ext="' + esc(ext) + '" data-off="' + p.offset + '" data-type="' + d.type + '">0x' + hex(p.offset, 4) +
          '</a></th><td>' + esc(p.field == null ? '' : p.field) + '</td>' + p.values.map((v) => '<td>' + esc(valueText(v)) + '</td>').join('') + '</tr>';
      s += '</tbody></table>';
      if (d.phase.length > LIST_LIMIT) s += '<p>' + (d.phase.length - LIST_LIMIT) + ' more phase elements not listed.</p>';
      if (cut(d, 'phase')) s += '<p class="irp-cut">The page data lists the first ' + d.phase.length + ' of ' + d.counts.phase + ' phase elements: classify here to see them all.</p>';
    }
    if (d.counter.length) {
      s += '<table class="irp-table irp-counter-values"><thead><tr><th>offset</th><th>field</th><th>mean step per pair</th><th>resets at FFC</th></tr></thead><tbody>';
      for (const c of d.counter.slice(0, LIST_LIMIT))
        s += '<tr data-off="' + c.offset + '"><th><a href="#" class="irp-goto" data-ext="' + esc(ext) + '" data-off="' + c.offset + '" data-type="' + d.type + '">0x' + hex(c.offset, 4) +
          '</a></th><td>' + esc(c.field == null ? '' : c.field) + '</td><td>' + esc(shortFloat(c.step, 6)) + '</td><td>' + (c.resets_at_ffc ? 'yes' : 'no') + '</td></tr>';
      s += '</tbody></table>';
      if (d.counter.length > LIST_LIMIT) s += '<p>' + (d.counter.length - LIST_LIMIT) + ' more counters not listed.</p>';
      if (cut(d, 'counter')) s += '<p class="irp-cut">The page data lists the first ' + d.counter.length + ' of ' + d.counts.counter + ' counters: classify here to see them all.</p>';
    }
    return s;
  }
  phasesEl.addEventListener('click', async (ev) => {
    const go = ev.target.closest('a.irp-goto');
    if (go) {
      ev.preventDefault();
      await openTyped(go.dataset.ext, T.pair, { type: go.dataset.type, sel: Number(go.dataset.off) });
      typed.scrollIntoView({ block: 'nearest' });
      return;
    }
    const b = ev.target.closest('button.irp-classify');
    if (!b) return;
    const tr = b.closest('tr');
    const ext = tr.dataset.ext, type = tr.querySelector('select').value;
    b.disabled = true;
    b.textContent = 'classifying…';
    try {
      phaseState[ext] = { data: await classify(ext, type), inPage: true };
      drawPhases();
    } catch (e) {
      b.textContent = 'failed: ' + e.message;
    }
  });
  drawPhases();

  // ---- buffers as images -------------------------------------------------------------------

  const SENSOR_EXTS = EXTS.filter((e) => FORMATS[e] && FORMATS[e].shape === 'sensor')
    .sort((a, b) => (b === 'raw') - (a === 'raw'));
  // types: the element type chosen per buffer (else its documented one); probe: the sensor pixel
  // the keyboard probes.
  const IMG = { pair: 0, pinned: {}, types: {}, files: null, drawn: false, token: 0, probe: { sx: 0, sy: 0 } };
  const imgType = (ext) => IMG.types[ext] || typeOf(ext);
  const images = $('irp-images');
  images.innerHTML =
    '<div class="irp-controls"><label>pair <select id="irp-img-pair">' + pairOptions() + '</select></label> ' +
    '<button id="irp-img-prev">◀ pair</button><button id="irp-img-next">pair ▶</button> ' +
    '<span class="irp-help">Each buffer at its documented element type unless another is chosen beside it, over its own range ' +
    'unless pinned; differences in blue (lower) to red (higher). Hover any image, or Tab to one and move with the arrow ' +
    'keys (Shift: 10 pixels), for the pixel probe.</span></div>' +
    '<div id="irp-probe" class="irp-status">Hover a pixel.</div><div id="irp-img-note" class="irp-status"></div><div id="irp-img-grid"></div>';

  function sensorValues(f, type) {
    return irpValues.sensorValues(f ? f.bytes : null, GEO.sensW * GEO.sensH, type);
  }
  function drawCanvas(values, w, h, colourOf) {
    const c = el('canvas', { width: w, height: h });
    if (!w || !h) return c;
    const ctx = c.getContext('2d');
    const img = ctx.createImageData(w, h);
    const px = img.data;
    for (let i = 0; i < w * h; ++i) {
      const v = values[i];
      if (v !== v) { // past the end of the file: hatched grey
        const g = ((i % w) + Math.floor(i / w)) % 4 < 2 ? 200 : 120;
        px[i * 4] = g; px[i * 4 + 1] = g; px[i * 4 + 2] = g;
      } else colourOf(v, px, i * 4);
      px[i * 4 + 3] = 255;
    }
    ctx.putImageData(img, 0, 0);
    return c;
  }
  function figure(canvas, kind, ext, caption) {
    const fig = el('figure', { class: 'irp-img', 'data-kind': kind, 'data-ext': ext });
    canvas.className = 'irp-canvas';
    canvas.dataset.kind = kind;
    canvas.dataset.ext = ext;
    // One Tab stop per buffer (its values); the differences take focus by click.
    canvas.tabIndex = kind.startsWith('diff') ? -1 : 0;
    canvas.setAttribute('aria-label', ext + ' ' + kind + ' image: arrow keys move the probed pixel');
    fig.appendChild(canvas);
    fig.appendChild(el('figcaption', null, caption));
    return fig;
  }

  async function loadPairImages(pair) {
    // A file that cannot be shown (a linked page's file missing from the folder, or of another size) is
    // flagged in `problems` and left out; any other failure fails the whole pair.
    const problems = [];
    const read = (ext, p) => fileAt(ext, p).catch((e) => { if (!e.irpFile) throw e; problems.push(e.message); return null; });
    const get = async (ext) => (ENTRY[ext] ? await read(ext, pair) : null);
    const files = { pair, sensor: {}, prev: {}, problems, gray: await get('gray'), rgb: await get('rgb') };
    for (const ext of SENSOR_EXTS) {
      files.sensor[ext] = sensorValues(await get(ext), imgType(ext));
      files.prev[ext] = pair > 0 && ENTRY[ext][pair - 1] ? sensorValues(await read(ext, pair - 1), imgType(ext)) : null;
    }
    return files;
  }

  async function drawImages(pair) {
    IMG.pair = Math.max(0, Math.min(PAIRS - 1, pair));
    $('irp-img-pair').value = String(IMG.pair);
    const token = ++IMG.token;
    let files;
    try {
      files = await loadPairImages(IMG.pair);
    } catch (e) {
      if (token !== IMG.token) return;
      IMG.files = null;
      $('irp-img-grid').replaceChildren();
      $('irp-probe').textContent = '';
      $('irp-img-note').textContent = 'Cannot read the page data: ' + e.message;
      return;
    }
    if (token !== IMG.token) return;
    IMG.files = files;
    const grid = $('irp-img-grid');
    // What had the focus in the grid has it again once redrawn (keys go on working).
    const had = grid.contains(document.activeElement) ? document.activeElement : null;
    const refocus = had && (had.tagName === 'CANVAS' ? 'canvas[data-ext="' + had.dataset.ext + '"][data-kind="' + had.dataset.kind + '"]'
      : had.classList.contains('irp-img-type') ? 'select.irp-img-type[data-ext="' + had.dataset.ext + '"]' : null);
    grid.replaceChildren();
    const notes = [];
    const W = GEO.dispW, H = GEO.dispH;
    const disp = el('div', { class: 'irp-img-row', 'data-ext': 'display' });
    if (files.gray) {
      const g = files.gray.bytes;
      const vals = new Float64Array(W * H).fill(NaN);
      for (let i = 0; i < Math.min(g.length, W * H); ++i) vals[i] = g[i];
      disp.appendChild(figure(drawCanvas(vals, W, H, (v, px, o) => { px[o] = px[o + 1] = px[o + 2] = v; }), 'gray', 'gray', 'gray'));
    }
    if (files.rgb) {
      const b = files.rgb.bytes;
      const vals = new Float64Array(W * H).fill(NaN);
      for (let i = 0; i < W * H && i * 3 + 2 < b.length; ++i) vals[i] = i;
      disp.appendChild(figure(drawCanvas(vals, W, H, (i, px, o) => { px[o] = b[i * 3 + 2]; px[o + 1] = b[i * 3 + 1]; px[o + 2] = b[i * 3]; }), 'rgb', 'rgb', 'RGB24 (blue-first bytes shown as RGB)'));
    }
    grid.appendChild(disp);
    const raw = files.sensor.raw;
    for (const ext of SENSOR_EXTS) {
      const cur = files.sensor[ext];
      if (!cur) continue;
      const row = el('div', { class: 'irp-img-row', 'data-ext': ext });
      const pinned = IMG.pinned[ext];
      const range = pinned || rangeOfValues(cur.values);
      const type = imgType(ext);
      let cap = esc(ext) + ' <select class="irp-img-type" data-ext="' + esc(ext) + '" aria-label="element type of ' + esc(ext) + '">' +
        TYPE_NAMES.map((t) => '<option' + (t === type ? ' selected' : '') + '>' + t + '</option>').join('') + '</select> ' +
        range[0] + '…' + range[1] + ' <label><input type="checkbox" class="irp-pin" data-ext="' + esc(ext) + '"' + (pinned ? ' checked' : '') + '> pin</label>';
      if (irpValues.looksSigned(cur.values, type))
        cap += ' <span class="irp-signed" data-ext="' + esc(ext) + '">values near 0 and near the top of ' + type + ': signed? <button class="irp-as-signed" data-ext="' +
          esc(ext) + '" data-type="' + irpValues.signedTwin(type) + '">show as ' + irpValues.signedTwin(type) + '</button></span>';
      if (pinned) cap += ' <input class="irp-lo" data-ext="' + esc(ext) + '" size="7" value="' + range[0] + '"> <input class="irp-hi" data-ext="' + esc(ext) + '" size="7" value="' + range[1] + '">';
      if (cur.missing) { cap += ' <span class="irp-missing">' + cur.missing + ' pixels missing (hatched)</span>'; notes.push(ext + ': truncated, ' + cur.missing + ' pixels missing'); }
      if (cur.excess) { cap += ' <span class="irp-excess">' + cur.excess + ' excess bytes not shown</span>'; notes.push(ext + ': ' + cur.excess + ' bytes beyond the sensor size'); }
      row.appendChild(figure(drawCanvas(cur.values, GEO.sensW, GEO.sensH, falseColour(range[0], range[1])), 'value', ext, cap));
      const dp = diffOf(cur, files.prev[ext]);
      row.appendChild(dp ? figure(drawCanvas(dp.values, GEO.sensW, GEO.sensH, diverging(dp.max)), 'diff-prev', ext, 'minus pair ' + (IMG.pair - 1) + ' (±' + dp.max + ')')
        : el('figure', { class: 'irp-img none' }, '<figcaption>no previous pair</figcaption>'));
      if (ext !== 'raw') {
        const dr = diffOf(cur, raw);
        row.appendChild(dr ? figure(drawCanvas(dr.values, GEO.sensW, GEO.sensH, diverging(dr.max)), 'diff-raw', ext, 'minus raw (±' + dr.max + ')')
          : el('figure', { class: 'irp-img none' }, '<figcaption>no raw frame</figcaption>'));
      }
      grid.appendChild(row);
    }
    $('irp-img-note').textContent = files.problems.concat(notes).join('; ');
    IMG.drawn = true;
    if (refocus) focusQuietly(grid.querySelector(refocus));
  }

  // One column per image: its value at the pixel, and the two differences for the buffers.
  function probeText(sx, sy, dx, dy) {
    const f = IMG.files;
    if (!f) return '';
    const i = sy * GEO.sensW + sx, di = dy * GEO.dispW + dx;
    const cell = (v) => (v === v ? String(v) : '—');
    const cols = [];
    for (const ext of SENSOR_EXTS) {
      const cur = f.sensor[ext];
      if (!cur) continue;
      const v = cur.values[i], p = f.prev[ext] ? f.prev[ext].values[i] : NaN, r = f.sensor.raw ? f.sensor.raw.values[i] : NaN;
      cols.push([ext, cell(v), cell(v - p), ext === 'raw' ? '' : cell(v - r), imgType(ext)]);
    }
    if (f.gray) cols.push(['gray', di < f.gray.bytes.length ? String(f.gray.bytes[di]) : '—', '', '', 'u8']);
    if (f.rgb) {
      const b = f.rgb.bytes, o = di * 3;
      cols.push(['rgb', o + 2 < b.length ? b[o + 2] + ',' + b[o + 1] + ',' + b[o] : '—', '', '', 'u8 ×3']);
    }
    const row = (label, k, cls) => '<tr><th>' + label + '</th>' + cols.map((c) => '<td' + (cls ? ' class="' + cls + '" data-ext="' + c[0] + '"' : '') + '>' + c[k] + '</td>').join('') + '</tr>';
    const flagged = f.problems.length ? '<div class="irp-flagged">Not shown: ' + f.problems.map(esc).join(' ') + '</div>' : '';
    return flagged + '<div>pair ' + f.pair + ', sensor pixel (' + sx + ', ' + sy + '), display pixel (' + dx + ', ' + dy + '); rgb as R,G,B (the file holds B,G,R)</div>' +
      '<div class="scroll-x"><table class="irp-table"><tr><th></th>' + cols.map((c) => '<th>' + c[0] + ' <small>' + c[4] + '</small></th>').join('') + '</tr>' +
      row('value', 1, 'pv') + row('minus previous pair', 2) + row('minus raw', 3) + '</table></div>';
  }
  const isDisplay = (c) => c.dataset.kind === 'gray' || c.dataset.kind === 'rgb';
  // Shows the probe at sensor pixel IMG.probe, marked on canvas C.
  function probeAt(c) {
    const { sx, sy } = IMG.probe;
    $('irp-probe').innerHTML = probeText(sx, sy, 2 * sx, 2 * sy);
    for (const m of images.querySelectorAll('.irp-mark')) m.remove();
    if (!c) return;
    const k = isDisplay(c) ? 2 : 1, scale = c.clientWidth / c.width;
    const mark = el('span', { class: 'irp-mark' });
    mark.style.left = c.offsetLeft + c.clientLeft + sx * k * scale - 2 + 'px';
    mark.style.top = c.offsetTop + c.clientTop + sy * k * scale - 2 + 'px';
    mark.style.width = mark.style.height = Math.max(4, k * scale) + 4 + 'px';
    c.parentNode.appendChild(mark);
  }
  images.addEventListener('focusin', (ev) => {
    if (ev.target.matches && ev.target.matches('canvas.irp-canvas')) probeAt(ev.target);
  });
  images.addEventListener('keydown', (ev) => {
    const c = ev.target.closest && ev.target.closest('canvas.irp-canvas');
    const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[ev.key];
    if (!c || !d || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    ev.preventDefault();
    const k = ev.shiftKey ? 10 : 1;
    IMG.probe.sx = Math.max(0, Math.min(GEO.sensW - 1, IMG.probe.sx + d[0] * k));
    IMG.probe.sy = Math.max(0, Math.min(GEO.sensH - 1, IMG.probe.sy + d[1] * k));
    probeAt(c);
  });
  images.addEventListener('mousemove', (ev) => {
    const c = ev.target.closest && ev.target.closest('canvas.irp-canvas');
    if (!c) return;
    const r = c.getBoundingClientRect();
    const x = Math.floor(((ev.clientX - r.left - c.clientLeft) * c.width) / c.clientWidth);
    const y = Math.floor(((ev.clientY - r.top - c.clientTop) * c.height) / c.clientHeight);
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    const display = isDisplay(c);
    const sx = display ? x >> 1 : x, sy = display ? y >> 1 : y;
    if (sx >= GEO.sensW || sy >= GEO.sensH) return;
    IMG.probe = { sx, sy };
    $('irp-probe').innerHTML = probeText(sx, sy, display ? x : 2 * sx, display ? y : 2 * sy);
  });
  images.addEventListener('change', (ev) => {
    const ext = ev.target.dataset.ext;
    if (ev.target.classList.contains('irp-pin')) {
      if (ev.target.checked) IMG.pinned[ext] = rangeOfValues(IMG.files.sensor[ext].values);
      else delete IMG.pinned[ext];
    } else if (ev.target.classList.contains('irp-lo') || ev.target.classList.contains('irp-hi')) {
      const v = Number(ev.target.value);
      if (Number.isFinite(v)) IMG.pinned[ext][ev.target.classList.contains('irp-lo') ? 0 : 1] = v;
    } else if (ev.target.classList.contains('irp-img-type')) {
      IMG.types[ext] = ev.target.value;
      delete IMG.pinned[ext]; // a range of another type means nothing
    } else return;
    drawImages(IMG.pair);
  });
  images.addEventListener('click', (ev) => {
    const b = ev.target.closest('button.irp-as-signed');
    if (!b) return;
    IMG.types[b.dataset.ext] = b.dataset.type;
    delete IMG.pinned[b.dataset.ext];
    drawImages(IMG.pair).then(() => focusQuietly(images.querySelector('canvas[data-ext="' + b.dataset.ext + '"][data-kind="value"]')));
  });
  let imgDrawing = Promise.resolve();
  const firstImage = () => imgDrawing.then(() => focusQuietly(images.querySelector('canvas.irp-canvas')));
  onMenuChoice($('irp-img-pair'), (v) => { imgDrawing = drawImages(Number(v)); }, firstImage);
  $('irp-img-prev').addEventListener('click', () => drawImages(IMG.pair - 1));
  $('irp-img-next').addEventListener('click', () => drawImages(IMG.pair + 1));
  // Drawn when the section first comes into view, so opening the page stays fast.
  if ('IntersectionObserver' in window) {
    const io = new IntersectionObserver((list) => {
      if (list.some((e) => e.isIntersecting) && !IMG.drawn && IMG.token === 0) { io.disconnect(); drawImages(IMG.pair); }
    });
    io.observe(images);
  } else {
    drawImages(0);
  }

  // ---- files of a pair, with download links ------------------------------------------------

  const filesEl = $('irp-files');
  filesEl.innerHTML = '<label>pair <select id="irp-files-pair">' + pairOptions() + '</select></label><ul id="irp-files-list" class="tables"></ul>';
  function drawFiles(pair) {
    const ul = $('irp-files-list');
    ul.replaceChildren();
    for (const ext of EXTS) {
      const e = ENTRY[ext][pair];
      if (!e) continue;
      const li = el('li', { 'data-ext': ext });
      li.appendChild(fileDownload(ext, pair));
      li.appendChild(document.createTextNode(' ' + e.size + ' bytes' + (e.issue ? ' (' + e.issue + ')' : '')));
      ul.appendChild(li);
    }
    if (M.report) {
      const li = el('li', { 'data-ext': 'report' });
      li.appendChild(downloadLink('download report.txt', 'report.txt', reportBytes));
      ul.appendChild(li);
    }
  }
  onMenuChoice($('irp-files-pair'), (v) => drawFiles(Number(v)), () => focusQuietly($('irp-files-list').querySelector('a')));
  drawFiles(0);

  // ---- any pair, by number or from a plot or the grid: the typed view, images and files -------

  async function choosePair(pair) {
    const p = Math.max(0, Math.min(PAIRS - 1, pair));
    $('irp-pair-number').value = String(p);
    $('irp-pair-number-note').textContent = 'Pair ' + p + ' chosen: typed values, images and files below show it.';
    $('irp-files-pair').value = String(p);
    drawFiles(p);
    const images = IMG.drawn || IMG.token ? drawImages(p) : ((IMG.pair = p), Promise.resolve());
    await openTyped(T.ext, p);
    typed.scrollIntoView({ block: 'nearest' });
    await images;
  }
  function pairByNumber() {
    const r = irpBuckets.pairNumber($('irp-pair-number').value, PAIRS);
    if (r.error) { $('irp-pair-number-note').textContent = r.error; return; }
    choosePair(r.pair);
  }
  $('irp-pair-number').addEventListener('change', pairByNumber);

  // A first table so the view is never empty; its blob is inflated only when asked for.
  syncControls.call(null, (T.type = typeOf(T.ext)));
  window.irpExplorer = { openTyped, drawImages, choosePair, classify, openSummaryRow, state: T, images: IMG, manifest: M, index: IX };
})();
