// The explorer as a user works it, on the page of a 6-pair simulated capture:
// what each view shows is checked against the capture's own files.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch, openPage } = require('./browser');
const { tempDir, simulate, buildPage, readPair } = require('./capture');

const SENS_W = 160, SENS_H = 120, DISP_W = 320;
let dir, pageFile, browser, close, page;

test.before(async () => {
  dir = tempDir('explorer');
  simulate(dir, 6);
  pageFile = buildPage(dir, true);
  ({ browser, close } = await launch());
  page = await openPage(browser, pageFile);
});
test.after(async () => {
  if (close) await close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const shown = (sel) => page.$$eval(sel, (tds) => tds.map((td) => ({ off: Number(td.dataset.off), text: td.textContent, chg: td.classList.contains('chg') })));
const waitTable = (ext, pair, type, radix) =>
  page.waitForSelector('#irp-table[data-ext="' + ext + '"][data-pair="' + pair + '"]' + (type ? '[data-type="' + type + '"]' : '') +
    (radix ? '[data-radix="' + radix + '"]' : '') + '[data-complete="1"]', { timeout: 5000 });
const blur = () => page.evaluate(() => document.activeElement && document.activeElement.blur());
// Shows EXT at PAIR as TYPE in RADIX through the view's own controls.
async function showTable(ext, pair, type, radix) {
  await page.select('#irp-ext', ext);
  await page.select('#irp-pair', String(pair));
  await page.select('#irp-type', type);
  await page.select('#irp-radix', radix);
  await waitTable(ext, pair, type, radix);
  await blur();
}
const u16 = (buf, off) => buf.readUInt16LE(off);
const hex4 = (v) => v.toString(16).padStart(4, '0');

// Offsets of SIZE-byte elements that differ between A and B.
function changed(a, b, size) {
  const offs = [];
  for (let o = 0; o + size <= a.length; o += size) if (!a.subarray(o, o + size).equals(b.subarray(o, o + size))) offs.push(o);
  return offs;
}

test('a grid cell opens its file at its pair as typed values with field names and changes from the previous pair', async () => {
  await page.click('table#changes td[data-ext="win"][data-pair="3"]');
  await waitTable('win', 3, 'u32');
  const win = readPair(dir, 3, 'win'), before = readPair(dir, 2, 'win');
  const cells = await shown('#irp-table td.v');
  assert.equal(cells.length, 8);
  for (const c of cells) assert.equal(c.text, String(win.readUInt32LE(c.off)), 'offset ' + c.off);
  assert.deepEqual(cells.filter((c) => c.chg).map((c) => c.off), changed(win, before, 4));
  const fields = await page.$$eval('#irp-table td.field', (tds) => tds.map((t) => t.textContent));
  assert.deepEqual(fields, ['hi', 'lo', 'pixels', 'comp_off', 'shift', 'gain', 'sm', 'ref']);
  const offsets = await page.$$eval('#irp-table tbody th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(offsets, ['0x0000', '0x0004', '0x0008', '0x000c', '0x0010', '0x0014', '0x0018', '0x001c']);
});

test('u16 then hex, then the next pair by key and by button', async () => {
  await page.select('#irp-type', 'u16');
  await waitTable('win', 3, 'u16');
  let win = readPair(dir, 3, 'win');
  let cells = await shown('#irp-table td.v');
  assert.equal(cells.length, 16);
  for (const c of cells) assert.equal(c.text, String(u16(win, c.off)));
  assert.deepEqual(await page.$$eval('#irp-table td.field', (t) => t.slice(0, 3).map((x) => x.textContent)), ['hi', 'hi+2', 'lo']);

  await page.select('#irp-radix', 'hex');
  await waitTable('win', 3, 'u16', 'hex');
  cells = await shown('#irp-table td.v');
  for (const c of cells) assert.equal(c.text, hex4(u16(win, c.off)));

  await blur();
  await page.keyboard.press('ArrowRight');
  await waitTable('win', 4, 'u16', 'hex');
  win = readPair(dir, 4, 'win');
  cells = await shown('#irp-table td.v');
  for (const c of cells) assert.equal(c.text, hex4(u16(win, c.off)));
  assert.deepEqual(cells.filter((c) => c.chg).map((c) => c.off), changed(win, readPair(dir, 3, 'win'), 2));

  await page.click('#irp-next-pair');
  await waitTable('win', 5, 'u16', 'hex');
  await page.click('#irp-prev-pair');
  await waitTable('win', 4, 'u16', 'hex');
});

test('hovering a changed value shows the previous value and the difference', async () => {
  await showTable('win', 4, 'u16', 'hex');
  const now = readPair(dir, 4, 'win'), was = readPair(dir, 3, 'win');
  const offs = changed(now, was, 2);
  assert.ok(offs.length > 0, 'the simulated window record changes between pairs 3 and 4');
  const off = offs[0];
  await page.hover('#irp-table td.v[data-off="' + off + '"]');
  const text = await page.$eval('#irp-hover', (e) => e.textContent);
  const d = u16(now, off) - u16(was, off);
  assert.match(text, new RegExp('0x' + hex4(off) + '\\b'));
  assert.ok(text.includes(': ' + hex4(u16(now, off)) + ';'), text);
  assert.ok(text.includes('pair 3: ' + hex4(u16(was, off))), text);
  assert.ok(text.includes('difference ' + (d < 0 ? '-' : '+') + '0x' + Math.abs(d).toString(16)), text);
});

test('"next changed value" walks the changed elements in order', async () => {
  await showTable('cnt', 4, 'u32', 'dec');
  await page.mouse.move(0, 0); // a value under the pointer would write the hover line
  const offs = changed(readPair(dir, 4, 'cnt'), readPair(dir, 3, 'cnt'), 4);
  assert.ok(offs.length >= 1);
  for (const off of offs) {
    await page.keyboard.press('n');
    assert.equal(await page.$eval('#irp-table td.sel', (td) => Number(td.dataset.off)), off);
  }
  await page.keyboard.press('n');
  assert.match(await page.$eval('#irp-hover', (e) => e.textContent), /No changed value after/);
});

test('a large buffer is paged, and never shown past its end', async () => {
  await showTable('raw', 4, 'u16', 'dec');
  const raw = readPair(dir, 4, 'raw');
  assert.equal(await page.$$eval('#irp-table tbody tr', (r) => r.length), 128);
  const first = await shown('#irp-table tbody tr:nth-child(-n+5) td.v');
  assert.equal(first.length, 40);
  for (const c of first) assert.equal(c.text, String(u16(raw, c.off)));
  await page.click('#irp-pager button:last-of-type');
  await page.waitForFunction(() => document.querySelector('#irp-pager').textContent.includes('page 19 of 19'));
  await page.waitForSelector('#irp-table[data-complete="1"]');
  const last = await shown('#irp-table tbody tr:last-child td.v');
  assert.equal(last[last.length - 1].off, raw.length - 2);
  assert.equal(last[last.length - 1].text, String(u16(raw, raw.length - 2)));
});

test('keys: x switches decimal and hex, PageDown and PageUp move by a page of rows, N goes back to a changed value', async () => {
  await showTable('raw', 4, 'u16', 'dec');
  await page.click('#irp-pager button[data-page="0"]');
  await page.waitForFunction(() => document.querySelector('#irp-pager').textContent.includes('page 1 of 19'));
  await blur();
  await page.keyboard.press('x');
  await waitTable('raw', 4, 'u16', 'hex');
  await page.keyboard.press('PageDown');
  await page.waitForFunction(() => document.querySelector('#irp-pager').textContent.includes('page 2 of 19'));
  await page.waitForSelector('#irp-table[data-complete="1"]');
  const raw = readPair(dir, 4, 'raw');
  const row = await shown('#irp-table tbody tr:first-child td.v');
  assert.equal(row[0].off, 128 * 16);
  for (const c of row) assert.equal(c.text, hex4(u16(raw, c.off)));
  await page.keyboard.press('PageUp');
  await page.waitForFunction(() => document.querySelector('#irp-pager').textContent.includes('page 1 of 19'));
  await page.keyboard.press('x');
  await waitTable('raw', 4, 'u16', 'dec');
  await showTable('cnt', 4, 'u32', 'dec');
  const offs = changed(readPair(dir, 4, 'cnt'), readPair(dir, 3, 'cnt'), 4);
  await page.keyboard.press('N'); // from the end backwards
  assert.equal(await page.$eval('#irp-table td.sel', (td) => Number(td.dataset.off)), offs[offs.length - 1]);
});

test('chosen value plotted over the pairs with the FFC switches', async () => {
  await showTable('cnt', 4, 'u32', 'dec');
  await page.click('#irp-table td.v[data-off="8"]');
  await blur();
  await page.keyboard.press('p');
  await page.waitForSelector('div.irp-plot[data-ext="cnt"][data-off="8"] svg');
  const values = await page.$$eval('div.irp-plot[data-ext="cnt"] circle', (cs) => cs.map((c) => Number(c.dataset.value)));
  assert.deepEqual(values, [0, 1, 2, 3, 4, 5].map((p) => readPair(dir, p, 'cnt').readUInt32LE(8)));
  assert.deepEqual(await page.$$eval('div.irp-plot[data-ext="cnt"] line', (ls) => ls.map((l) => l.getAttribute('class') + '@' + l.dataset.pair)),
    ['ffc-on@2', 'ffc-off@4']);
});

test('a menu choice hands the keys back to the table without scrolling; arrow keys browse the file menu, opening one file', async () => {
  await showTable('win', 1, 'u32', 'dec');
  await page.$eval('#irp-typed', (e) => e.scrollIntoView({ block: 'start' }));
  const y0 = await page.evaluate(() => scrollY);
  await page.select('#irp-ext', 'cnt');
  await waitTable('cnt', 1, 'u32');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-table-box');
  assert.equal(await page.evaluate(() => scrollY), y0);
  await page.keyboard.press('ArrowRight');
  await waitTable('cnt', 2, 'u32');
  await page.select('#irp-pair', '4');
  await waitTable('cnt', 4, 'u32');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-table-box');

  await page.focus('#irp-ext');
  const opened = await page.evaluate(() => window.irpExplorer.state.opened);
  const exts = await page.$$eval('#irp-ext option', (os) => os.map((o) => o.value));
  for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowUp');
  const want = exts[exts.indexOf('cnt') - 4];
  assert.equal(await page.$eval('#irp-ext', (e) => e.value), want, 'the menu shows the file arrowed to');
  await waitTable(want, 4);
  assert.equal(await page.evaluate(() => window.irpExplorer.state.opened) - opened, 1, 'only the file arrowed to is opened');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-ext', 'browsing keeps the menu');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-table-box');
  assert.equal(await page.evaluate(() => window.irpExplorer.state.opened) - opened, 1);
});

test('the hover line follows the radix, the pair and the file shown', async () => {
  await showTable('win', 3, 'u32', 'dec');
  await page.hover('#irp-table td.v[data-off="28"]');
  const ref = (p) => readPair(dir, p, 'win').readUInt32LE(28);
  assert.match(await page.$eval('#irp-hover', (e) => e.textContent), new RegExp('\\(ref\\): ' + ref(3) + ';'));
  await page.keyboard.press('x');
  await waitTable('win', 3, 'u32', 'hex');
  assert.match(await page.$eval('#irp-hover', (e) => e.textContent), new RegExp('\\(ref\\): ' + ref(3).toString(16).padStart(8, '0') + ';'));
  await page.keyboard.press('ArrowRight');
  await waitTable('win', 4, 'u32', 'hex');
  assert.match(await page.$eval('#irp-hover', (e) => e.textContent), new RegExp('\\(ref\\): ' + ref(4).toString(16).padStart(8, '0') + ';'));
  await page.select('#irp-ext', 'cnt');
  await waitTable('cnt', 4, 'u32', 'hex');
  assert.equal(await page.$eval('#irp-hover', (e) => e.textContent), 'Hover a value to compare it with the previous pair.');
  await page.keyboard.press('x');
  await waitTable('cnt', 4, 'u32', 'dec');
});

test('"p" plots under the typed view, which stays in view, and the plot stays put when other sections draw', async () => {
  await showTable('win', 3, 'u32', 'dec');
  await page.click('#irp-table td.v[data-off="12"]');
  await blur();
  await page.$eval('#irp-typed', (e) => e.scrollIntoView({ block: 'start' }));
  await page.keyboard.press('p');
  const plot = 'div.irp-plot[data-ext="win"][data-off="12"]';
  await page.waitForSelector('#irp-plots ' + plot + ' svg');
  const rect = (sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; });
  const before = await rect(plot), y = await page.evaluate(() => scrollY);
  assert.ok(before.top >= 0 && before.bottom <= 1000, 'plot in view: ' + JSON.stringify(before));
  const table = await rect('#irp-table-box');
  assert.ok(table.bottom > 0 && before.top - table.bottom < 120, 'plot right under the table: ' + JSON.stringify([table, before]));
  assert.match(await page.$eval('#irp-plots-note', (e) => e.textContent), /here, under the table/);
  await page.evaluate(() => window.irpExplorer.drawImages(2));
  await page.waitForSelector('canvas[data-ext="raw"][data-kind="value"]');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  assert.equal(await page.evaluate(() => scrollY), y);
  assert.deepEqual(await rect(plot), before);
  // Plotting it again shows the same plot rather than a second one.
  await page.keyboard.press('p');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.equal(await page.$$eval(plot, (ps) => ps.length), 1);
});

test('hovering a pixel shows it in every image of the pair', async () => {
  await page.$eval('#irp-images', (e) => e.scrollIntoView());
  await page.waitForSelector('canvas[data-ext="raw"][data-kind="value"]');
  await page.select('#irp-img-pair', '3');
  await page.waitForFunction(() => window.irpExplorer.images.files && window.irpExplorer.images.files.pair === 3);
  const probe = async (sel, x, y) => {
    const c = await page.$(sel);
    await c.scrollIntoView();
    const box = await c.boundingBox();
    const size = await c.evaluate((e) => [e.width, e.height]);
    const w = box.width - 2, h = box.height - 2; // one-pixel border
    await page.mouse.move(box.x + 1 + ((x + 0.5) * w) / size[0], box.y + 1 + ((y + 0.5) * h) / size[1]);
    return page.$$eval('#irp-probe td.pv[data-ext]', (tds) => Object.fromEntries(tds.map((td) => [td.dataset.ext, td.textContent])));
  };
  const check = (got, sx, sy, dx, dy) => {
    for (const ext of ['raw', 'ref', 'smo', 'e0buf', 'f20', 'b00']) assert.equal(got[ext], String(u16(readPair(dir, 3, ext), 2 * (sy * SENS_W + sx))), ext);
    for (const ext of ['t32', 'smoacc', 'e0acc']) assert.equal(got[ext], String(readPair(dir, 3, ext).readUInt32LE(4 * (sy * SENS_W + sx))), ext);
    assert.equal(got.gray, String(readPair(dir, 3, 'gray')[dy * DISP_W + dx]));
    const rgb = readPair(dir, 3, 'rgb'), o = 3 * (dy * DISP_W + dx);
    assert.equal(got.rgb, rgb[o + 2] + ',' + rgb[o + 1] + ',' + rgb[o]);
  };
  check(await probe('canvas[data-ext="raw"][data-kind="value"]', 37, 21), 37, 21, 74, 42);
  check(await probe('canvas[data-ext="t32"][data-kind="diff-prev"]', SENS_W - 1, SENS_H - 1), SENS_W - 1, SENS_H - 1, 2 * SENS_W - 2, 2 * SENS_H - 2);
  check(await probe('canvas[data-kind="gray"]', 101, 57), 50, 28, 101, 57);
});

test('a pinned display range stays when the pair changes', async () => {
  await page.click('input.irp-pin[data-ext="raw"]');
  await page.waitForSelector('input.irp-lo[data-ext="raw"]');
  const pinned = await page.$eval('input.irp-lo[data-ext="raw"]', (e) => e.value);
  await page.click('#irp-img-next');
  await page.waitForFunction(() => window.irpExplorer.images.files.pair === 4);
  await page.waitForSelector('input.irp-lo[data-ext="raw"]');
  assert.equal(await page.$eval('input.irp-lo[data-ext="raw"]', (e) => e.value), pinned);
});

test('a buffer of signed offsets is flagged, and shown and probed as s16 it gives the file\'s signed values', async () => {
  const pair = [2, 3].find((p) => { const b = readPair(dir, p, 'b00'); for (let o = 0; o < b.length; o += 2) if (b.readInt16LE(o) < 0) return true; return false; });
  assert.ok(pair !== undefined, 'b00 holds negative offsets after FFC on');
  await page.select('#irp-img-pair', String(pair));
  await page.waitForFunction((p) => window.irpExplorer.images.files && window.irpExplorer.images.files.pair === p, {}, pair);
  assert.ok(await page.$('.irp-signed[data-ext="b00"]'), 'u16 values near 0 and 65535 are flagged');
  assert.equal(await page.$eval('select.irp-img-type[data-ext="b00"]', (e) => e.value), 'u16', 'the documented type first');
  await page.select('select.irp-img-type[data-ext="b00"]', 's16');
  // Redrawn: the new menu is made with s16 chosen.
  await page.waitForFunction(() => { const m = document.querySelector('select.irp-img-type[data-ext="b00"]'); return m && m.value === 's16' && m.selectedOptions[0].hasAttribute('selected'); });
  assert.equal(await page.$('.irp-signed[data-ext="b00"]'), null);
  const b00 = readPair(dir, pair, 'b00'), prev = readPair(dir, pair - 1, 'b00');
  let at = 0;
  while (b00.readInt16LE(2 * at) >= 0) ++at;
  const sx = at % SENS_W, sy = Math.floor(at / SENS_W);
  const c = await page.$('canvas[data-ext="b00"][data-kind="value"]');
  await c.scrollIntoView();
  const box = await c.boundingBox();
  await page.mouse.move(box.x + 1 + ((sx + 0.5) * (box.width - 2)) / SENS_W, box.y + 1 + ((sy + 0.5) * (box.height - 2)) / SENS_H);
  const cols = await page.$$eval('#irp-probe tr:first-child th', (ths) => ths.slice(1).map((th) => th.textContent));
  const k = cols.findIndex((t) => t.startsWith('b00 '));
  assert.equal(cols[k], 'b00 s16');
  const probe = await page.$$eval('#irp-probe tr', (trs, k) => trs.slice(1).map((tr) => tr.cells[k + 1].textContent), k);
  assert.equal(probe[0], String(b00.readInt16LE(2 * at)));
  assert.equal(probe[1], String(b00.readInt16LE(2 * at) - prev.readInt16LE(2 * at)), 'difference to the previous pair, signed');
  // The other buffers keep their types.
  assert.equal(await page.$eval('select.irp-img-type[data-ext="raw"]', (e) => e.value), 'u16');
});

test('"download" gives back each file\'s exact bytes', async () => {
  const downloads = tempDir('downloads');
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const names = new Map();
  session.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  const fetchOne = (selector) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no download for ' + selector)), 10000);
    const onProgress = (e) => {
      if (e.state !== 'completed') return;
      session.off('Browser.downloadProgress', onProgress);
      clearTimeout(timer);
      resolve(path.join(downloads, names.get(e.guid)));
    };
    session.on('Browser.downloadProgress', onProgress);
    page.click(selector).catch(reject);
  });
  try {
    for (const [pair, ext] of [[0, 'win'], [3, 'raw'], [5, 'rgb']]) {
      await page.select('#irp-files-pair', String(pair));
      const file = await fetchOne('#irp-files-list li[data-ext="' + ext + '"] a.irp-download');
      assert.equal(path.basename(file), 'pair_' + String(pair).padStart(3, '0') + '.' + ext);
      assert.ok(fs.readFileSync(file).equals(readPair(dir, pair, ext)), ext + ' of pair ' + pair);
    }
    const report = await fetchOne('#irp-files-list li[data-ext="report"] a.irp-download');
    assert.ok(fs.readFileSync(report).equals(fs.readFileSync(path.join(dir, 'report.txt'))));
  } finally {
    await session.detach();
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});

test('phases of two pairs each are flagged as weak evidence, and the page script raised no error', async () => {
  assert.match(await page.$eval('#irp-weak', (e) => e.textContent), /phase 0, 1, 2/);
  assert.deepEqual(page.irpErrors, []);
});

test('the page\'s own classification agrees with the page builder\'s for every file', async () => {
  const diffs = await page.evaluate(async () => {
    const m = JSON.parse(document.getElementById('irp-data').textContent);
    const out = [];
    for (const [ext, built] of Object.entries(m.classes.files)) {
      const mine = await window.irpExplorer.classify(ext, built.type);
      const cut = (list) => (built.truncated || []).includes(list);
      const same = JSON.stringify(mine.counts) === JSON.stringify(built.counts) && mine.elements === built.elements &&
        JSON.stringify(cut('phase') ? mine.phase.slice(0, built.phase.length) : mine.phase) === JSON.stringify(built.phase) &&
        JSON.stringify(cut('counter') ? mine.counter.slice(0, built.counter.length) : mine.counter) === JSON.stringify(built.counter);
      if (!same) out.push(ext + ': page ' + JSON.stringify(mine.counts) + ', builder ' + JSON.stringify(built.counts));
    }
    return out;
  });
  assert.deepEqual(diffs, []);
});
