// Test fixture: adds the explorer's page data to a page of irprobe-report built
// without it (manifest, zlib blobs, grid cell attributes, script and styles),
// following the page-data contract. Used until the page builder embeds them.
// usage: node inject_explorer.js PAGE_IN CAPTURE_DIR FORMATS_JSON PAGE_OUT
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

function main() {
  const [pageIn, dir, formatsFile, pageOut] = process.argv.slice(2);
  let page = fs.readFileSync(pageIn, 'utf8');
  const formats = JSON.parse(fs.readFileSync(formatsFile, 'utf8'));
  const summary = /data-pairs="(\d+)" data-disp="(\d+)x(\d+)" data-ffc-on="(-?\d+)" data-ffc-off="(-?\d+)"/.exec(page);
  const pairs = +summary[1], dispW = +summary[2], dispH = +summary[3], on = +summary[4], off = +summary[5];
  const phases = Array.from({ length: pairs }, (_, p) => (off >= 0 && p >= off ? 2 : on >= 0 && p >= on ? 1 : 0));
  const sens = Math.floor(dispW / 2) * Math.floor(dispH / 2);
  const expectedOf = (f) => ({ fixed: f.bytes, sensor16: sens * 2, sensor32: sens * 4, display: dispW * dispH, display3: dispW * dispH * 3 })[f.size] ?? null;
  const files = {};
  let blobs = '';
  for (const f of formats.files) {
    const parts = [], entries = [];
    let at = 0;
    for (let p = 0; p < pairs; ++p) {
      const name = path.join(dir, 'pair_' + String(p).padStart(3, '0') + '.' + f.ext);
      if (!fs.existsSync(name)) continue;
      const b = fs.readFileSync(name);
      const expected = expectedOf(f);
      entries.push({ pair: p, offset: at, size: b.length, expected, issue: expected != null && expected !== b.length ? 'unexpected size' : null });
      parts.push(b);
      at += b.length;
    }
    if (!entries.length) continue;
    files[f.ext] = { blob: f.ext, entries };
    blobs += '<script type="application/octet-stream" id="irp-blob-' + f.ext + '">' + zlib.deflateSync(Buffer.concat(parts)).toString('base64') + '</script>\n';
  }
  let report = null;
  const reportFile = path.join(dir, 'report.txt');
  if (fs.existsSync(reportFile)) {
    const b = fs.readFileSync(reportFile);
    report = { blob: 'report', offset: 0, size: b.length };
    blobs += '<script type="application/octet-stream" id="irp-blob-report">' + zlib.deflateSync(b).toString('base64') + '</script>\n';
  }
  const manifest = {
    version: 1, geometry: { dispW, dispH, sensW: Math.floor(dispW / 2), sensH: Math.floor(dispH / 2) }, pairs,
    ffc_on: on >= 0 ? on : null, ffc_off: off >= 0 ? off : null, ffc_assumed: false, phases, formats, files, report,
    classes: null, cb: Array(pairs).fill(null),
  };
  // Grid cells: the row's data-table becomes each cell's data-ext.
  page = page.replace(/<tr data-table="([a-z0-9]+)"([^>]*)>([\s\S]*?)<\/tr>/g, (m, ext, attrs, body) =>
    '<tr data-table="' + ext + '"' + attrs + '>' + body.replace(/<td class="/g, '<td data-ext="' + ext + '" class="') + '</tr>');
  const root = path.join(__dirname, '..', '..', 'report');
  const css = fs.readFileSync(path.join(root, 'explorer.css'), 'utf8');
  const js = fs.readFileSync(path.join(root, 'explorer.js'), 'utf8');
  page = page.replace('</style>', css + '</style>');
  page = page.replace('<h2>Over the pairs</h2>', '<section id="explorer"></section><h2>Over the pairs</h2>');
  page = page.replace('</body>', '<script id="irp-data" type="application/json">' + JSON.stringify(manifest).replace(/<\//g, '<\\/') +
    '</script>\n' + blobs + '<script>' + js + '</script></body>');
  fs.writeFileSync(pageOut, page);
}

main();
