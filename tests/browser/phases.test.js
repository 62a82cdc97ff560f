// Phase grouping on a hand-made capture of 9 pairs (no report: FFC assumed
// before pairs 3 and 6), with fields built to be constant, phase-stable,
// counters and noisy; the page's tables, its own reclassification and the
// fields.json written beside the page must all give exactly that.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch, openPage } = require('./browser');
const { tempDir, buildPage, pairFile } = require('./capture');

const PAIRS = 9;
const phase = (p) => Math.floor(p / 3);
const u32s = (values) => { const b = Buffer.alloc(4 * values.length); values.forEach((v, i) => b.writeUInt32LE(v >>> 0, 4 * i)); return b; };

// Per pair: file -> bytes. modes is missing in every pair of phase 1.
function filesOf(p) {
  const hdr = Buffer.alloc(96);
  hdr.writeUInt32LE(40, 0); hdr.writeInt32LE(160, 4); hdr.writeInt32LE(120, 8);
  const k = p % 3;
  const files = {
    hdr,
    //          e0  f10 (phase)              globframe (counter, wraps)  ffcstate (noisy)
    cnt: u32s([7, [10, 20, 30][phase(p)], 0xfffffff0 + 5 * p, [0, 5, 1, 9, 2, 8, 3, 7, 4][p]]),
    //          hi    lo (phase)              pixels (resets)  comp_off (noisy)  shift (down)  gain sm  ref (phase)
    win: u32s([1000, [1, 2, 3][phase(p)], [0, 12, 25][k], [50, 60, 50][k] + p, 100 - p, 0, 8, [4, 4, 9][phase(p)]]),
  };
  //                              fd8 (phase)            fdc (noisy)   fe0 fe4 fdc2 11c
  if (phase(p) !== 1) files.modes = u32s([phase(p) ? 6 : 5, p === 7 ? 2 : 1, 3, 3, 1, 0]);
  return files;
}

const EXPECTED = {
  cnt: { type: 'u32', elements: 4, counts: { constant: 1, phase: 1, counter: 1, noisy: 1 },
         phase: [{ offset: 4, field: 'f10', values: [10, 20, 30] }],
         counter: [{ offset: 8, field: 'globframe', step: 5, resets_at_ffc: false }] },
  win: { type: 'u32', elements: 8, counts: { constant: 3, phase: 2, counter: 1, noisy: 2 },
         phase: [{ offset: 4, field: 'lo', values: [1, 2, 3] }, { offset: 28, field: 'ref', values: [4, 4, 9] }],
         counter: [{ offset: 8, field: 'pixels', step: 12.5, resets_at_ffc: true }] },
  modes: { type: 'u32', elements: 6, counts: { constant: 4, phase: 1, counter: 0, noisy: 1 },
           phase: [{ offset: 0, field: 'fd8', values: [5, null, 6] }], counter: [] },
};
// cnt read as u16: globframe's low halves count by 5 (wrapping at 16 bits), its high halves
// step once from 0xffff to 0 inside phase 1: one step of 1 in six steps within the phases.
const CNT_U16 = { constant: 4, phase: 1, counter: 2, noisy: 1 };

let dir, browser, close, page, pageFile;
test.before(async () => {
  dir = tempDir('phases');
  for (let p = 0; p < PAIRS; ++p)
    for (const [ext, bytes] of Object.entries(filesOf(p))) fs.writeFileSync(pairFile(dir, p, ext), bytes);
  pageFile = buildPage(dir, false);
  ({ browser, close } = await launch());
  page = await openPage(browser, pageFile);
});
test.after(async () => {
  if (close) await close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const counts = (ext) => page.$eval('#irp-phase-summary tr[data-ext="' + ext + '"]', (tr) => ({
  type: tr.querySelector('td.type') && tr.querySelector('td.type').textContent,
  counts: Object.fromEntries(['constant', 'phase', 'counter', 'noisy'].map((c) => [c, Number(tr.querySelector('td.n-' + c).textContent)])),
}));
const lists = (ext) => page.$eval('details.irp-phase-list[data-ext="' + ext + '"]', (d) => ({
  phase: [...d.querySelectorAll('table.irp-phase-values tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
  counter: [...d.querySelectorAll('table.irp-counter-values tbody tr')].map((tr) => [...tr.children].map((c) => c.textContent)),
}));
const hex4 = (n) => '0x' + n.toString(16).padStart(4, '0');
const phaseRows = (e) => e.phase.map((p) => [hex4(p.offset), p.field, ...p.values.map((v) => (v === null ? '—' : String(v)))]);
const counterRows = (e) => e.counter.map((c) => [hex4(c.offset), c.field, String(c.step), c.resets_at_ffc ? 'yes' : 'no']);

async function checkPage(inPage) {
  for (const [ext, e] of Object.entries(EXPECTED)) {
    assert.deepEqual(await counts(ext), { type: e.type + (inPage ? ' (in page)' : ''), counts: e.counts }, ext);
    assert.deepEqual(await lists(ext), { phase: phaseRows(e), counter: counterRows(e) }, ext);
  }
}

test('the page lists each file\'s classes as built: constant, phase, counter, noisy', async () => {
  assert.equal(await page.$('#irp-weak'), null, 'three pairs in every phase: no weak phase');
  await checkPage(false);
  assert.deepEqual(page.irpErrors, []);
});

test('fields.json beside the page holds the same classification', () => {
  const json = JSON.parse(fs.readFileSync(pageFile.replace(/\.html$/, '.fields.json'), 'utf8'));
  assert.equal(json.ffc_on, 3);
  assert.equal(json.ffc_off, 6);
  assert.deepEqual(json.weak_phases, []);
  for (const [ext, e] of Object.entries(EXPECTED)) assert.deepEqual(json.files[ext], e, ext);
});

test('reclassifying in the page gives the same at the file\'s type, and its own answer at another', async () => {
  for (const [ext, e] of Object.entries(EXPECTED)) {
    await page.select('#irp-phase-summary tr[data-ext="' + ext + '"] select.irp-retype', e.type);
    await page.click('#irp-phase-summary tr[data-ext="' + ext + '"] button.irp-classify');
    await page.waitForFunction((x) => document.querySelector('#irp-phase-summary tr[data-ext="' + x + '"] td.type')?.textContent.includes('in page'), {}, ext);
  }
  await checkPage(true);
  await page.select('#irp-phase-summary tr[data-ext="cnt"] select.irp-retype', 'u16');
  await page.click('#irp-phase-summary tr[data-ext="cnt"] button.irp-classify');
  await page.waitForFunction(() => document.querySelector('#irp-phase-summary tr[data-ext="cnt"] td.type')?.textContent === 'u16 (in page)');
  assert.deepEqual((await counts('cnt')).counts, CNT_U16);
  const cnt = await lists('cnt');
  assert.deepEqual(cnt.counter, [['0x0008', 'globframe', '5', 'no'], ['0x000a', 'globframe+2', '0.166667', 'no']]);
});
