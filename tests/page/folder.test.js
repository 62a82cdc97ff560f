// A linked page's capture folder under node: the pair file names from the
// format's rule (the shared table of cases), the picked files by name, each
// file checked against its entry, and whether a folder is this capture.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const F = require('../../report/output/page/folder.js');

const CASES = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'cases', 'pair_names.json'), 'utf8'));

test('names: the format\'s rule gives the names of the shared table; a rule of another form none', () => {
  const rule = F.nameRule(CASES.pattern);
  for (const [pair, name] of CASES.names) assert.equal(rule(pair), name, String(pair));
  assert.equal(F.nameRule('img%d_x')(12), 'img12_x');
  assert.equal(F.nameRule('p%4d')(7), 'p   7');
  for (const bad of [undefined, 42, '', 'pair_', 'pair_%s', 'pair_%03d_%03d', '%%03d', 'pair_%03x'])
    assert.equal(F.nameRule(bad), null, String(bad));
});

// Picked files as a browser gives them for a folder "cap".
const picked = (list) => list.map(([rel, size]) => ({ name: rel.split('/').pop(), webkitRelativePath: rel, size }));

test('picked files: only those directly in the folder count, by name', () => {
  const p = F.indexPicked(picked([['cap/pair_000.raw', 8], ['cap/old/pair_000.raw', 9], ['cap/report.txt', 1]]));
  assert.equal(p.folder, 'cap');
  assert.deepEqual([...p.byName.keys()].sort(), ['pair_000.raw', 'report.txt']);
  assert.equal(p.byName.get('pair_000.raw').size, 8);
  // Files handed over without a relative path (a drop, or a test's upload) are taken as they are.
  const loose = F.indexPicked([{ name: 'pair_001.raw', webkitRelativePath: '', size: 8 }]);
  assert.deepEqual([loose.folder, [...loose.byName.keys()]], [null, ['pair_001.raw']]);
});

test('a file is shown only when it is there with its listed size', () => {
  const entry = { pair: 999, size: 38400, expected: 38400 };
  const cases = [
    ['as listed', { size: 38400 }, null],
    ['missing', undefined, /pair_999\.raw is not in the opened folder/],
    ['cut', { size: 1000 }, /has 1000 bytes, but 38400 when this page was made/],
    ['grown', { size: 38401 }, /has 38401 bytes/],
    ['emptied, or removed since the folder was opened', { size: 0 }, /pair_999\.raw in the opened folder is empty or no longer there, but had 38400/],
  ];
  for (const [what, file, want] of cases) {
    const got = F.fileProblem('pair_999.raw', entry, file);
    if (want === null) assert.equal(got, null, what);
    else assert.match(got, want, what);
  }
  assert.equal(F.fileProblem('pair_000.raw', { problem: 'damaged' }, { size: 1 }), 'damaged');
});

test('a folder is this capture when most pair files checked have their listed size', () => {
  const rule = F.nameRule(CASES.pattern);
  const e = (pair, size) => ({ pair, size });
  const ENTRY = { raw: [e(0, 8), e(1, 8), null, e(3, 8)], win: [e(0, 4), e(1, 4), e(2, 4), e(3, 4)] };
  const EXTS = ['raw', 'win'];
  const all = [['c/pair_000.raw', 8], ['c/pair_001.raw', 8], ['c/pair_003.raw', 8],
               ['c/pair_000.win', 4], ['c/pair_001.win', 4], ['c/pair_002.win', 4], ['c/pair_003.win', 4]];
  const cases = [
    ['the capture', all, 0, { thisCapture: true, found: 7, checked: 7, otherSize: 0, missing: 0 },
     /^Opened c: 7 of 7 pair files found\.$/],
    ['one cut, one missing', all.slice(1).map(([n, s]) => [n, n.endsWith('003.win') ? 1 : s]), 0,
     { thisCapture: true, found: 6, checked: 6, otherSize: 1, missing: 1 },
     /^Opened c: 6 of 7 pair files found, 1 missing; 1 of the 6 pair files found there have another size \(flagged where/],
    ['another capture', all.map(([n, s]) => [n, s + 1]), 0, { thisCapture: false, found: 7, checked: 7, otherSize: 7, missing: 0 },
     /not this capture's folder: 7 of the 7 pair files found there have another size/],
    ['half of them another size', all.map(([n, s], i) => [n, i % 2 ? s + 1 : s]), 0,
     { thisCapture: true, found: 7, checked: 7, otherSize: 3, missing: 0 }, /3 of the 7/],
    ['sizes of a sample only', all, 3, { thisCapture: true, found: 7, checked: 3, otherSize: 0, missing: 0 },
     /^Opened c: 7 of 7 pair files found\. Each file's size is checked when it is read\.$/],
    ['a sample of another capture', all.map(([n, s]) => [n, s + 1]), 3,
     { thisCapture: false, found: 7, checked: 3, otherSize: 3, missing: 0 }, /3 of the 3 pair files checked there have another size/],
    ['no pair file', [['c/notes.txt', 3], ['c/sub/pair_000.raw', 8]], 0,
     { thisCapture: false, found: 0, checked: 0, otherSize: 0, missing: 7 }, /holds none of the 7 pair files this page lists/],
    ['junk only', [], 0, { thisCapture: false, found: 0, checked: 0, otherSize: 0, missing: 7 }, /holds none/],
  ];
  for (const [what, files, sample, want, message] of cases) {
    const got = F.checkFolder(ENTRY, EXTS, rule, F.indexPicked(picked(files)), sample);
    const { thisCapture, found, checked, otherSize, missing } = got;
    assert.deepEqual({ thisCapture, found, checked, otherSize, missing }, want, what);
    assert.match(got.message, message, what);
  }
});
