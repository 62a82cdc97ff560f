// The page's keyboard beyond the explorer's own keys: the change grid's
// cells reached with Tab and moved between with the arrow keys, the FFC
// summary's rows opened with Enter, the summary folded to its first rows,
// and the list of keys shown on "?".
(function () {
  'use strict';

  const { el, focusQuietly } = irpDom;
  const modified = (ev) => ev.ctrlKey || ev.metaKey || ev.altKey;

  // One Tab stop in the grid (the cell last moved to); Enter opens the cell in the typed view
  // and hands the keys to it.
  const grid = document.getElementById('changes');
  const firstCell = grid && grid.querySelector('td[data-ext]');
  if (firstCell) {
    firstCell.tabIndex = 0;
    grid.addEventListener('keydown', (ev) => {
      const td = ev.target.closest && ev.target.closest('td[data-ext]');
      if (!td || modified(ev)) return;
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        td.click();
        focusQuietly(document.getElementById('irp-table-box'));
        return;
      }
      const tr = td.parentElement;
      const row = (r) => (r ? r.cells[td.cellIndex] : null);
      const next = {
        ArrowLeft: () => td.previousElementSibling,
        ArrowRight: () => td.nextElementSibling,
        ArrowUp: () => row(tr.previousElementSibling),
        ArrowDown: () => row(tr.nextElementSibling),
        Home: () => tr.querySelector('td[data-ext]'),
        End: () => tr.lastElementChild,
      }[ev.key];
      if (!next) return;
      ev.preventDefault();
      const to = next();
      if (!to || !to.matches('td[data-ext]')) return;
      td.tabIndex = -1;
      to.tabIndex = 0;
      to.focus();
    });
  }

  // The FFC summary: Enter opens a row (its click does), ↑/↓ move between rows; past its first
  // rows it is folded behind a button.
  const summary = document.getElementById('ffc-table');
  if (summary) {
    summary.addEventListener('keydown', (ev) => {
      const tr = ev.target.closest && ev.target.closest('tr.ffc-row');
      if (!tr || modified(ev)) return;
      const visible = (r) => r && r.offsetParent !== null;
      let to = null;
      if (ev.key === 'Enter' || ev.key === ' ') {
        ev.preventDefault();
        tr.click();
        return;
      }
      if (ev.key === 'ArrowDown') to = tr.nextElementSibling;
      else if (ev.key === 'ArrowUp') to = tr.previousElementSibling;
      else return;
      ev.preventDefault();
      if (visible(to)) to.focus();
    });
    const more = summary.querySelectorAll('tr.more').length;
    if (more) {
      const all = summary.tBodies[0].rows.length;
      summary.classList.add('folded');
      const b = el('button', { id: 'ffc-unfold', type: 'button' }, 'show all ' + all + ' rows');
      b.addEventListener('click', () => {
        const folded = summary.classList.toggle('folded');
        b.textContent = folded ? 'show all ' + all + ' rows' : 'show the first ' + (all - more) + ' rows';
      });
      summary.parentElement.after(b);
    }
  }

  // "?": the list of keys.
  const KEYS = [
    ['?', 'show or hide this list (Esc hides it)'],
    ['Tab, Shift+Tab', 'move between the contents bar, the summary\'s rows, the change grid, menus and images'],
    ['Enter', 'open the summary row or grid cell that has the focus; apply a menu\'s choice'],
    ['↑ ↓ (summary row)', 'previous / next row'],
    ['arrow keys (grid cell)', 'move between cells; Home / End: first / last pair'],
    ['arrow keys (menu)', 'browse its choices: the one shown applies after a short pause, or at once with Enter'],
    ['← →', 'previous / next pair of the typed view'],
    ['n, N', 'next / previous value that changed from the previous pair'],
    ['x', 'decimal ↔ hex'],
    ['PageUp, PageDown', 'previous / next page of rows'],
    ['p', 'plot the selected value over the pairs, under the table'],
    ['arrow keys (image)', 'move the probed pixel; with Shift by 10 pixels'],
  ];
  const panel = el('div', { id: 'irp-keys', role: 'dialog', 'aria-label': 'keys', hidden: '' },
    '<h3>Keys</h3><table>' + KEYS.map(([k, what]) => '<tr><th><kbd>' + irpValues.esc(k) + '</kbd></th><td>' + irpValues.esc(what) + '</td></tr>').join('') +
    '</table><p>Keys of the typed view work when no menu or text field has the focus.</p>');
  const close = el('button', { type: 'button', class: 'irp-close', 'aria-label': 'close' }, '×');
  panel.prepend(close);
  document.body.appendChild(panel);
  const toggle = (show) => { panel.hidden = !show; };
  close.addEventListener('click', () => toggle(false));
  const nav = document.getElementById('contents');
  if (nav) {
    const b = el('button', { id: 'keys-button', type: 'button', title: 'the page\'s keys (?)' }, '? keys');
    b.addEventListener('click', () => toggle(panel.hidden));
    nav.appendChild(b);
  }
  document.addEventListener('keydown', (ev) => {
    const t = ev.target;
    if (modified(ev) || (t && /^(INPUT|SELECT|TEXTAREA)$/.test(t.tagName))) return;
    if (ev.key === '?') { ev.preventDefault(); toggle(panel.hidden); }
    else if (ev.key === 'Escape' && !panel.hidden) toggle(false);
  });
})();
