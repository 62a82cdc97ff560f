// Time from navigation start until a page's change grid (table#changes)
// exists, in headless Chromium: the long-capture benchmark's "first grid"
// (a benchmark, not a test). One number of milliseconds per run, one a line.
// usage: node first_grid.js PAGE.html [runs]
'use strict';
const fs = require('fs');
const path = require('path');
const { launch } = require('./browser');

// Runs in the page before its own scripts: notes the time (from navigation
// start) at which the parser has put the grid into the document.
function watch() {
  window.irpFirstGrid = null;
  const seen = () => {
    if (window.irpFirstGrid === null && document.querySelector('table#changes')) {
      window.irpFirstGrid = performance.now();
      return true;
    }
    return false;
  };
  const observer = new MutationObserver(() => { if (seen()) observer.disconnect(); });
  observer.observe(document, { childList: true, subtree: true });
}

async function oneRun(pageFile) {
  const { browser, close } = await launch();
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(0);
    await page.setViewport({ width: 1400, height: 1000 });
    await page.evaluateOnNewDocument(watch);
    await page.goto('file://' + pageFile, { waitUntil: 'domcontentloaded', timeout: 0 });
    await page.waitForFunction(() => window.irpFirstGrid !== null || document.readyState === 'complete', { polling: 100 });
    const ms = await page.evaluate(() => window.irpFirstGrid);
    if (ms === null) throw new Error(pageFile + ' has no table#changes');
    return ms;
  } finally {
    await close();
  }
}

async function main() {
  const pageFile = process.argv[2] && path.resolve(process.argv[2]);
  const runs = Number(process.argv[3] || 3);
  if (!pageFile || !fs.existsSync(pageFile) || !(runs >= 1)) {
    console.error('usage: node first_grid.js PAGE.html [runs]');
    process.exit(2);
  }
  for (let r = 0; r < runs; ++r) console.log((await oneRun(pageFile)).toFixed(0));
}

main().catch((e) => { console.error(String(e)); process.exit(1); });
