// A linked page of a 1,000-pair capture: before a folder is opened the page
// shows its summaries and says what the files are needed for; a folder that
// is not the capture is refused with one message; the capture folder makes
// the typed view and the images of pair 999 show the files on disk; a file
// of another size than listed, or missing, is flagged, never shown as data.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { launch, openPage } = require('./browser');
const { REPORT, tempDir, longCapture, truncatePair, readPair, pairFile } = require('./capture');

const PAIRS = 1000, PAIR = 999;
let dir, out, browser, close, page, buildLine;

test.before(async () => {
  dir = tempDir('linked');
  out = tempDir('linked-page');
  longCapture(dir, PAIRS);
  const args = [dir, path.join(dir, 'report.txt'), '--link', '-o', path.join(out, 'page.html')];
  buildLine = execFileSync(REPORT, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  ({ browser, close } = await launch());
  page = await openPage(browser, path.join(out, 'page.html'));
});
test.after(async () => {
  if (close) await close();
  for (const d of [dir, out]) if (d) fs.rmSync(d, { recursive: true, force: true });
});

const pairFiles = (d) => fs.readdirSync(d).filter((n) => n.startsWith('pair_')).map((n) => path.join(d, n));
// Hands folder D to the page's folder picker, as a user choosing D would (Chromium lists the folder for a
// webkitdirectory input, its subfolders included); returns the folder status once it has changed.
async function openFolder(d) {
  const input = await page.$('#irp-folder-input');
  await page.$eval('#irp-folder-status', (e) => { e.textContent = ''; });
  await input.uploadFile(d);
  await page.waitForFunction(() => document.getElementById('irp-folder-status').textContent !== '', { timeout: 120000 });
  return page.$eval('#irp-folder-status', (e) => e.textContent);
}
const typedStatus = () => page.$eval('#irp-typed-status', (e) => e.textContent);
async function showTyped(ext, pair, type) {
  await page.evaluate((e, p, t) => window.irpExplorer.openTyped(e, p, { type: t, page: 0, sel: -1 }), ext, pair, type);
}
const cells = () => page.$$eval('#irp-table td.v[data-off]', (tds) => tds.map((td) => ({ off: Number(td.dataset.off), text: td.textContent })));
async function showImages(pair) {
  await page.$eval('#irp-images', (e) => e.scrollIntoView());
  await page.evaluate((p) => window.irpExplorer.drawImages(p), pair);
}

test('the page holds no pair file, shows its summaries and says what opening the folder adds', async (t) => {
  assert.match(buildLine, /^irprobe-report: wrote .*page\.html \(1000 pairs, \d+ notes\); pair files linked/);
  const blobs = await page.$$eval('script[id^="irp-blob-"]', (s) => s.map((e) => e.id));
  assert.deepEqual(blobs, ['irp-blob-report']);  // the saved report only
  // The manifest stays small: it lists the 35,000 files in runs (the page's other parts are the views').
  const manifest = await page.$eval('#irp-data', (e) => e.textContent.length);
  const files = await page.$eval('#irp-data', (e) => JSON.stringify(JSON.parse(e.textContent).files).length);
  t.diagnostic('page ' + fs.statSync(path.join(out, 'page.html')).size + ' bytes, manifest ' + manifest + ', its file lists ' + files);
  assert.ok(files < 20000, 'file lists of ' + files + ' bytes');
  const folderText = await page.$eval('#irp-folder', (e) => e.textContent);
  assert.ok(folderText.includes('links to the capture in ' + dir), folderText);
  assert.match(folderText, /typed values, the buffers as images and the pixel probe/);
  assert.match(await page.$eval('#irp-folder-note', (e) => e.textContent), /open it for the typed view, the images and the pixel probe/);
  assert.ok(await page.$('#ffc-summary'), 'the FFC summary is drawn from the page');
  assert.ok(await page.$('table#changes'), 'the change grid is drawn from the page');
  await showTyped('win', PAIR, 'u32');
  assert.match(await typedStatus(), /pair files are in the capture folder, not in this page/);
  assert.equal((await cells()).length, 0);
});

test('a folder that is not this capture gets one message and is not used', async () => {
  const junk = tempDir('linked-junk');
  try {
    fs.writeFileSync(path.join(junk, 'notes.txt'), 'not a capture');
    fs.writeFileSync(path.join(junk, 'pair_000.win'), Buffer.alloc(3));  // a pair file of another size
    assert.match(await openFolder(junk), /is not this capture's folder: 1 of the 1 pair files found there have another size/);
    assert.equal(await page.$eval('body', (b) => b.dataset.captureFolder || ''), '');
    await showTyped('win', 0, 'u32');
    assert.match(await typedStatus(), /open the folder/);
  } finally {
    fs.rmSync(junk, { recursive: true, force: true });
  }
});

test('the capture folder opened: the typed view and the images of pair 999 are the files on disk', async (t) => {
  const t0 = Date.now();
  const status = await openFolder(dir);
  t.diagnostic(pairFiles(dir).length + ' files handed to the folder input in ' + (Date.now() - t0) + ' ms');
  const n = pairFiles(dir).length;
  assert.match(status, new RegExp(': ' + n + ' of ' + n + ' pair files found\\.( Each file\'s size is checked when it is read\\.)?$'));
  await page.waitForSelector('body[data-capture-folder="open"]');

  await showTyped('win', PAIR, 'u32');
  const win = readPair(dir, PAIR, 'win');
  const shownWin = await cells();
  assert.equal(shownWin.length, win.length / 4);
  for (const c of shownWin) assert.equal(c.text, String(win.readUInt32LE(c.off)), 'win @' + c.off);
  await showTyped('raw', PAIR, 'u16');
  const raw = readPair(dir, PAIR, 'raw');
  const shownRaw = await cells();
  assert.ok(shownRaw.length >= 32);
  for (const c of shownRaw) assert.equal(c.text, String(raw.readUInt16LE(c.off)), 'raw @' + c.off);
  assert.match(await typedStatus(), /pair_999\.raw: 38400 bytes/);

  await showImages(PAIR);
  await page.waitForFunction((p) => window.irpExplorer.images.files && window.irpExplorer.images.files.pair === p, {}, PAIR);
  // The gray image's pixels are the file's bytes.
  const gray = readPair(dir, PAIR, 'gray');
  const grayShown = await page.$eval('canvas[data-kind="gray"]', (c) =>
    Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 4 === 0)));
  assert.equal(grayShown.length, gray.length);
  assert.ok(grayShown.every((v, i) => v === gray[i]), 'gray pixels');
  // The probe at a few sensor pixels gives the files' values.
  const W = await page.evaluate(() => window.irpExplorer.index.GEO.sensW);
  for (const [sx, sy] of [[0, 0], [37, 21], [W - 1, 5]]) {
    const got = await page.evaluate((x, y) => {
      const X = window.irpExplorer;
      X.images.probe = { sx: x, sy: y };
      const c = document.querySelector('canvas[data-ext="raw"][data-kind="value"]');
      c.focus();
      c.dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
      return Object.fromEntries(Array.from(document.querySelectorAll('#irp-probe td.pv[data-ext]'), (td) => [td.dataset.ext, td.textContent]));
    }, sx, sy);
    const i = sy * W + sx;
    assert.equal(got.raw, String(raw.readUInt16LE(2 * i)), 'raw at ' + sx + ',' + sy);
    assert.equal(got.t32, String(readPair(dir, PAIR, 't32').readUInt32LE(4 * i)), 't32 at ' + sx + ',' + sy);
  }
});

test('a file of another size than listed, or missing, is flagged where it would be shown, not shown as data', async () => {
  truncatePair(dir, PAIR, 'raw', 1000);
  fs.rmSync(pairFile(dir, PAIR, 't32'));
  const n = pairFiles(dir).length;
  assert.match(await openFolder(dir), new RegExp(': ' + n + ' of ' + (n + 1) + ' pair files found, 1 missing.* \\(flagged where they would be shown'));

  await showTyped('raw', PAIR, 'u16');
  assert.match(await typedStatus(), /pair_999\.raw in the opened folder has 1000 bytes, but 38400 when this page was made/);
  assert.equal((await cells()).length, 0);
  await showTyped('t32', PAIR, 'u32');
  assert.match(await typedStatus(), /pair_999\.t32 is not in the opened folder/);
  assert.equal((await cells()).length, 0);

  await showImages(PAIR - 1);
  await showImages(PAIR);
  await page.waitForFunction((p) => window.irpExplorer.images.files && window.irpExplorer.images.files.pair === p, {}, PAIR);
  assert.equal(await page.$('canvas[data-ext="raw"][data-kind="value"]'), null);
  assert.equal(await page.$('canvas[data-ext="t32"][data-kind="value"]'), null);
  assert.ok(await page.$('canvas[data-ext="ref"][data-kind="value"]'), 'the other buffers are drawn');
  const note = await page.$eval('#irp-img-note', (e) => e.textContent);
  assert.match(note, /pair_999\.raw in the opened folder has 1000 bytes/);
  assert.match(note, /pair_999\.t32 is not in the opened folder/);
  // A file that goes away after the folder was opened: said so (a browser that looked at it before
  // cannot read it any more, one that did not sees it empty).
  fs.rmSync(pairFile(dir, PAIR - 1, 'win'));
  await showTyped('win', PAIR - 1, 'u32');
  assert.match(await typedStatus(), /pair_998\.win (cannot be read by the browser \(.+\)|in the opened folder is empty or no longer there, but had 32 bytes when this page was made): not shown/);
  await showTyped('win', PAIR, 'u32');
  assert.equal((await cells()).length, 8);  // shown, with nothing to compare with
  assert.match(await typedStatus(), /Nothing to compare with: pair_998\.win/);
  fs.rmSync(pairFile(dir, PAIR, 'win'));
  await showTyped('win', PAIR, 'u32');
  assert.match(await typedStatus(), /pair_999\.win cannot be read by the browser \(.+\): not shown/);
  assert.equal((await cells()).length, 0);
  assert.equal((await cells()).length, 0);
  const probe = await page.evaluate(() => {
    const c = document.querySelector('canvas[data-ext="ref"][data-kind="value"]');
    c.focus();
    return document.getElementById('irp-probe').textContent;
  });
  assert.match(probe, /Not shown: .*pair_999\.raw/);
  assert.deepEqual(page.irpErrors, []);
});

test('a damaged manifest or data block is named where it matters, never read as other bytes', async () => {
  const small = tempDir('linked-small');
  try {
    longCapture(small, 3);
    const file = path.join(small, 'page.html');
    execFileSync(REPORT, [small, path.join(small, 'report.txt'), '--embed', '-o', file], { stdio: 'ignore' });
    let html = fs.readFileSync(file, 'latin1');
    const grayBlob = /"gray": \{"blob": "(\w+)"/.exec(html)[1];
    const cut = html.replace(/("raw": \{"blob": "\w+", "pair_runs": \[\[0, 3\]\], "size_runs": )\[\[38400, 3\]\]/, '$1[[38400, 1]]')
      .replace('id="irp-blob-' + grayBlob + '">', 'id="irp-blob-' + grayBlob + '" data-error="a file changed while the page was written">');
    assert.notEqual(cut, html);
    html = cut;
    fs.writeFileSync(file, html, 'latin1');
    const p = await openPage(browser, file);
    assert.match(await p.$eval('#irp-manifest-note', (e) => e.textContent), /raw: the page lists 3 files but the sizes or places of only 1/);
    const status = async (ext, pair) => {
      await p.evaluate((e, q) => window.irpExplorer.openTyped(e, q, {}), ext, pair);
      return p.$eval('#irp-typed-status', (e) => e.textContent);
    };
    assert.match(await status('raw', 0), /pair_000\.raw: 38400 bytes/);
    assert.match(await status('raw', 2), /pair_002\.raw: the page does not say where or how large this file is/);
    assert.match(await status('gray', 1), /data block \w+ is unusable: a file changed while the page was written/);
    assert.deepEqual(p.irpErrors, []);
    await p.close();
  } finally {
    fs.rmSync(small, { recursive: true, force: true });
  }
});
