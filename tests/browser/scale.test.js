// A long run's page: 1000 pairs (a 10-pair simulated capture at 160 x 120
// repeated, hard links, no report: FFC assumed at pairs 333 and 666). The grid
// and plots aggregate to fit, keep the FFC switches, zoom to a range with a
// column per pair that looks as the page builder draws those pairs, and any
// pair can be chosen by number or from a plot.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch, openPage } = require('./browser');
const { tempDir, simulate, buildPage, pairFile, readPair } = require('./capture');

const SOURCE_PAIRS = 10, LONG = 1000, SHORT = 90; // SHORT: at most the grid's 96 columns, drawn by the page builder
let src, long, short, browser, close, page, shortPage;

// DIR with PAIRS pairs, pair i the files of source pair i mod SOURCE_PAIRS.
function repeated(dir, pairs) {
  for (let i = 0; i < pairs; ++i)
    for (const name of fs.readdirSync(src).filter((n) => n.startsWith('pair_' + String(i % SOURCE_PAIRS).padStart(3, '0') + '.')))
      fs.linkSync(path.join(src, name), pairFile(dir, i, name.split('.')[1]));
  // Embedded whatever its size: this test reads pair 999's data from the page.
  return buildPage(dir, false, ['--embed']);
}

test.before(async () => {
  src = tempDir('scale-src');
  const scenario = path.join(src, 'scenario.txt');
  fs.writeFileSync(scenario, 'scenario=geom160\nfps=100\n');
  simulate(src, SOURCE_PAIRS, scenario);
  long = tempDir('scale-long');
  short = tempDir('scale-short');
  const longPage = repeated(long, LONG), shortFile = repeated(short, SHORT);
  ({ browser, close } = await launch());
  shortPage = await openPage(browser, shortFile);
  page = await openPage(browser, longPage); // the tab in front: a tab behind it draws no frames
});
test.after(async () => {
  if (close) await close();
  for (const d of [src, long, short]) if (d) fs.rmSync(d, { recursive: true, force: true });
});

const heads = () => page.$$eval('table#changes thead th.pair', (ths) => ths.map((th) => ({
  from: Number(th.dataset.from != null ? th.dataset.from : th.dataset.pair), to: Number(th.dataset.to != null ? th.dataset.to : th.dataset.pair),
  cls: th.className })));
async function zoomTo(from, to) {
  await page.$eval('#zoom-grid .zoom-from', (e, v) => { e.value = v; }, String(from));
  await page.$eval('#zoom-grid .zoom-to', (e, v) => { e.value = v; }, String(to));
  await page.click('#zoom-grid .zoom-show');
}

test('the whole run fits the column budget, every pair in one column, the FFC switches starting theirs', async () => {
  const h = await heads();
  assert.ok(h.length <= 96 && h.length > 48, h.length + ' columns');
  h.forEach((c, i) => assert.equal(c.from, i ? h[i - 1].to + 1 : 0));
  assert.equal(h[h.length - 1].to, LONG - 1);
  assert.match(h.find((c) => c.from === 333).cls, /ffc-on/);
  assert.match(h.find((c) => c.from === 666).cls, /ffc-off/);
  const rows = await page.$$eval('table#changes tbody tr', (trs) => trs.map((tr) => tr.cells.length));
  assert.ok(rows.length > 5);
  for (const n of rows) assert.equal(n, h.length + 1);
  assert.deepEqual(page.irpErrors, []);
});

test('a range shows one column per pair, each cell as the page builder draws that pair', async () => {
  await zoomTo(40, 60);
  const h = await heads();
  assert.deepEqual(h.map((c) => c.from), Array.from({ length: 21 }, (_, i) => 40 + i));
  const cells = (p) => p.$$eval('table#changes tbody tr[data-table] td[data-pair]', (tds) => tds
    .filter((td) => Number(td.dataset.pair) >= 40 && Number(td.dataset.pair) <= 60)
    .map((td) => [td.closest('tr').dataset.table, td.dataset.pair, td.className.replace(/ ffc-o(n|ff)/g, ''), td.innerHTML, td.style.background].join(' | ')));
  const got = await cells(page), want = await cells(shortPage);
  assert.ok(want.length > 100, want.length + ' cells');
  assert.deepEqual(got, want);
});

test('a column of several pairs opens them; "whole run" goes back; a bad range says why', async () => {
  await page.click('#zoom-grid .zoom-all');
  const col = await page.$eval('table#changes tbody td.bucket[data-from="333"]', (td) => [Number(td.dataset.from), Number(td.dataset.to)]);
  await page.click('table#changes tbody td.bucket[data-from="333"]');
  assert.deepEqual(await page.$eval('table#changes', (t) => [Number(t.dataset.from), Number(t.dataset.to)]), col);
  assert.equal((await heads()).length, col[1] - col[0] + 1);
  await zoomTo(2000, 3000);
  assert.match(await page.$eval('#zoom-grid .zoom-note', (e) => e.textContent), /outside the run \(0–999\)/);
  assert.deepEqual(await page.$eval('table#changes', (t) => [Number(t.dataset.from), Number(t.dataset.to)]), col);
  await page.click('#zoom-plots .zoom-all');
  assert.equal((await heads())[0].from, 0);
});

test('the plots aggregate to their width with the FFC lines at their pairs, and zoom with the grid', async () => {
  const plots = await page.$$eval('#plots svg.plot', (ss) => ss.map((s) => ({ id: s.id, columns: Number(s.dataset.columns),
    width: Number(s.getAttribute('width')), ffc: [...s.querySelectorAll('line')].map((l) => l.getAttribute('class') + '@' + l.dataset.pair) })));
  assert.ok(plots.length >= 12, plots.length + ' plots');
  for (const p of plots) {
    assert.ok(p.columns > 0 && p.columns <= p.width, p.id + ': ' + p.columns);
    assert.deepEqual(p.ffc, ['ffc-on@333', 'ffc-off@666'], p.id);
  }
  await zoomTo(100, 120);
  assert.equal(await page.$eval('#plot-cnt-f10', (s) => s.dataset.columns), '21');
  await page.click('#zoom-grid .zoom-all');
});

test('pair 999 chosen by number shows in the typed view and the images; a number outside the run says so', async () => {
  const choose = async (text) => {
    await page.$eval('#irp-pair-number', (e, v) => { e.value = v; e.dispatchEvent(new Event('change')); }, text);
  };
  await choose('1000');
  assert.match(await page.$eval('#irp-pair-number-note', (e) => e.textContent), /No pair "1000": choose a whole number from 0 to 999/);
  await page.select('#irp-ext', 'cnt');
  await choose('999');
  await page.waitForSelector('#irp-table[data-ext="cnt"][data-pair="999"][data-complete="1"]', { timeout: 10000 });
  const cnt = readPair(src, 999 % SOURCE_PAIRS, 'cnt');
  const values = await page.$$eval('#irp-table td.v', (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(values, [0, 4, 8, 12].map((o) => String(cnt.readUInt32LE(o))));
  await page.$eval('#irp-images', (e) => e.scrollIntoView());
  await page.waitForFunction(() => window.irpExplorer.images.drawn && document.getElementById('irp-img-pair').value === '999', { timeout: 10000 });
  assert.deepEqual(page.irpErrors, []);
});

test('a click on a plot chooses the pair of its column', async () => {
  const at = await page.$eval('#plot-cnt-f10', (s) => {
    const starts = s.dataset.starts.split(',').map(Number), L = 64, pw = Number(s.getAttribute('width')) - 76;
    s.scrollIntoView();
    const k = 10;
    return { k, pair: starts[k], x: L + (pw * k) / (starts.length - 1) };
  });
  const box = await page.$eval('#plot-cnt-f10', (s) => { const r = s.getBoundingClientRect(); return [r.left, r.top + 60]; });
  await page.mouse.click(box[0] + at.x, box[1]);
  await page.waitForSelector('#irp-table[data-pair="' + at.pair + '"][data-complete="1"]', { timeout: 10000 });
});

test('the contact sheet shows a bounded choice of pairs and says which', async () => {
  const rows = await page.$$eval('table#contact tbody tr', (trs) => trs.map((tr) => Number(tr.dataset.pair)));
  assert.ok(rows.length <= 16, rows.length + ' rows');
  for (const p of [0, 332, 333, 665, 666, 999]) assert.ok(rows.includes(p), 'pair ' + p + ' in ' + rows);
  assert.match(await page.$eval('#contact-choice', (e) => e.textContent), /of the 1000 pairs .*explorer's images show any pair/);
  assert.equal(await shortPage.$$eval('table#contact tbody tr', (trs) => trs.length), SHORT <= 32 ? SHORT : 16);
});
