// A long run's plot over a range of pairs (report/output/page/plots.js):
// aggregated to its pixel columns with each column's lowest and highest
// value, the FFC switches at their pairs, and a click's pair.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { rangePlotSvg, pairAtX } = require('../../report/output/page/plots.js');

const attr = (svg, name) => svg.match(new RegExp(' ' + name + '="([^"]*)"'))[1];
// 1000 pairs: 10 * (p % 10), with pair 500 missing; FFC at 333 and 666. Plot width 300: 224 pixel columns.
const values = Array.from({ length: 1000 }, (_, p) => (p === 500 ? null : 10 * (p % 10)));
const spec = { id: 'plot-x', title: 'x', width: 300, height: 150, series: [{ name: 'x', values }] };
const run = { ffcOn: 333, ffcOff: 666 };

test('the whole run: at most a column per pixel, each switch starting one, bars from lowest to highest', () => {
  const svg = rangePlotSvg(spec, run, 0, 999);
  const starts = attr(svg, 'data-starts').split(',').map(Number);
  assert.ok(starts.length <= 224 && starts.length > 150, starts.length + ' columns');
  assert.ok(starts.includes(333) && starts.includes(666));
  assert.match(svg, /<line class="ffc-on" data-pair="333"/);
  assert.match(svg, /<line class="ffc-off" data-pair="666"/);
  assert.match(svg, /<path class="band"/);
  assert.doesNotMatch(svg, /<circle/);
  // The value axis spans every column's lows and highs: 0 to 90.
  assert.deepEqual([...svg.matchAll(/text-anchor="end">([^<]*)</g)].map((m) => m[1]), ['0', '45', '90']);
  assert.equal(pairAtX(starts, 300, 64), 0);
  assert.equal(pairAtX(starts, 300, 64 + 224), starts[starts.length - 1]);
});

test('a range that fits: a point per pair, the missing pair a gap, the switch just left of its pair', () => {
  const svg = rangePlotSvg(spec, run, 495, 505);
  assert.equal(attr(svg, 'data-starts'), '495,496,497,498,499,500,501,502,503,504,505');
  assert.deepEqual([...svg.matchAll(/data-pair="(\d+)"/g)].map((m) => Number(m[1])), [495, 496, 497, 498, 499, 501, 502, 503, 504, 505]);
  assert.equal((svg.match(/<polyline/g) || []).length, 2, 'broken at pair 500');
  assert.doesNotMatch(svg, /ffc-o/, 'no switch in 495-505');
  const on = rangePlotSvg(spec, run, 330, 340);
  const x = (p) => 64 + (224 * (p - 330)) / 10;
  assert.equal(Number(attr(on, 'x1')), Number(((x(332) + x(333)) / 2).toFixed(1)));
  const rel = rangePlotSvg({ ...spec, id: 'relation-3' }, run, 330, 340);
  assert.match(rel, /<line class="relation-ffc-on" data-pair="333"/);
});
