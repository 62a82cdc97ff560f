// Launches Debian's chromium through puppeteer-core (no browser download) in a
// fresh profile, and opens a page while collecting the page's errors.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.IRPROBE_CHROMIUM || '/usr/bin/chromium';

async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'irprobe-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--user-data-dir=' + profile],
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Opens file PATH in a new tab; errors thrown by the page are collected in page.irpErrors.
async function openPage(browser, file) {
  const page = await browser.newPage();
  page.irpErrors = [];
  page.on('pageerror', (e) => page.irpErrors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') page.irpErrors.push(m.text()); });
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto('file://' + path.resolve(file), { waitUntil: 'load' });
  return page;
}

module.exports = { launch, openPage };
