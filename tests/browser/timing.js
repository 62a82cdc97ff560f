// Timing of the explorer page in headless Chromium (a benchmark, not a test):
// from navigation to the first drawn change grid, and from a click on a grid
// cell to the drawn typed view (its first rows; the rest of a 128-row page
// follows after that paint, also timed), through the DevTools protocol.
// usage: node timing.js [PAGE.html] [runs]
//   without PAGE, a 24-pair 320x240 simulated capture is made (needs the native build).
'use strict';
const fs = require('fs');
const { launch } = require('./browser');
const { tempDir, simulate, buildPage } = require('./capture');

// Runs in the page before its own scripts: the time (from navigation start) of the first
// frame painted after the grid is parsed (the explorer section follows it), and for each
// click on a grid cell the time until the typed view shows that cell's file, painted.
function watch() {
  const t = { grid: null, clicks: [] };
  window.irpTiming = t;
  const afterPaint = (f) => requestAnimationFrame(() => setTimeout(f, 0));
  const gridDone = () => document.querySelector('table#changes') && document.getElementById('explorer');
  const waitGrid = () => (gridDone() ? afterPaint(() => { t.grid = performance.now(); }) : requestAnimationFrame(waitGrid));
  requestAnimationFrame(waitGrid);
  document.addEventListener('click', (ev) => {
    const td = ev.target.closest && ev.target.closest('table#changes td[data-ext]');
    if (!td) return;
    const t0 = performance.now(), ext = td.dataset.ext, pair = td.dataset.pair, click = { ext, ms: null, whole: null };
    const shows = () => { const tab = document.getElementById('irp-table'); return tab && tab.dataset.ext === ext && tab.dataset.pair === pair; };
    const tickWhole = () => (document.getElementById('irp-table').dataset.complete === '1'
      ? afterPaint(() => { click.whole = performance.now() - t0; t.clicks.push(click); }) : requestAnimationFrame(tickWhole));
    const tick = () => (shows() ? afterPaint(() => { click.ms = performance.now() - t0; tickWhole(); }) : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }, true);
}

async function oneRun(pageFile) {
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    await page.evaluateOnNewDocument(watch);
    await page.goto('file://' + pageFile, { waitUntil: 'load' });
    await page.waitForFunction(() => window.irpTiming.grid !== null);
    const clicks = [['win', 5], ['gain', 9], ['win', 6]]; // cold small blob, cold large blob (1.8 MB), warm
    for (let i = 0; i < clicks.length; ++i) {
      const [ext, pair] = clicks[i];
      await page.click('table#changes td[data-ext="' + ext + '"][data-pair="' + pair + '"]');
      await page.waitForFunction((n) => window.irpTiming.clicks.length === n, {}, i + 1);
    }
    return await page.evaluate(() => window.irpTiming);
  } finally {
    await close();
  }
}

async function main() {
  let pageFile = process.argv[2];
  const runs = Number(process.argv[3] || 5);
  let dir = null;
  if (!pageFile) {
    dir = tempDir('timing');
    simulate(dir, 24);
    pageFile = buildPage(dir, true);
  }
  console.log('page: ' + pageFile + ' (' + (fs.statSync(pageFile).size / 1e6).toFixed(1) + ' MB)');
  const rows = [];
  for (let r = 0; r < runs; ++r) {
    const t = await oneRun(pageFile);
    rows.push([t.grid, ...t.clicks.map((c) => c.ms), ...t.clicks.map((c) => c.whole)]);
    console.log('run ' + (r + 1) + ': grid ' + t.grid.toFixed(0) + ' ms; click to typed view (whole rows page): ' +
      t.clicks.map((c) => c.ext + ' ' + c.ms.toFixed(1) + ' ms (' + c.whole.toFixed(1) + ')').join(', '));
  }
  const range = (k) => Math.min(...rows.map((x) => x[k])).toFixed(0) + '–' + Math.max(...rows.map((x) => x[k])).toFixed(0) + ' ms';
  console.log('navigation to first drawn grid: ' + range(0) + ' (goal under 1500 ms)');
  console.log('click to drawn typed view: win (first) ' + range(1) + ', gain (first) ' + range(2) + ', win again ' + range(3) + ' (goal under 100 ms)');
  console.log('click to the whole page of rows drawn: win ' + range(4) + ', gain ' + range(5) + ', win again ' + range(6));
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}

main().catch((e) => { console.error(e); process.exit(1); });
