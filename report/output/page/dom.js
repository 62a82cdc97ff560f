// Small DOM helpers of the explorer: making elements, download links that
// hand over a file's original bytes, and menus that act once a choice is made.
const irpDom = (function () {
  'use strict';

  const V = irpValues;

  function el(tag, attrs, html) {
    const e = document.createElement(tag);
    for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (html != null) e.innerHTML = html;
    return e;
  }

  // A link that saves the bytes `load()` resolves to under `name`.
  function downloadLink(label, name, load) {
    const a = el('a', { href: '#', class: 'irp-download', 'data-name': name }, V.esc(label));
    a.addEventListener('click', async (ev) => {
      ev.preventDefault();
      try {
        const bytes = await load();
        const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        const tmp = el('a', { href: url, download: name });
        document.body.appendChild(tmp);
        tmp.click();
        tmp.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
      } catch (e) {
        a.textContent = label + ' (failed: ' + e.message + ')';
      }
    });
    return a;
  }

  // Calls apply(value) when the choice of menu SEL is made. A choice made with the pointer (or
  // set by a script) applies at once and focus moves on with after(), so the page's keys work
  // straight away; arrow keys on the closed menu only browse: the value shown applies 300 ms
  // after the last one, or at once on Enter (focus moving on too) or when the menu loses focus.
  function onMenuChoice(sel, apply, after) {
    const BROWSE_MS = 300;
    let lastKey = -Infinity, timer = null;
    const commit = (leave) => {
      clearTimeout(timer);
      timer = null;
      apply(sel.value);
      if (leave && after) after();
    };
    sel.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter') {
        ev.preventDefault();
        if (timer) commit(true);
        else if (after) after();
      } else if (ev.key !== 'Tab' && ev.key !== 'Shift') {
        lastKey = performance.now();
      }
    });
    sel.addEventListener('change', () => {
      if (performance.now() - lastKey < 150) {
        clearTimeout(timer);
        timer = setTimeout(() => commit(false), BROWSE_MS);
      } else {
        commit(true);
      }
    });
    sel.addEventListener('blur', () => { if (timer) commit(false); });
  }

  // Moves focus to E without scrolling the page (E made focusable by script when it is not).
  function focusQuietly(e) {
    if (!e) return;
    if (!e.hasAttribute('tabindex') && !/^(A|BUTTON|INPUT|SELECT|TEXTAREA)$/.test(e.tagName)) e.tabIndex = -1;
    e.focus({ preventScroll: true });
  }

  return { el, downloadLink, onMenuChoice, focusQuietly };
})();
