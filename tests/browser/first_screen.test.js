// The page's first screen and its ways in, on a 9-pair simulated capture: the
// FFC summary against the capture's files, the contents bar and the keys
// list, a summary row opening its field, no sideways scrolling at 800 px, and
// a keyboard-only walk from the contents bar to a probed pixel.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch, openPage } = require('./browser');
const { REPO, tempDir, simulate, buildPage, readPair } = require('./capture');

const PAIRS = 9, SENS_W = 160, DISP_W = 320;
const ARTIFACTS = process.env.IRPROBE_ARTIFACTS || path.join(REPO, 'build', 'browser-artifacts');
let dir, pageFile, browser, close;

test.before(async () => {
  dir = tempDir('first-screen');
  simulate(dir, PAIRS);
  pageFile = buildPage(dir, true);
  ({ browser, close } = await launch());
});
test.after(async () => {
  if (close) await close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

async function fresh(width, height) {
  const page = await openPage(browser, pageFile);
  await page.setViewport({ width, height });
  return page;
}
const WIN_FIELDS = { hi: 0, lo: 4, pixels: 8, comp_off: 12, shift: 16, gain: 20, sm: 24, ref: 28 };

test('the summary\'s rows for win give each phase\'s values as the files hold them', async () => {
  const page = await fresh(1400, 900);
  const { on, off } = await page.$eval('#summary', (e) => ({ on: Number(e.dataset.ffcOn), off: Number(e.dataset.ffcOff) }));
  const phaseOf = (p) => (p < on ? 0 : p < off ? 1 : 2);
  const rows = await page.$$eval('#ffc-table tr[data-ext="win"]', (trs) => trs.map((tr) => ({
    field: tr.dataset.field, off: Number(tr.dataset.off), type: tr.dataset.type,
    phases: [...tr.querySelectorAll('td.ph')].map((td) => ({ min: Number(td.dataset.min), max: Number(td.dataset.max), mean: Number(td.dataset.mean), text: td.textContent })),
  })));
  // A pair whose win the finder lists as another frame's is no evidence (the summary leaves it out).
  const integrity = JSON.parse(fs.readFileSync(pageFile.replace(/\.html$/, '.relations.json'), 'utf8')).pairs || [];
  const mixedWin = new Set(integrity.filter((p) => p.mixed.includes('win')).map((p) => p.pair));
  // The rows are the fields that change over the pairs, as the files show (how far the noisy ones
  // move depends on the frames the run caught); ref steps at FFC in every run.
  const changing = Object.keys(WIN_FIELDS).filter((f) => {
    const seen = new Set();
    for (let p = 0; p < PAIRS; ++p) if (!mixedWin.has(p)) seen.add(readPair(dir, p, 'win').readUInt32LE(WIN_FIELDS[f]));
    return seen.size > 1;
  });
  assert.ok(changing.includes('ref') && changing.includes('comp_off'), changing.join(' '));
  assert.deepEqual(rows.map((r) => r.field).sort(), changing.sort());
  for (const r of rows) {
    assert.equal(r.off, WIN_FIELDS[r.field], r.field);
    assert.equal(r.type, 'u32');
    for (let k = 0; k < 3; ++k) {
      const vals = [];
      for (let p = 0; p < PAIRS; ++p) if (phaseOf(p) === k && !mixedWin.has(p)) vals.push(readPair(dir, p, 'win').readUInt32LE(r.off));
      const got = r.phases[k], what = r.field + ' phase ' + k;
      assert.equal(got.min, Math.min(...vals), what);
      assert.equal(got.max, Math.max(...vals), what);
      assert.ok(Math.abs(got.mean - vals.reduce((a, b) => a + b, 0) / vals.length) < 1e-9, what);
      assert.ok(got.text.startsWith(got.min === got.max ? String(got.min) : got.min + '–' + got.max), what + ': ' + got.text);
    }
  }
  // ref holds one value per phase and steps at FFC on: it stands before the noisy fields.
  const order = await page.$$eval('#ffc-table tr.ffc-row', (trs) => trs.map((tr) => tr.dataset.ext + '.' + tr.dataset.field));
  assert.ok(order.indexOf('win.ref') < order.indexOf('win.comp_off'), order.join(' '));
  assert.ok(order.indexOf('win.comp_off') < order.indexOf('win.hi'), 'comp_off steps by about 50 at FFC, hi by less than its noise');
  assert.deepEqual(page.irpErrors, []);
  await page.close();
});

test('the first screen shows what the page is, the run, the contents bar and the summary; ? lists the keys', async () => {
  const page = await fresh(1400, 900);
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS, 'first_screen.png') });
  const inView = (sel) => page.$eval(sel, (e) => { const r = e.getBoundingClientRect(); return r.height > 0 && r.top >= 0 && r.top < innerHeight; });
  for (const sel of ['p.what-page', 'nav#contents', '#summary', '#ffc-summary h2', '#class-legend', '#ffc-table tr.ffc-row']) assert.ok(await inView(sel), sel);
  assert.deepEqual(await page.$$eval('nav#contents a', (as) => as.map((a) => a.textContent)), ['Summary', 'Relations', 'Changes', 'Explorer', 'Images', 'Plots']);
  for (const id of await page.$$eval('nav#contents a', (as) => as.map((a) => a.hash.slice(1)))) assert.ok(await page.$('#' + id), id);
  // The bar stays at the top while the page scrolls.
  await page.evaluate(() => window.scrollTo(0, 5000));
  assert.equal(await page.$eval('nav#contents', (e) => Math.round(e.getBoundingClientRect().top)), 0);
  assert.equal(await page.$eval('#irp-keys', (e) => e.hidden), true);
  await page.keyboard.press('?');
  assert.equal(await page.$eval('#irp-keys', (e) => e.hidden), false);
  assert.match(await page.$eval('#irp-keys', (e) => e.textContent), /probed pixel/);
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#irp-keys', (e) => e.hidden), true);
  await page.close();
});

test('a summary row opens its field at the FFC-on pair with its plot beside the table, by click and by Enter', async () => {
  const page = await fresh(1400, 900);
  const on = await page.$eval('#summary', (e) => Number(e.dataset.ffcOn));
  for (const how of ['click', 'Enter']) {
    const field = how === 'click' ? 'lo' : 'comp_off';
    const row = '#ffc-table tr[data-ext="win"][data-field="' + field + '"]';
    await page.$eval('#ffc-unfold', (b) => { if (document.querySelector('#ffc-table.folded')) b.click(); });
    if (how === 'click') await page.click(row);
    else { await page.focus(row); await page.keyboard.press('Enter'); }
    await page.waitForSelector('#irp-table[data-ext="win"][data-pair="' + on + '"][data-complete="1"]');
    const off = WIN_FIELDS[field];
    await page.waitForSelector('#irp-plots div.irp-plot[data-ext="win"][data-off="' + off + '"]');
    assert.equal(await page.$eval('#irp-table td.sel', (td) => Number(td.dataset.off)), off);
    const values = await page.$$eval('#irp-plots div.irp-plot[data-off="' + off + '"] circle', (cs) => cs.map((c) => Number(c.dataset.value)));
    assert.deepEqual(values, Array.from({ length: PAIRS }, (_, p) => readPair(dir, p, 'win').readUInt32LE(off)));
    const box = await page.$eval('#irp-plots div.irp-plot[data-off="' + off + '"]', (e) => { const r = e.getBoundingClientRect(); return [r.top, r.bottom]; });
    assert.ok(box[0] >= 0 && box[1] <= 900, how + ': the plot is in view ' + box);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-table-box', how + ': the keys go to the table');
  }
  await page.close();
});

test('at 800 px the page never scrolls sideways: wide tables scroll in their own box, images scale', async () => {
  const page = await fresh(800, 900);
  await page.$eval('#ffc-unfold', (b) => b.click());
  await page.click('table#changes td[data-ext="f20"][data-pair="4"]');
  await page.waitForSelector('#irp-table[data-ext="f20"][data-complete="1"]');
  await page.$eval('#irp-images', (e) => e.scrollIntoView());
  await page.waitForSelector('canvas[data-ext="raw"][data-kind="value"]');
  const c = await page.$('canvas[data-ext="raw"][data-kind="value"]');
  const b = await c.boundingBox();
  await page.mouse.move(b.x + 10, b.y + 10);
  await page.waitForSelector('#irp-probe td.pv');
  await page.$$eval('details', (ds) => ds.forEach((d) => { d.open = true; }));
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  const { scroll, client, wide } = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth,
    wide: [...document.querySelectorAll('body *')].filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 1 &&
      !e.closest('.scroll-x, #irp-table-box')).slice(0, 5).map((e) => e.tagName + '#' + e.id + '.' + e.className),
  }));
  assert.ok(scroll <= client, 'page ' + scroll + ' px wide in ' + client + ': ' + wide.join(', '));
  // The probe's last columns can be scrolled to inside its own box.
  assert.ok(await page.$eval('#irp-probe .scroll-x', (e) => e.scrollWidth >= e.clientWidth));
  await page.close();
});

test('keyboard only: from the contents bar to the images, then a probed pixel moved with the arrow keys', async () => {
  const page = await fresh(1400, 900);
  const active = () => page.evaluate(() => { const a = document.activeElement; return a.tagName + (a.dataset && a.dataset.kind ? ':' + a.dataset.kind : '') + (a.hash ? a.hash : ''); });
  async function tabTo(want, limit) {
    for (let i = 0; i < limit; ++i) {
      await page.keyboard.press('Tab');
      if (want.test(await active())) return;
    }
    assert.fail('no ' + want + ' within ' + limit + ' Tab presses; at ' + (await active()));
  }
  await tabTo(/^A#images$/, 8);
  await page.keyboard.press('Enter');
  await page.waitForSelector('canvas.irp-canvas[data-kind="gray"]');
  await tabTo(/^CANVAS:gray$/, 6);
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'ArrowDown']) await page.keyboard.press(key);
  const got = await page.$$eval('#irp-probe td.pv[data-ext]', (tds) => Object.fromEntries(tds.map((td) => [td.dataset.ext, td.textContent])));
  const pair = await page.evaluate(() => window.irpExplorer.images.pair);
  const sx = 3, sy = 2;
  assert.equal(got.raw, String(readPair(dir, pair, 'raw').readUInt16LE(2 * (sy * SENS_W + sx))));
  assert.equal(got.gray, String(readPair(dir, pair, 'gray')[2 * sy * DISP_W + 2 * sx]));
  assert.match(await page.$eval('#irp-probe', (e) => e.textContent), /sensor pixel \(3, 2\)/);
  assert.ok(await page.$('figure[data-kind="gray"] .irp-mark'), 'the probed pixel is marked');
  assert.deepEqual(page.irpErrors, []);
  await page.close();
});

test('keyboard only: the change grid is one Tab stop, arrows move between cells, Enter opens one and hands the keys to the table', async () => {
  const page = await fresh(1400, 900);
  const active = () => page.evaluate(() => { const a = document.activeElement; return a.tagName + (a.hash || '') + (a.dataset && a.dataset.ext ? ':' + a.dataset.ext + '@' + a.dataset.pair : ''); });
  for (let i = 0; i < 8 && (await active()) !== 'A#changes-title'; ++i) await page.keyboard.press('Tab');
  assert.equal(await active(), 'A#changes-title');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Tab');
  const first = await page.$eval('table#changes td[data-ext]', (td) => 'TD:' + td.dataset.ext + '@' + td.dataset.pair);
  assert.equal(await active(), first, 'the grid\'s first cell is the next Tab stop');
  const rows = await page.$$eval('table#changes tbody tr', (trs) => trs.map((tr) => tr.dataset.table));
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft']) await page.keyboard.press(key);
  assert.equal(await active(), 'TD:' + rows[2] + '@2');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#irp-table[data-ext="' + rows[2] + '"][data-pair="2"][data-complete="1"]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'irp-table-box');
  await page.keyboard.press('ArrowRight');
  await page.waitForSelector('#irp-table[data-ext="' + rows[2] + '"][data-pair="3"][data-complete="1"]');
  // One Tab stop for the grid: the cell last moved to.
  assert.equal(await page.$$eval('table#changes td[tabindex="0"]', (tds) => tds.length), 1);
  await page.close();
});
