// Files of the wrong size in the explorer: a truncated raw frame (ending inside
// a value) and an oversized cnt record are shown up to their end, with the
// missing part and the excess marked; nothing is read past a file's end.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { launch, openPage } = require('./browser');
const { tempDir, simulate, buildPage, pairFile, readPair } = require('./capture');

let dir, browser, close, page;
const RAW_KEPT = 1001; // half a u16 at the end
const EXTRA = Buffer.from([0xef, 0xbe, 0xad, 0xde]);

test.before(async () => {
  dir = tempDir('badinput');
  simulate(dir, 3);
  fs.truncateSync(pairFile(dir, 1, 'raw'), RAW_KEPT);
  fs.appendFileSync(pairFile(dir, 2, 'cnt'), EXTRA);
  ({ browser, close } = await launch());
  page = await openPage(browser, buildPage(dir, true));
});
test.after(async () => {
  if (close) await close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

async function showTable(ext, pair, type) {
  await page.select('#irp-ext', ext);
  await page.select('#irp-pair', String(pair));
  await page.select('#irp-type', type);
  await page.waitForSelector('#irp-table[data-ext="' + ext + '"][data-pair="' + pair + '"][data-type="' + type + '"][data-complete="1"]');
}
const cells = () => page.$$eval('#irp-table td.v[data-off]', (tds) => tds.map((td) => ({ off: Number(td.dataset.off), text: td.textContent, cls: td.className })));

test('a truncated file is shown up to its end, its last half value and its missing part marked', async () => {
  await showTable('raw', 1, 'u16');
  const raw = readPair(dir, 1, 'raw');
  const shown = await cells();
  const whole = shown.filter((c) => !c.cls.includes('partial'));
  assert.equal(whole.length, (RAW_KEPT - 1) / 2);
  for (const c of whole) assert.equal(c.text, String(raw.readUInt16LE(c.off)));
  assert.deepEqual(shown.filter((c) => c.cls.includes('partial')).map((c) => [c.off, c.text]), [[RAW_KEPT - 1, '…']]);
  assert.match(await page.$eval('#irp-table tr.missing', (tr) => tr.textContent), new RegExp('bytes ' + RAW_KEPT + '\\.\\.38399 missing'));
  assert.match(await page.$eval('#irp-typed-status', (e) => e.textContent), /Truncated/);
  // Read as u32 and f64 nothing past the end shows either.
  for (const [type, size] of [['u32', 4], ['f64', 8]]) {
    await showTable('raw', 1, type);
    const all = await cells();
    assert.ok(all.every((c) => c.off + size <= RAW_KEPT || c.cls.includes('partial')), type);
  }
});

test('an oversized file is shown whole with the excess marked', async () => {
  await showTable('cnt', 2, 'u32');
  const shown = await cells();
  assert.deepEqual(shown.map((c) => c.off), [0, 4, 8, 12, 16]);
  assert.deepEqual(shown.filter((c) => c.cls.includes('excess')).map((c) => [c.off, c.text]), [[16, String(0xdeadbeef)]]);
  assert.match(await page.$eval('#irp-typed-status', (e) => e.textContent), /4 bytes beyond the documented size/);
});

test('the truncated frame\'s image marks the missing pixels and the probe shows none there', async () => {
  await page.$eval('#irp-images', (e) => e.scrollIntoView());
  await page.select('#irp-img-pair', '1');
  await page.waitForFunction(() => window.irpExplorer.images.files && window.irpExplorer.images.files.pair === 1);
  const caption = await page.$eval('figure[data-ext="raw"][data-kind="value"] figcaption', (f) => f.textContent);
  assert.match(caption, new RegExp((19200 - (RAW_KEPT - 1) / 2) + ' pixels missing'));
  const c = await page.$('canvas[data-ext="raw"][data-kind="value"]');
  await c.scrollIntoView();
  const box = await c.boundingBox();
  await page.mouse.move(box.x + box.width - 4, box.y + box.height - 4); // the last row: past the end
  const value = await page.$eval('#irp-probe td.pv[data-ext="raw"]', (td) => td.textContent);
  assert.equal(value, '—');
  assert.deepEqual(page.irpErrors, []);
});
