// Small DOM helpers of the explorer: making elements and download links
// that hand over a file's original bytes.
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

  return { el, downloadLink };
})();
