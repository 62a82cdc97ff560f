// The change grid's cells as the page script draws them, against the shared
// case table tests/cases/change_cells.json (irprobe-report's C++ tests read
// the same file), and a column of several pairs shown by its worst change.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { cellLook, decode, bucketCell } = require('../../report/output/page/cells.js');
const table = require(path.join(__dirname, '..', 'cases', 'change_cells.json'));

test('cell looks: the shared cases', () => {
  for (const c of table.looks) {
    const look = cellLook(c.state, c.fraction, c.odd);
    assert.deepEqual({ class: look.cls, text: look.text, colour: look.colour, percent: look.percent }, c.expect, c.case);
  }
});

test('cell codes: the shared cases decode to their state and share', () => {
  for (const c of table.codes) assert.deepEqual(decode(c.code), { state: c.state, fraction: c.fraction }, c.case);
});

// Codes as the page builder writes them: state + 8 x share in 1e-5.
const code = (state, share) => ['none', 'first', 'appeared', 'gone', 'compared'].indexOf(state) + 8 * share;

test('a column of several pairs shows its worst change: odd size, then a file that comes or goes, then the largest share', () => {
  const cases = [
    ['the largest share wins among changes', [code('compared', 0), code('compared', 500), code('compared', 20000)], {}, 2, 'cell c-changed', '20%'],
    ['a file that appears beats any share', [code('compared', 90000), code('appeared', 100000), code('compared', 0)], {}, 1, 'cell c-appeared', 'new'],
    ['an odd size beats everything; the colour is the largest share', [code('gone', 100000), code('compared', 10), code('compared', 0)], { 1: 'holds 3 of 4 bytes' }, 1, 'cell c-changed c-odd-size', '100%!'],
    ['identical pairs with a first file', [code('first', 0), code('compared', 0)], {}, 1, 'cell c-same', ''],
    ['nothing at all', [code('none', 0), code('none', 0)], {}, 0, 'cell c-none', ''],
  ];
  for (const [what, codes, odd, worst, cls, text] of cases) {
    const b = bucketCell(codes, odd, 0, codes.length - 1);
    assert.equal(b.worst, worst, what);
    assert.equal(b.look.cls, cls, what);
    assert.equal(b.look.text, text, what);
    assert.match(b.title, new RegExp('^pairs 0–' + (codes.length - 1) + ' \\(.*\\); worst pair ' + worst + ': '), what);
  }
});
