// Pairs grouped to fit (report/output/page/buckets.js): runs of pairs with
// the FFC switches starting one, their lowest and highest values, and the
// ranges and pair numbers a user types.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const B = require('../../report/output/page/buckets.js');

test('bucket ranges: one per pair while they fit, else at most the budget, each switch pair starting one', () => {
  const cases = [
    ['fits: a column per pair', 0, 4, 8, [2], [[0, 0], [1, 1], [2, 2], [3, 3], [4, 4]]],
    ['even runs', 0, 11, 4, [], [[0, 2], [3, 5], [6, 8], [9, 11]]],
    ['a switch starts a run', 0, 11, 4, [5], [[0, 3], [4, 4], [5, 8], [9, 11]]],
    ['switches at the range start and outside it start nothing', 10, 19, 3, [10, 25, null], [[10, 13], [14, 17], [18, 19]]],
    ['two switches, 1000 pairs into 96', 0, 999, 96, [333, 666], null],
    ['an empty range', 5, 4, 10, [], []],
  ];
  for (const [what, from, to, cols, sw, want] of cases) {
    const r = B.bucketRanges(from, to, cols, sw);
    if (want) assert.deepEqual(r, want, what);
    assert.ok(r.length <= cols, what + ': ' + r.length + ' columns');
    // Consecutive, covering from..to exactly, every switch inside the range starting a run.
    r.forEach(([a, b], i) => assert.equal(a, i ? r[i - 1][1] + 1 : from, what));
    if (r.length) assert.equal(r[r.length - 1][1], to, what);
    for (const s of sw) if (s > from && s <= to) assert.ok(r.some(([a]) => a === s), what + ': switch ' + s);
  }
});

test('min and max per run skip missing values and name their pairs', () => {
  const values = [3, null, 7, NaN, -1, undefined, 5];
  assert.deepEqual(B.minMax(values, [[0, 2], [3, 3], [4, 6]]),
    [{ lo: 3, hi: 7, loPair: 0, hiPair: 2 }, null, { lo: -1, hi: 5, loPair: 4, hiPair: 6 }]);
});

test('typed ranges: blanks, reversed, outside the run, not numbers', () => {
  const cases = [
    ['both given', '10', '20', 100, { from: 10, to: 20, note: '' }],
    ['blank ends are the run\'s own', '', ' ', 100, { from: 0, to: 99, note: '' }],
    ['reversed', '20', '10', 100, { from: 10, to: 20, note: 'turned round' }],
    ['past the end', '90', '150', 100, { from: 90, to: 99, note: 'cut to the run (0–99)' }],
    ['below zero', '-5', '3', 100, { from: 0, to: 3, note: 'cut to the run (0–99)' }],
    ['one pair', '7', '7', 100, { from: 7, to: 7, note: '' }],
    ['wholly outside', '120', '150', 100, { error: 'Pairs 120–150 are outside the run (0–99).' }],
    ['not a number', '1e3', '5', 100, { error: 'A pair range is two whole numbers from 0 to 99.' }],
    ['a fraction', '2.5', '', 100, { error: 'A pair range is two whole numbers from 0 to 99.' }],
    ['no pairs', '', '', 0, { error: 'The run has no pairs.' }],
  ];
  for (const [what, from, to, pairs, want] of cases) assert.deepEqual(B.clampRange(from, to, pairs), want, what);
});

test('a pair by number: 0..N-1 or a message saying so', () => {
  assert.deepEqual(B.pairNumber(' 999 ', 1000), { pair: 999 });
  assert.deepEqual(B.pairNumber('0', 1000), { pair: 0 });
  for (const bad of ['1000', '-1', '', 'x', '3.0', '0x10'])
    assert.deepEqual(B.pairNumber(bad, 1000), { error: 'No pair "' + bad.trim() + '": choose a whole number from 0 to 999.' }, bad);
});
