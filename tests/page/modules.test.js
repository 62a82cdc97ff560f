// The page script's other pure modules under node: reading and showing
// values, the manifest index, the colour scales and the plot of a chosen
// element.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const V = require('../../report/output/page/values.js');
const { indexManifest, typeOf, expandRuns } = require('../../report/output/page/data.js');
const C = require('../../report/output/page/colours.js');
const { plotSvg } = require('../../report/output/page/plots.js');

const bytesOf = (...b) => new Uint8Array(b);

test('values: each type read little-endian, shown in decimal, hex and shortest float text', () => {
  const dv = V.view(bytesOf(0xfe, 0xff, 0xff, 0xff, 0, 0, 0x80, 0x3f));
  const cases = [
    ['u8', 0, false, '254'], ['s16', 0, false, '-2'], ['u16', 0, true, 'fffe'], ['u32', 0, false, '4294967294'],
    ['s32', 0, false, '-2'], ['s32', 0, true, 'fffffffe'], ['f32', 4, false, '1'], ['f32', 4, true, '3f800000'],
    ['f64', 0, true, '3f800000fffffffe'], ['u32', 6, false, null], // two bytes before the end: no value
  ];
  for (const [type, off, asHex, text] of cases) assert.equal(V.formatValue(dv, off, type, asHex), text, type + '@' + off);
  assert.equal(V.shortFloat(Math.fround(0.1), 9), '0.1');
  assert.equal(V.shortFloat(0.1, 17), '0.1');
  assert.equal(V.shortFloat(NaN, 17), 'NaN');
  assert.equal(V.formatDiff(-255, 'u8', true), '-0xff');
  assert.equal(V.formatDiff(3, 'u32', false), '+3');
});

test('values: an unsigned buffer looks signed only when its values sit near both ends and not between', () => {
  const near = (n, from, step) => Array.from({ length: n }, (_, i) => from + i * step);
  const cases = [
    ['small offsets of both signs as u16', near(60, 0, 3).concat(near(40, 65535 - 200, 5)), 'u16', true],
    ['the same as s16 already', near(60, 0, 3).concat(near(40, -200, 5)), 's16', false],
    ['a frame over the whole range', near(100, 0, 655), 'u16', false],
    ['only small values', near(100, 0, 1), 'u16', false],
    ['one stray value near the top', near(199, 0, 1).concat([65535]), 'u16', false],
    ['both ends but a frame between', near(30, 0, 1).concat(near(30, 65000, 1), near(40, 30000, 10)), 'u16', false],
    ['offsets as u32', [1, 2, 4294967290, 4294967295], 'u32', true],
    ['floats never', [0, 1e30], 'f32', false],
    ['missing pixels are not counted', [NaN, NaN, 3, 65530], 'u16', true],
  ];
  for (const [what, values, type, want] of cases) assert.equal(V.looksSigned(values, type), want, what);
  assert.equal(V.signedTwin('u16'), 's16');
  assert.equal(V.signedTwin('u8'), null);
});

test('values: a record field label names the elements in a range, or the field an offset falls inside', () => {
  const fields = [{ name: 'hi', offset: 0, type: 'u32', count: 1 }, { name: 'th', offset: 4, type: 'u16', count: 3 }];
  assert.equal(V.fieldLabel(fields, 0, 4), 'hi');
  assert.equal(V.fieldLabel(fields, 4, 4), 'th[0], th[1]');
  assert.equal(V.fieldLabel(fields, 2, 1), 'hi+2');
  assert.equal(V.fieldLabel(null, 0, 4), '');
});

test('values: a sensor buffer shorter or longer than the sensor', () => {
  const short = V.sensorValues(bytesOf(1, 0, 2, 0, 3), 4, 'u16');
  assert.deepEqual(Array.from(short.values), [1, 2, NaN, NaN]);
  assert.deepEqual([short.have, short.missing, short.excess], [2, 2, 0]);
  const long = V.sensorValues(bytesOf(1, 0, 2, 0, 3), 1, 'u16');
  assert.deepEqual([long.have, long.missing, long.excess], [1, 0, 3]);
  assert.equal(V.sensorValues(null, 4, 'u16'), null);
});

test('data: kinds in the order a pair writes them, entries by pair from runs, unknown kinds last', () => {
  const M = {
    pairs: 2, phases: [0, 2],
    formats: { files: [{ ext: 'win', type: 'u32' }, { ext: 'raw', type: 'u16' }] },
    files: {
      zzz: { blob: 'zzz', pair_runs: [[0, 1]], size_runs: [[3, 1]], expected_runs: [[null, 1]], offset: [0] },
      raw: { blob: 'raw', pair_runs: [[1, 1], [5, 1]], size_runs: [[8, 2]], expected_runs: [[8, 2]], offset: [16, 0],
             issues: { 1: 'odd' } },
      win: { blob: 'win', pair_runs: [], size_runs: [], expected_runs: [], offset: [] },
    },
  };
  const ix = indexManifest(M);
  assert.deepEqual(ix.EXTS, ['win', 'raw', 'zzz']);
  assert.deepEqual(ix.ENTRY.raw, [null, { pair: 1, offset: 16, size: 8, expected: 8, issue: 'odd' }]);  // pair 5 is beyond the run
  assert.deepEqual(ix.ENTRY.zzz[0], { pair: 0, offset: 0, size: 3, expected: null, issue: null });
  assert.deepEqual(ix.PROBLEMS, []);
  assert.equal(typeOf(ix.FORMATS, 'raw'), 'u16');
  assert.equal(typeOf(ix.FORMATS, 'zzz'), 'u8');
  assert.deepEqual(indexManifest({}).EXTS, []);
});

test('data: runs expand to their values; runs that do not read give null', () => {
  const cases = [
    ['pairs in two runs', [[0, 3], [7, 2]], 1, 10, [0, 1, 2, 7, 8]],
    ['equal sizes', [[38400, 3]], 0, 10, [38400, 38400, 38400]],
    ['unknown sizes', [[null, 2], [5, 1]], 0, 10, [null, null, 5]],
    ['nothing', [], 1, 10, []],
    ['more values than the limit', [[0, 11]], 1, 10, null],
    ['a run cut short', [[0]], 1, 10, null],
    ['a negative count', [[0, -1]], 1, 10, null],
    ['a text for a value', [['0', 1]], 1, 10, null],
    ['not a list', 'x', 1, 10, null],
  ];
  for (const [what, runs, step, limit, want] of cases) assert.deepEqual(expandRuns(runs, step, limit), want, what);
});

test('data: a manifest cut short or damaged gives problems and entries that say so, never other bytes', () => {
  const kinds = {
    // sizes for only two of three files, offsets for one
    raw: { blob: 'raw', pair_runs: [[0, 3]], size_runs: [[8, 2]], expected_runs: [[8, 3]], offset: [0] },
    // a list that does not read at all
    win: { blob: 'win', pair_runs: 'x' },
    hdr: null,
  };
  const ix = indexManifest({ pairs: 3, files: kinds });
  assert.equal(ix.ENTRY.raw[0].problem, undefined);
  assert.match(ix.ENTRY.raw[1].problem, /pair_001\.raw: the page does not say where or how large/);
  assert.match(ix.ENTRY.raw[2].problem, /pair_002\.raw/);
  assert.deepEqual(ix.ENTRY.win, [null, null, null]);
  assert.equal(ix.PROBLEMS.length, 3);
  assert.match(ix.PROBLEMS.join('\n'), /raw: the page lists 3 files but the sizes or places of only 1/);
  assert.match(ix.PROBLEMS.join('\n'), /win: the page's list of its files does not read/);
  // A linked page needs no offsets.
  const linked = indexManifest({ pairs: 1, linked: true, files: { raw: { pair_runs: [[0, 1]], size_runs: [[8, 1]], expected_runs: [[8, 1]] } } });
  assert.deepEqual([linked.ENTRY.raw[0], linked.PROBLEMS], [{ pair: 0, size: 8, expected: 8, issue: null }, []]);
});

test('colours: the scale runs dark to bright; values outside a range clamp; differences diverge from white', () => {
  assert.deepEqual(Array.from(C.SCALE.slice(0, 3)), [0, 0, 40]);
  assert.deepEqual(Array.from(C.SCALE.slice(765)), [255, 250, 200]);
  const px = new Uint8Array(3);
  C.falseColour(10, 20)(99, px, 0);
  assert.deepEqual(Array.from(px), [255, 250, 200]);
  C.falseColour(5, 5)(5, px, 0);  // an empty range: the bottom of the scale
  assert.deepEqual(Array.from(px), [0, 0, 40]);
  const d = C.diverging(10);
  d(0, px, 0); assert.deepEqual(Array.from(px), [255, 255, 255]);
  d(10, px, 0); assert.deepEqual(Array.from(px), [255, 0, 0]);
  d(-20, px, 0); assert.deepEqual(Array.from(px), [0, 0, 255]);
  assert.deepEqual(C.rangeOfValues([NaN, 3, -1, NaN]), [-1, 3]);
  assert.deepEqual(C.rangeOfValues([NaN]), [0, 0]);
  const diff = C.diffOf({ values: [5, NaN, 1] }, { values: [1, 2, 4] });
  assert.equal(diff.max, 4);
  assert.equal(C.diffOf(null, { values: [] }), null);
});

test('plots: the line breaks where a pair has no value; FFC switches inside the run are marked', () => {
  const svg = plotSvg('t <x>', [1, 2, null, 4, NaN, 6], { pairs: 6, ffcOn: 2, ffcOff: 9 });
  assert.equal((svg.match(/<polyline/g) || []).length, 3);
  assert.equal((svg.match(/<circle/g) || []).length, 4);
  assert.match(svg, /class="ffc-on" data-pair="2"/);
  assert.doesNotMatch(svg, /ffc-off/);
  assert.match(svg, /t &lt;x&gt;/);
  assert.match(plotSvg('one', [7], { pairs: 1, ffcOn: 0, ffcOff: null }), /<line class="ffc-on" data-pair="0"/);
});
