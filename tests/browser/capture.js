// Captures and pages for the browser tests: a simulated capture made by the
// built tool, or a hand-made one, turned into a page by irprobe-report; and
// the capture's own files read back for comparison.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const REPO = path.resolve(__dirname, '..', '..');
const BUILD = path.join(REPO, 'build', 'native');
const BIN = process.env.IRPROBE_BIN || path.join(BUILD, 'irprobe');
const SIMLIB = process.env.IRPROBE_SIMLIB || path.join(BUILD, 'simlib');
const REPORT = process.env.IRPROBE_REPORT || path.join(BUILD, 'report', 'irprobe-report');
const SYNTH = process.env.IRPROBE_SYNTH || path.join(BUILD, 'tests', 'synth', 'irprobe-synth');

function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'irprobe-' + tag + '-'));
}

// Runs the tool against the simulated SDK: PAIRS pairs into DIR, report in DIR/report.txt.
function simulate(dir, pairs, scenario) {
  const out = execFileSync(BIN, [dir, String(pairs), '0'], {
    env: { ...process.env, LD_LIBRARY_PATH: path.join(SIMLIB, 'default'), IRSIM_SCENARIO: scenario || 'fast' },
    maxBuffer: 64 << 20,
  });
  fs.writeFileSync(path.join(dir, 'report.txt'), out);
}

// Builds DIR/page.html (with the saved report when there is one); returns
// the page's path. EXTRA: more options (e.g. ['--embed']).
function buildPage(dir, withReport, extra = []) {
  const page = path.join(dir, 'page.html');
  const args = [dir];
  if (withReport) args.push(path.join(dir, 'report.txt'));
  execFileSync(REPORT, [...args, ...extra, '-o', page], { stdio: ['ignore', 'ignore', 'pipe'] });
  return page;
}

// A capture of PAIRS pairs in DIR with its report.txt, written by the
// synthetic capture generator (irprobe-synth).
function longCapture(dir, pairs) {
  execFileSync(SYNTH, [dir, String(pairs)], { stdio: ['ignore', 'ignore', 'pipe'] });
}

// Cuts DIR's file of EXT at PAIR to its first KEEP bytes.
function truncatePair(dir, pair, ext, keep) {
  fs.truncateSync(pairFile(dir, pair, ext), keep);
}

function pairFile(dir, pair, ext) {
  return path.join(dir, 'pair_' + String(pair).padStart(3, '0') + '.' + ext);
}
function readPair(dir, pair, ext) {
  return fs.readFileSync(pairFile(dir, pair, ext));
}

module.exports = { REPO, REPORT, tempDir, simulate, buildPage, longCapture, truncatePair, pairFile, readPair };
