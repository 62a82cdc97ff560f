// The Kaitai Struct descriptions that `irprobe-report --describe-formats --ksy`
// writes: every one compiles to JavaScript with the npm build of the Kaitai
// compiler; their structure is the format description's (--describe-formats
// JSON), their size expressions give the shared file sizes table's answers,
// and on simulated captures they read every field and element as the C++
// format tables (irprobe_ksy_decode) and the Python package do.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const yaml = require('js-yaml');
const compiler = require('kaitai-struct-compiler');
const KaitaiStream = require('kaitai-struct/KaitaiStream');

const REPO = path.resolve(__dirname, '..', '..');
const BUILD = path.join(REPO, 'build', 'ci');
const BIN = process.env.IRPROBE_BIN || path.join(BUILD, 'irprobe');
const SIMLIB = process.env.IRPROBE_SIMLIB || path.join(BUILD, 'simlib');
const REPORT = process.env.IRPROBE_REPORT || path.join(BUILD, 'report', 'irprobe-report');
const DECODE = process.env.IRPROBE_KSY_DECODE || path.join(BUILD, 'tests', 'ksy', 'irprobe_ksy_decode');
const PYTHON = process.env.IRPROBE_PYTHON || '/usr/bin/python3';
const SIZES = JSON.parse(fs.readFileSync(path.join(REPO, 'tests', 'cases', 'file_sizes.json'), 'utf8'));

const WORK = fs.mkdtempSync(path.join(os.tmpdir(), 'irprobe-ksy-'));
test.after(() => fs.rmSync(WORK, { recursive: true, force: true }));

// ---- The descriptions, compiled ---------------------------------------------

const FORMATS = JSON.parse(execFileSync(REPORT, ['--describe-formats'], { encoding: 'utf8' }));
const KSY_DIR = path.join(WORK, 'ksy');
execFileSync(REPORT, ['--describe-formats', '--ksy', KSY_DIR]);

// Kaitai's JavaScript names: lower_snake ids in lowerCamelCase.
function camel(id) {
  return id.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

// The generated module's top-level class.
function load(source) {
  const module = { exports: {} };
  new Function('module', 'exports', 'require', source)(module, module.exports, require);
  return Object.values(module.exports)[0];
}

// ext -> { ksy (the parsed YAML), Plain (reads on construction), Debug (reads on _read(), keeps positions) }
const kinds = {};
test.before(async () => {
  for (const kind of FORMATS.files) {
    const ksy = yaml.load(fs.readFileSync(path.join(KSY_DIR, kind.ext + '.ksy'), 'utf8'));
    const [plain] = Object.values(await compiler.compile('javascript', ksy, null, false));
    const [debug] = Object.values(await compiler.compile('javascript', ksy, null, true));
    kinds[kind.ext] = { ksy, Plain: load(plain), Debug: load(debug) };
  }
});

function stream(bytes) {
  return new KaitaiStream(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

// The record fields of a description: [{attr, instance}] in the order written.
function recordAttrs(ksy) {
  return [
    ...(ksy.seq || []).map((attr) => ({ attr, instance: false })),
    ...Object.entries(ksy.instances || {}).map(([id, attr]) => ({ attr: { id, ...attr }, instance: true })),
  ];
}

// A parsed file as {name: value} in the format's names (as irprobe_ksy_decode prints it).
function decoded(ksy, parsed) {
  const out = {};
  for (const { attr } of recordAttrs(ksy)) {
    const value = parsed[camel(attr.id)];
    if (value !== undefined) out[attr['-orig-id'] ?? attr.id] = value;
  }
  return out;
}

// "u4le" -> "u32", "s2le" -> "s16", "u1" -> "u8", "f8le" -> "f64".
function elemOf(kaitaiType) {
  const m = /^([usf])([1248])(le)?$/.exec(kaitaiType);
  assert.ok(m && (m[2] === '1') !== (m[3] === 'le'), 'not a little-endian element type: ' + kaitaiType);
  return m[1] + 8 * Number(m[2]);
}

// ---- The structure follows the description ---------------------------------

test('every kind of the description has a .ksy that compiles, with its element type and documentation', () => {
  const written = fs.readdirSync(KSY_DIR).sort();
  assert.deepEqual(written, FORMATS.files.map((k) => k.ext + '.ksy').sort());
  for (const kind of FORMATS.files) {
    const { ksy } = kinds[kind.ext];
    assert.equal(ksy.meta['file-extension'], kind.ext);
    assert.match(ksy.meta.id, /^[a-z][a-z0-9_]*$/);
    assert.ok(ksy.doc.startsWith(kind.content), kind.ext + ': doc is the content line');
    if (kind.fields) continue;
    assert.deepEqual(ksy.seq.map((a) => [a.id, elemOf(a.type)]), [['values', kind.type]], kind.ext);
    const full = ksy.types && ksy.types.full;
    assert.equal(Boolean(full), kind.size !== 'fixed', kind.ext + ': a full type exactly when the size is not fixed');
    if (full) assert.equal(elemOf(full.seq[0].type), kind.type, kind.ext);
  }
});

test('the record fields are the description\'s: names, offsets, types and counts, as the compiled parser reads them', () => {
  for (const kind of FORMATS.files.filter((k) => k.fields)) {
    const { ksy, Debug } = kinds[kind.ext];
    const parsed = new Debug(stream(Buffer.alloc(kind.bytes)));
    parsed._read();
    const fields = recordAttrs(ksy).map(({ attr, instance }) => {
      const js = camel(attr.id);
      const value = parsed[js];  // an instance is read here
      assert.match(attr.id, /^[a-z][a-z0-9_]*$/, kind.ext + ': a Kaitai id');
      return {
        name: attr['-orig-id'] ?? attr.id,
        offset: parsed._debug[instance ? '_m_' + js : js].start,
        type: elemOf(attr.type),
        count: Array.isArray(value) ? value.length : 1,
      };
    });
    assert.deepEqual(fields, kind.fields, kind.ext);
    assert.equal(parsed._io.pos, kind.bytes, kind.ext + ': the record ends where the file does');
  }
});

test('a fixed-size table reads exactly its bytes', () => {
  for (const kind of FORMATS.files.filter((k) => k.size === 'fixed' && !k.fields)) {
    const parsed = new kinds[kind.ext].Plain(stream(Buffer.alloc(kind.bytes)));
    assert.equal(parsed.values.length, kind.bytes / (Number(kind.type.slice(1)) / 8), kind.ext);
    assert.equal(parsed._io.pos, kind.bytes, kind.ext);
  }
});

// ---- The size expressions give the shared table's sizes ---------------------

// The bytes a full file of that kind has for those parameters, as the .ksy computes it.
function fullBytes(ext, params) {
  const full = new kinds[ext].Debug.Full(stream(Buffer.alloc(0)), null, null, ...params);
  return full.fullBytes;
}

function sizeParams(kind, c) {
  if (kind.size === 'thr' || kind.size === 'gain') return [c.nsegs];
  if (kind.size === 'callback3') return c.cb;
  return c.display;
}

test('the full types\' sizes are the file sizes table\'s', () => {
  for (const c of SIZES.files) {
    const kind = FORMATS.files.find((k) => k.ext === c.ext);
    if (kind.size === 'fixed') continue;  // checked above against the description
    assert.equal(fullBytes(c.ext, sizeParams(kind, c)), c.bytes, c.case);
  }
  for (const row of SIZES.nsegs) {
    assert.equal(fullBytes('thr', [row.nsegs]), row.thr, 'thr, nsegs ' + row.nsegs);
    assert.equal(fullBytes('gain', [row.nsegs]), row.table, 'gain, nsegs ' + row.nsegs);
  }
});

test('the full type reads a whole file of that size and no more', () => {
  const kind = FORMATS.files.find((k) => k.ext === 'rgb');
  const parsed = new kinds.rgb.Plain.Full(stream(Buffer.alloc(161 * 121 * 3 + 5)), null, null, 161, 121);
  assert.equal(kind.type, 'u8');
  assert.equal(parsed.values.length, 161 * 121 * 3);
  assert.equal(parsed._io.pos, 161 * 121 * 3);
});

// ---- Simulated captures, read three ways ------------------------------------

function simulate(dir, scenario, pairs) {
  fs.mkdirSync(dir);
  const out = execFileSync(BIN, [dir, String(pairs), '0'], {
    env: { ...process.env, LD_LIBRARY_PATH: path.join(SIMLIB, 'default'), IRSIM_SCENARIO: scenario },
    maxBuffer: 64 << 20,
  });
  fs.writeFileSync(path.join(dir, 'report.txt'), out);
}

function pairFiles(dir) {
  return fs.readdirSync(dir).filter((n) => n.startsWith('pair_')).sort();
}

function readWithKsy(dir, names) {
  const out = {};
  for (const name of names) {
    const ext = path.extname(name).slice(1);
    out[name] = decoded(kinds[ext].ksy, new kinds[ext].Plain(stream(fs.readFileSync(path.join(dir, name)))));
  }
  return out;
}

function readWithCpp(dir, names) {
  const json = execFileSync(DECODE, names.map((n) => path.join(dir, n)), { maxBuffer: 1 << 30, encoding: 'utf8' });
  return JSON.parse(json);
}

function readWithPython(dir) {
  const r = spawnSync(PYTHON, [path.join(__dirname, 'python_decode.py'), dir], {
    env: { ...process.env, PYTHONPATH: path.join(REPO, 'python') },
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, 'python_decode.py: ' + r.stderr);
  return JSON.parse(r.stdout);
}

function compareCapture(dir) {
  const names = pairFiles(dir);
  const ksy = readWithKsy(dir, names);
  assert.deepEqual(ksy, readWithCpp(dir, names), 'the .ksy parsers against the C++ format tables');
  assert.deepEqual(ksy, readWithPython(dir), 'the .ksy parsers against the Python package');
  return ksy;
}

test('a default capture (320 x 240) reads the same through the .ksy, the C++ tables and the Python package', () => {
  const dir = path.join(WORK, 'default');
  simulate(dir, 'fast', 3);
  const ksy = compareCapture(dir);
  assert.equal(Object.keys(ksy).length, 3 * FORMATS.files.length, 'every kind of file is there');
  // The full types read the files with the capture's values: the header's
  // size, the report's nsegs and cb=.
  const report = fs.readFileSync(path.join(dir, 'report.txt'), 'utf8');
  const nsegs = Number(/nsegs=(\d+) table_bytes/.exec(report)[1]);
  const cb = /cb=(\d+)x(\d+)/.exec(report).slice(1).map(Number);
  const hdr = ksy['pair_000.hdr'];
  for (const kind of FORMATS.files.filter((k) => k.size !== 'fixed')) {
    const params = sizeParams(kind, { nsegs, cb, display: [hdr.width, hdr.height] });
    const bytes = fs.readFileSync(path.join(dir, 'pair_000.' + kind.ext));
    const full = new kinds[kind.ext].Plain.Full(stream(bytes), null, null, ...params);
    assert.equal(full._io.pos, bytes.length, kind.ext + ': the full type reads the whole file');
    assert.deepEqual(full.values, ksy['pair_000.' + kind.ext].values, kind.ext);
  }
});

test('an odd geometry with files that hold only a readable prefix reads the same three ways', () => {
  const dir = path.join(WORK, 'prefix');
  const scenario = path.join(WORK, 'prefix.scenario');
  // A short device record: gain, lut and hist hold a prefix (or nothing).
  fs.writeFileSync(scenario, 'width=162\nheight=122\nfps=100\nnsegs=3\nrecord_bytes=0x42000\nbar=nullinfo\n');
  simulate(dir, scenario, 3);
  // Records cut inside an array and inside a scalar, as a short copy leaves them.
  fs.truncateSync(path.join(dir, 'pair_001.hdr'), 50);
  fs.truncateSync(path.join(dir, 'pair_002.hdr'), 10);
  fs.truncateSync(path.join(dir, 'pair_001.barinfo'), 30);
  const ksy = compareCapture(dir);
  assert.equal(ksy['pair_001.hdr'].colours.length, 2);
  assert.equal(ksy['pair_002.hdr'].height, undefined);
  assert.equal(ksy['pair_001.barinfo'].words.length, 7);
  assert.equal(ksy['pair_001.lut'].values.length, 0);
  assert.ok(ksy['pair_000.gain'].values.length < 3 * 76800 / 2);
});

// ---- The option ------------------------------------------------------------

function report(args) {
  return spawnSync(REPORT, args, { encoding: 'utf8' });
}

test('--ksy rewrites only its own files in an existing directory and refuses what is not one', () => {
  const dir = path.join(WORK, 'out');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'notes.txt'), 'mine');
  fs.writeFileSync(path.join(dir, 'win.ksy'), 'stale');
  let r = report(['--describe-formats', '--ksy', dir]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(fs.readFileSync(path.join(dir, 'notes.txt'), 'utf8'), 'mine');
  assert.equal(fs.readFileSync(path.join(dir, 'win.ksy'), 'utf8'), fs.readFileSync(path.join(KSY_DIR, 'win.ksy'), 'utf8'));

  const file = path.join(WORK, 'a-file');
  fs.writeFileSync(file, '');
  for (const target of [file, path.join(file, 'below')]) {
    r = report(['--describe-formats', '--ksy', target]);
    assert.equal(r.status, 1, target);
    assert.match(r.stderr, /^irprobe-report: .*(not a directory|cannot create)/, target);
  }
  for (const args of [['--describe-formats', '--ksy'], ['--describe-formats', '--ksy', ''],
    ['--describe-formats', '--ksy', dir, 'more'], ['--describe-formats', dir], ['--ksy', dir]]) {
    r = report(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /^usage:/, args.join(' '));
  }
});
