"""A capture directory as NumPy arrays: geometry, pairs, FFC phases, files and stacks.

`open_capture` checks the whole capture before handing anything out, and
never drops or misreads a file silently: every doubt is a note in
`cap.notes` and a `warnings.warn`. A missing, truncated, oversized or
unreadable file is noted and the rest of its pair kept (a truncated file
reads with its missing part masked; a file too long for its kind, or not a
regular file, is not read). Which pairs belong to the run comes from the
report, else from the files present; file times are only a hint, never a
reason to leave a file out. Without a report the geometry is what most
pairs' headers give. A pair whose files disagree with the report gets a
note, and only a report most of whose pairs disagree (or whose geometry
does) is refused, as irprobe-report does.
Files are only ever opened read-only; memory maps are read-only.
"""
import os
import re
import stat
import warnings
from collections import namedtuple
from dataclasses import dataclass, field
from typing import Dict, Optional, Tuple

import numpy as np

from . import formats
from . import relations as _relations
from .errors import CaptureError
from .masks import masked_records
from .report import load_report

_PAIR_FILE = re.compile(r"pair_([0-9]{3,9})\.([a-z0-9]+)\Z")
# File times are only ever a hint (a copy or a touch changes them): a file
# this much older than most files of its pair, or a pair this much older than
# the pair before it, is noted as perhaps an earlier run's, and kept.
_STALE_GAP_NS = 5 * 10**9
# Without a report, a pair index beyond this many slots per pair found (plus
# the slack) lies past a gap no run leaves: from there on an earlier run's.
_SLOTS_PER_PRESENT_PAIR = 2
_GAP_SLACK = 16


StackPlan = namedtuple("StackPlan", "dtype shape row_bytes parts")


def plan_mask(plan):
    """Boolean mask of a stack plan (True: not in the files), or None when nothing is masked."""
    if all(take == plan.row_bytes for _, take in plan.parts):
        return None
    if len(plan.shape) == 1:  # word records: a row is masked when any of its bytes is missing
        return np.array([take < plan.row_bytes for _, take in plan.parts], dtype=bool)
    mask = np.zeros(plan.shape, dtype=bool)
    for i, (_, take) in enumerate(plan.parts):
        mask[i].reshape(-1)[take // plan.dtype.itemsize:] = True
    return mask


@dataclass(frozen=True)
class FileInfo:
    """A pair file as found when the capture was opened."""
    path: str
    size: int      # bytes on disk when the capture was opened
    full: object   # the size with every source byte readable; None when it cannot be told


def rgb_order(image):
    """The SDK's 24-bit images (rgb, cbrgb) store each pixel blue first (B, G, R);
    this returns a view of the same image in R, G, B order, e.g. for matplotlib."""
    return np.asarray(image)[..., ::-1]


def _read_exact(f, info, view):
    got = f.readinto(view)
    while got < len(view):
        more = f.readinto(view[got:])
        if not more:
            raise CaptureError("%s: changed since the capture was opened (now shorter)" % info.path)
        got += more


def _open(info):
    try:
        f = open(info.path, "rb", buffering=0)  # reads go straight into the caller's array
        size = os.fstat(f.fileno()).st_size
    except OSError as e:
        raise CaptureError("%s: cannot be read (%s)" % (info.path, e.strerror or e)) from None
    if size != info.size:
        f.close()
        raise CaptureError("%s: changed since the capture was opened (%d bytes, now %d)" % (info.path, info.size, size))
    return f


def _masked_prefix(data, n, shape):
    """A full-shape masked array whose first n elements are data, the rest masked."""
    out = np.zeros(int(np.prod(shape)), dtype=data.dtype)
    out[:n] = data[:n]
    mask = np.arange(out.size) >= n
    return np.ma.array(out.reshape(shape), mask=mask.reshape(shape))


class Record(np.record):
    """A word record that prints with its field names: `win(hi=9123, lo=8011, ...)`."""
    def __repr__(self):
        return "(%s)" % ", ".join("%s=%s" % (n, self[n].tolist() if hasattr(self[n], "tolist") else self[n])
                                  for n in self.dtype.names)

    __str__ = __repr__


def _record(kind, raw):
    dtype = formats.record_dtype(kind)
    if len(raw) == dtype.itemsize:
        return np.frombuffer(raw, dtype=np.dtype((Record, dtype)))[0]
    buf = np.zeros(1, dtype=dtype)
    buf.view(np.uint8)[:len(raw)] = np.frombuffer(raw, dtype=np.uint8)
    mask = np.zeros(1, dtype=np.ma.make_mask_descr(dtype))
    for f in kind.fields:
        size = np.dtype(formats.DTYPES[f.type]).itemsize
        ends = f.offset + size * np.arange(1, f.count + 1)
        mask[f.name] = (ends > len(raw)) if f.count > 1 else ends[0] > len(raw)
    return np.ma.array(buf, mask=mask)[0]


@dataclass(frozen=True)
class Pair:
    """One pair of the run: `pair.raw`, `pair.win`, ... or `pair.get("raw")`; None when the pair has no such file."""
    index: int
    phase: int          # 0 before FFC-on, 1 from FFC-on, 2 from FFC-off
    geometry: formats.Geometry
    files: dict = field(repr=False)     # ext -> FileInfo, only files of this run
    cb_shape: tuple = (0, 0, 3)         # shape of the cbrgb image
    info: object = field(default=None, repr=False)    # the report's [n] line (structured record) or None
    points: object = field(default=None, repr=False)  # the report's twelve sample points or None

    def shape(self, ext):
        """The array shape of a full file of that kind (None for flat tables and records)."""
        kind = formats.KINDS[ext]
        g = self.geometry
        return {"display": (g.disp_h, g.disp_w), "display3": (g.disp_h, g.disp_w, 3),
                "sensor": (g.sens_h, g.sens_w), "callback3": self.cb_shape}.get(kind.shape)

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(self.files))

    def get(self, ext: str) -> Optional[np.ndarray]:
        """The pair's file of that kind as an array or record, None when the pair has none."""
        kind = formats.KINDS.get(ext)
        if kind is None:
            raise CaptureError("%r is not a file kind of a pair (known: %s)" % (ext, ", ".join(formats.KINDS)))
        info = self.files.get(ext)
        if info is None:
            return None
        with _open(info) as f:
            try:
                if kind.shape == "record":
                    return _record(kind, f.read())
                dtype = formats.elem_dtype(kind)
                data = np.fromfile(f, dtype=dtype, count=info.size // dtype.itemsize)
            except OSError as e:
                raise CaptureError("%s: cannot be read (%s)" % (info.path, e.strerror or e)) from None
        shape = self.shape(ext)
        if shape is None:
            return data  # a flat table holds the whole elements that were readable
        if info.size == info.full:
            return data.reshape(shape)
        return _masked_prefix(data, len(data), shape)  # only the readable prefix was copied

    def __getattr__(self, name):
        if name in formats.KINDS:
            return self.get(name)
        raise AttributeError(name)


@dataclass(frozen=True)
class Capture:
    """A whole run: `cap[i]` is pair i; `stack`, `records` and `report` span the pairs."""
    path: str
    geometry: formats.Geometry
    geometry_from: str
    pairs: tuple = field(repr=False)
    ffc_on: object       # pair index or None
    ffc_off: object
    ffc_assumed: bool    # no report: FFC pairs taken as N // 3 and 2N // 3
    report: object = field(repr=False)  # report.Report or None
    notes: tuple = field(default_factory=tuple)
    relations_path: object = field(default=None, repr=False)  # x.relations.json named at opening, or None
    _cache: dict = field(default_factory=dict, repr=False, compare=False)

    def __repr__(self):
        return "<irprobe capture %s: %d pairs, %dx%d%s%s>" % (
            self.path, len(self.pairs), self.geometry.disp_w, self.geometry.disp_h,
            "" if self.report is not None else ", no report", ", %d notes" % len(self.notes) if self.notes else "")

    @property
    def findings(self) -> "_relations.Findings":
        """The relation finder's findings: the x.relations.json named at opening, else the one in the
        capture folder, else made by running irprobe-report ($IRPROBE_REPORT or on PATH) into a
        temporary folder. CaptureError saying so when none of them can be had."""
        if "findings" not in self._cache:
            path = self.relations_path or _relations.beside(self.path)
            self._cache["findings"] = (_relations.load_findings(path) if path else
                                       _relations.run_finder(self.path, self.report.path if self.report else None))
        return self._cache["findings"]

    @property
    def relations(self) -> Tuple["_relations.Relation", ...]:
        """The relations the finder reports (`in_part=True` for those that hold in part)."""
        return self.findings.relations

    @property
    def integrity(self) -> Dict[int, "_relations.PairIntegrity"]:
        """Per pair, the file kinds that come from another frame than its raw and the evidence
        (every pair of the run, `.whole` True where the finder lists nothing)."""
        listed = self.findings.integrity
        return {p.index: listed.get(p.index, _relations.PairIntegrity(p.index)) for p in self.pairs}

    def whole(self, index: int, ext: str) -> bool:
        """False when the integrity list says pair `index` holds `ext` from another frame."""
        return ext not in self.integrity[index].mixed

    def table(self, integrity: Optional[Dict] = None) -> np.ndarray:
        """One row per pair as a structured array: index, phase, whole, mixed (the kinds from another
        frame, comma-separated), frames and fcnt (the report's [n] line, -1 without one), the `win` and
        `cnt` fields (as win_hi, cnt_e0, ...; 0 where the pair lacks the file) and raw_mean (NaN
        without raw). `integrity` defaults to `cap.integrity`; when that cannot be had every pair is
        taken as whole, with a warning."""
        if integrity is None:
            try:
                integrity = self.integrity
            except CaptureError as e:
                warnings.warn("every pair taken as whole: %s" % e, stacklevel=2)
                integrity = {}
        win, cnt = formats.KINDS["win"].fields, formats.KINDS["cnt"].fields
        dtype = np.dtype([("index", "<i4"), ("phase", "i1"), ("whole", "?"), ("mixed", "U128"),
                          ("frames", "<i8"), ("fcnt", "<i8")] + [("win_" + f.name, "<u4") for f in win]
                         + [("cnt_" + f.name, "<u4") for f in cnt] + [("raw_mean", "<f8")])
        out = np.zeros(len(self.pairs), dtype=dtype)
        for row, p in zip(out, self.pairs):
            entry = integrity.get(p.index)
            mixed = tuple(entry.mixed) if entry is not None else ()
            row["index"], row["phase"], row["whole"], row["mixed"] = p.index, p.phase, not mixed, ",".join(mixed)
            row["frames"], row["fcnt"] = (int(p.info["frames"]), int(p.info["fcnt"])) if p.info is not None else (-1, -1)
            for prefix, fields in (("win", win), ("cnt", cnt)):
                rec = p.get(prefix)
                for f in fields if rec is not None else ():
                    v = rec[f.name]
                    row[prefix + "_" + f.name] = 0 if v is np.ma.masked else int(v)
            raw = p.raw
            row["raw_mean"] = float(raw.mean()) if raw is not None and raw.size else np.nan
        return out

    @property
    def pair_count(self):
        return len(self.pairs)

    @property
    def phases(self):
        return np.array([p.phase for p in self.pairs], dtype=np.int8)

    def __len__(self):
        return len(self.pairs)

    def __getitem__(self, i):
        return self.pairs[i]

    def __iter__(self):
        return iter(self.pairs)

    def refuse_to_overwrite(self, target):
        """Raises CaptureError when writing `target` would overwrite a file of this capture."""
        real = os.path.realpath(os.fspath(target))
        folder, name = os.path.split(real)
        ours = folder == os.path.realpath(self.path) and any(
            os.path.basename(i.path) == name for p in self.pairs for i in p.files.values())
        if ours or (self.report is not None and real == os.path.realpath(self.report.path)):
            raise CaptureError("%s: is a file of the capture; reading never overwrites it" % target)

    def stack_plan(self, ext):
        """How a stack of one file kind is assembled: its dtype, its (N, ...) shape and, per
        pair, the file (or None) and how many of its bytes fill the pair's row; the rest of
        the row is masked. Word records stack as one structured element per pair."""
        kind = formats.KINDS.get(ext)
        if kind is None:
            raise CaptureError("%r is not a file kind of a pair (known: %s)" % (ext, ", ".join(formats.KINDS)))
        if kind.shape == "record":
            dtype, shape = formats.record_dtype(kind), (len(self.pairs),)
        else:
            dtype = formats.elem_dtype(kind)

            def pair_shape(p):
                if kind.shape != "flat":
                    return p.shape(ext)
                info = p.files[ext]
                return ((info.full if info.full is not None else info.size) // dtype.itemsize,)

            shapes = {pair_shape(p) for p in self.pairs if ext in p.files}
            shapes.discard((0, 0, 3))  # an empty callback image counts as missing
            if len(shapes) > 1:
                raise CaptureError("%s: the pairs' %s files differ in shape (%s): read them pair by pair"
                                   % (self.path, ext, sorted(map(str, shapes))))
            if not shapes and kind.shape in ("display", "display3", "sensor") and self.pairs:
                shapes = {self.pairs[0].shape(ext)}
            shape = (len(self.pairs),) + (shapes.pop() if shapes else (0,))
        row = dtype.itemsize * int(np.prod(shape[1:], dtype=np.int64))
        parts = []
        for p in self.pairs:
            info = p.files.get(ext)
            take = min(info.size, row) // dtype.itemsize * dtype.itemsize if info else 0
            parts.append((info, take))
        return StackPlan(dtype, shape, row, tuple(parts))

    def stack(self, ext, mmap=None):
        """(N, ...) array of one file kind over the pairs. With `mmap` a path, the stack is
        built in that .npy file pair by pair and returned memory-mapped read-only, so a long
        capture need not fit in memory. Pairs without the file, and bytes beyond a file's
        readable prefix, are masked (a numpy.ma array is returned only then)."""
        if formats.KINDS.get(ext) is not None and formats.KINDS[ext].shape == "record":
            if mmap is not None:
                raise CaptureError("%s is a word record of %d bytes a pair: records(%r) holds them in memory"
                                   % (ext, formats.KINDS[ext].bytes, ext))
            return self.records(ext)
        plan = self.stack_plan(ext)
        if mmap is not None:
            self.refuse_to_overwrite(mmap)
            out = np.lib.format.open_memmap(os.fspath(mmap), mode="w+", dtype=plan.dtype, shape=plan.shape)
        else:
            out = np.empty(plan.shape, dtype=plan.dtype)
        for i, (info, take) in enumerate(plan.parts):
            if take:
                with _open(info) as f:
                    _read_exact(f, info, out[i].reshape(-1).view(np.uint8)[:take])
            if take < plan.row_bytes:
                out[i].reshape(-1)[take // plan.dtype.itemsize:] = 0
        mask = plan_mask(plan)
        if mmap is not None:
            out.flush()
            del out
            out = np.load(os.fspath(mmap), mmap_mode="r")
        return out if mask is None else np.ma.array(out, mask=mask)

    def records(self, ext):
        """Structured array of a word record with one row per pair (masked where a pair lacks it)."""
        kind = formats.KINDS.get(ext)
        if kind is None or kind.shape != "record":
            raise CaptureError("%r is not a word record (records: %s)"
                               % (ext, ", ".join(k.ext for k in formats.FILES if k.shape == "record")))
        dtype = formats.record_dtype(kind)
        out = np.zeros(len(self.pairs), dtype=dtype)
        mask = np.zeros(len(self.pairs), dtype=np.ma.make_mask_descr(dtype))
        masked = False
        for i, p in enumerate(self.pairs):
            rec = p.get(ext)
            if rec is None:
                mask[i] = tuple(True if f.count == 1 else [True] * f.count for f in kind.fields)
                masked = True
            elif isinstance(rec, np.ma.core.mvoid):
                out[i] = rec.data
                mask[i] = rec.mask
                masked = True
            else:
                out[i] = rec
        return masked_records(out, mask) if masked else out


# ---- opening ---------------------------------------------------------------

def _scan_dir(path):
    """{index: {ext: DirEntry}} of the pair files in the directory (other names are ignored)."""
    found = {}
    with os.scandir(path) as it:
        for e in it:
            m = _PAIR_FILE.match(e.name)
            if not m or m.group(2) not in formats.KINDS:
                continue
            digits = m.group(1)
            if len(digits) > 3 and digits[0] == "0":
                continue  # "%03d" never writes this
            found.setdefault(int(digits), {})[m.group(2)] = e
    return found


def _run_count(found):
    """Without a report: the pairs of this run, from 0 up to a gap no run leaves; (count, note or None)."""
    indices = sorted(found)
    for k, index in enumerate(indices):
        if index >= _SLOTS_PER_PRESENT_PAIR * (k + 1) + _GAP_SLACK:
            gap = index - (indices[k - 1] + 1 if k else 0)
            return index, "lie past a gap of %d missing pairs" % gap
    return indices[-1] + 1, None


def _mtime(e):
    """A file's modification time, None when it cannot be had (a dangling link: noted when it is read)."""
    try:
        return e.stat().st_mtime_ns
    except OSError:
        return None


def _time_notes(path, found, count):
    """Notes for files whose times say they may be an earlier run's; the files are kept all the same.
    One file written or touched later moves nothing."""
    notes = []
    times_of = {i: {ext: t for ext, t in ((ext, _mtime(e)) for ext, e in found.get(i, {}).items()) if t is not None}
                for i in range(count)}
    # a pair's typical time is its median file's: one touched file moves it not at all
    typical_of = [sorted(times_of[i].values())[len(times_of[i]) // 2] if times_of[i] else None for i in range(count)]
    for i in range(1, count):
        now, before = typical_of[i], typical_of[i - 1]
        if now is not None and before is not None and now + _STALE_GAP_NS < before:
            notes.append("%s: the files of %s on are older than those of the pair before (an earlier run's?): "
                         "kept" % (path, formats.PAIR_NAME % i))
            break
    for i in range(count):
        for ext, e in sorted(found.get(i, {}).items()):
            if ext in times_of[i] and times_of[i][ext] + _STALE_GAP_NS < typical_of[i]:
                notes.append("%s: older than most files of its pair (an earlier run's?): kept" % e.path)
    return notes


def _name(i, ext):
    return (formats.PAIR_NAME % i) + "." + ext


def _report_conditions(rep):
    """Per pair, per conditional file, whether the report says the pair wrote it (absent: cannot tell)."""
    def column(line, name):
        arr = rep.lines[line]
        return [None if m else v for v, m in zip(arr.data[name].tolist(), arr.mask[name].tolist())]

    nsegs, refp = column("nsegs_table", "nsegs"), column("modes", "refp")
    slots = [column("ptrs", "slot%d" % s) for s in range(8)]
    stream, bar_rc, bar_data = column("stream", "2d78"), column("bar", "rc"), column("bar", "data")
    out = []
    for i, rc_temp in enumerate(rep.pairs["rc_temp"].tolist()):
        cond = {"t32": bool(rc_temp), "stream": stream[i] is not None,
                "bar": bool(bar_rc[i] and bar_data[i]), "barinfo": bool(bar_rc[i] and bar_data[i])}
        if nsegs[i] is not None:
            cond["gain"] = formats.gain_written(nsegs[i])
        if refp[i] is not None:
            cond["ref"] = bool(refp[i])
        for s in range(8):
            if slots[s][i] is not None:
                cond["b%02d" % s] = bool(slots[s][i])
        out.append(cond)
    return out


def _check_against_report(pair):
    """What disagrees between the report's lines of a pair and its files, or None."""
    rep_cnt, rep_win, pts = pair["cnt"], pair["window"], pair["points"]
    p = pair["pair"]
    cnt, win = p.cnt, p.win
    if isinstance(cnt, np.ma.core.mvoid) or isinstance(win, np.ma.core.mvoid):
        return None  # a truncated record is noted already and cannot be compared
    if rep_cnt is not None and cnt is not None and tuple(cnt.tolist()) != tuple(rep_cnt.tolist()):
        return "%s holds %s, the report's cnt line %s" % (_name(p.index, "cnt"), cnt, rep_cnt)
    if rep_win is not None and win is not None:
        line = tuple(v for n, v in zip(rep_win.dtype.names, rep_win.tolist()) if n != "span")
        if tuple(win.tolist()) != line:
            return "%s holds %s, the report's window line %s" % (_name(p.index, "win"), win, line)
    if pts is not None and p.raw is not None and p.gray is not None:
        # the tool's rule: a point reads index row * width + column of its buffer, 0 beyond the buffer
        g = p.geometry
        raw, gray = p.raw.reshape(-1), p.gray.reshape(-1)
        unread = np.ma.getmaskarray(raw)  # a truncated raw: its missing part is not compared
        for pt in pts.tolist():
            x, y, rx, ry, want_raw, want_gray = pt[:6]
            ri, gi = ry * g.sens_w + rx, y * g.disp_w + x
            got_raw = int(np.ma.getdata(raw)[ri]) if ri < raw.size else 0
            got_gray = int(gray[gi]) if gi < gray.size else 0
            if got_raw != want_raw and not (ri < raw.size and unread[ri]):
                return "%s holds %d at (%d, %d), the report %d" % (_name(p.index, "raw"), got_raw, rx, ry, want_raw)
            if got_gray != want_gray:
                return "%s holds %d at (%d, %d), the report %d" % (_name(p.index, "gray"), got_gray, x, y, want_gray)
    return None


def _compare_with_report(rep, pairs, hint):
    """The report's values against the files, as irprobe-report does: a note per pair that
    disagrees; CaptureError when most of the pairs that could be checked disagree (another run's report)."""
    lines, checked, disagree = rep.lines, 0, []
    for i, p in enumerate(pairs):
        pair = {"pair": p,
                "cnt": None if lines["cnt"].mask["e0"][i] else lines["cnt"].data[i],
                "window": None if lines["window"].mask["hi"][i] else lines["window"].data[i],
                "points": p.points}
        checked += any(pair[k] is not None for k in ("cnt", "window", "points"))
        why = _check_against_report(pair)
        if why:
            disagree.append((p.index, why))
    if checked and 2 * len(disagree) > checked:
        raise CaptureError("%s: %s: a report from another run (read the files alone with %s)"
                           % (rep.path, disagree[0][1], hint))
    notes = ["%s: the report disagrees with %s's files (%s): overwritten by another run?"
             % (rep.path, formats.PAIR_NAME % i, why) for i, why in disagree]
    return notes


def open_capture(path, report=None, relations=None, *, _no_report_hint="report=False") -> Capture:
    """Opens a capture directory.

    report: the run's saved standard output; None takes PATH/report.txt when it exists,
    False reads the files alone. relations: an x.relations.json for `cap.relations` and
    `cap.integrity` (None: looked for when first asked). Raises CaptureError on any input
    it cannot trust; every doubt about a single file is a note (`cap.notes`) and a warning."""
    path = os.fspath(path)
    if not os.path.exists(path):
        raise CaptureError("%s: no such directory" % path)
    if not os.path.isdir(path):
        raise CaptureError("%s: not a directory" % path)
    if report is None:
        default = os.path.join(path, "report.txt")
        if os.path.lexists(default) and not os.path.isfile(default):
            raise CaptureError("%s: not a regular file: name the report with %s or read the files alone with %s"
                               % (default, "--report" if _no_report_hint.startswith("-") else "report=PATH",
                                  _no_report_hint))
        report = default if os.path.isfile(default) else False
    elif report is not False and os.path.isdir(report):
        raise CaptureError("%s: a directory, not a saved report" % report)
    rep = load_report(report) if report is not False else None
    try:
        found = _scan_dir(path)
    except OSError as e:
        raise CaptureError("%s: cannot list the directory (%s)" % (path, e.strerror or e)) from None
    if not found:
        raise CaptureError("%s: holds no pair_NNN files" % path)
    notes = list(rep.notes) if rep else []

    if rep is not None:
        count = len(rep.pairs)
        if count == 0:
            raise CaptureError("%s: the report printed no pairs, but %s holds pair files: a report from another run"
                               % (rep.path, path))
        beyond_why = "beyond the report's pairs"
    else:
        count, beyond_why = _run_count(found)
    beyond = sorted(i for i in found if i >= count)
    if beyond:
        notes.append("%s: files of %d pair(s) from %s on %s: left from an earlier run, ignored"
                     % (path, len(beyond), formats.PAIR_NAME % beyond[0],
                        "are " + beyond_why if rep else beyond_why))
    notes += _time_notes(path, found, count)

    if rep is not None:
        geo, geo_from = rep.geometry, "%s: capturing line" % rep.path
        gray = found.get(0, {}).get("gray")
        try:
            gray_size = os.stat(gray.path).st_size if gray is not None and gray.is_file() else None
        except OSError:
            gray_size = None  # noted when the pair's files are checked
        if gray_size is not None and gray_size != geo.disp_w * geo.disp_h:
            raise CaptureError("%s holds %d bytes, but the report %s says disp %dx%d: a report from another run"
                               % (gray.path, gray_size, rep.path, geo.disp_w, geo.disp_h))
    else:
        geo, geo_from = _geometry_from_headers(path, found, count, notes)

    if rep is not None:
        ffc_on, ffc_off = rep.ffc_on, rep.ffc_off
    else:
        ffc_on, ffc_off = formats.ffc_on_pair(count), formats.ffc_off_pair(count)

    conditions = _report_conditions(rep) if rep else None
    # A pair should have a kind most pairs have (or the report says it wrote).
    have, with_files = {}, 0
    for i in range(count):
        with_files += bool(found.get(i))
        for ext in found.get(i, {}):
            have[ext] = have.get(ext, 0) + 1
    pairs = []
    for i in range(count):
        entries = found.get(i, {})
        if not entries:
            notes.append("%s: pair %d has no files" % (path, i))
        cond = conditions[i] if rep else {}
        nsegs = None
        if rep is not None and not rep.lines["nsegs_table"].mask["nsegs"][i]:
            nsegs = int(rep.lines["nsegs_table"]["nsegs"][i])
        cb = (int(rep.pairs["cb_w"][i]), int(rep.pairs["cb_h"][i])) if rep else None
        files, cb_shape = {}, (0, 0, 3)
        for kind in formats.FILES:
            e = entries.get(kind.ext)
            said = cond.get(kind.ext)
            if e is None:
                if entries and said:
                    notes.append("%s: missing, although the report says pair %d wrote it"
                                 % (os.path.join(path, _name(i, kind.ext)), i))
                elif entries and 2 * have.get(kind.ext, 0) > with_files:
                    notes.append("%s: missing, although %d of %d pairs have one"
                                 % (os.path.join(path, _name(i, kind.ext)), have[kind.ext], with_files))
                continue
            if said is False:
                notes.append("%s: exists although the report says pair %d did not write it (an earlier run's): "
                             "ignored" % (e.path, i))
                continue
            info, shape = _checked_file(kind, e, geo, nsegs, cb, notes)
            if info is not None:
                files[kind.ext] = info
                if kind.size == "callback3":
                    cb_shape = shape
        pairs.append(Pair(i, formats.pair_phase(i, ffc_on, ffc_off), geo, files, cb_shape,
                          rep.pairs[i] if rep else None, rep.points[i] if rep else None))

    if rep is not None:
        notes += _compare_with_report(rep, pairs, _no_report_hint)
    for n in notes:
        warnings.warn(n, stacklevel=2)
    return Capture(path, geo, geo_from, tuple(pairs), ffc_on, ffc_off, rep is None, rep, tuple(notes),
                   os.fspath(relations) if relations is not None else None)


def _geometry_from_headers(path, found, count, notes):
    """Without a report: the geometry most pairs' .hdr files give; the pairs that disagree are noted."""
    said = {}
    for i in range(count):
        hdr = found.get(i, {}).get("hdr")
        if hdr is None:
            continue
        try:
            with open(hdr.path, "rb") as f:
                head = f.read(12)
        except OSError as e:
            notes.append("%s: cannot be read (%s)" % (hdr.path, e.strerror or e))
            continue
        if len(head) < 12:
            notes.append("%s: %d bytes, too short to hold the width and height" % (hdr.path, len(head)))
            continue
        w, h = np.frombuffer(head, dtype="<i4", count=2, offset=formats.HEADER_WIDTH_OFFSET)
        said[i] = formats.settle_geometry(int(w), int(h))
    if not said:
        raise CaptureError("%s: no pair has a readable .hdr, and no report gives the geometry"
                           % os.path.join(path, _name(0, "hdr")))
    votes = {}
    for g in said.values():
        votes[g] = votes.get(g, 0) + 1
    geo = max(votes, key=lambda g: (votes[g], -min(i for i in said if said[i] == g)))
    for i, g in sorted(said.items()):
        if g != geo:
            notes.append("%s: gives disp %dx%d where %d of %d pairs give %dx%d: the pair's images may not fit"
                         % (found[i]["hdr"].path, g.disp_w, g.disp_h, votes[geo], len(said), geo.disp_w, geo.disp_h))
    first = min(i for i in said if said[i] == geo)
    return geo, found[first]["hdr"].path


def _checked_file(kind, e, geo, nsegs, cb, notes):
    """(FileInfo, callback shape) of one pair file, or (None, None) with a note when it cannot be read as its kind.
    A file shorter than its kind's size is kept (the rest reads as masked) with a note unless a readable
    prefix is legitimate for the kind; a longer one, or one that is not a regular file, is not read."""
    try:
        st = os.stat(e.path)
    except OSError as err:
        notes.append("%s: cannot be read (%s)" % (e.path, err.strerror or err))
        return None, None
    if not stat.S_ISREG(st.st_mode):
        notes.append("%s: not a regular file: not read" % e.path)
        return None, None
    size, shape = st.st_size, None
    if kind.size == "callback3":
        full, shape, why = _callback_size(size, geo, cb)
        if why:
            notes.append("%s: %s" % (e.path, why))
            if full is None:
                return None, None
    elif kind.size in ("thr", "gain") and nsegs is None:
        full = None
    else:
        full = formats.file_bytes(kind, geo, nsegs if nsegs is not None else 1)
    limit = full if full is not None else formats.max_file_bytes(kind)
    if size > limit:
        notes.append("%s: holds %d bytes, more than the %d %s: not read" % (
            e.path, size, limit, "this geometry gives" if full is not None else "any capture writes"))
        return None, None
    if full is not None and size < full and not kind.prefix_allowed:
        notes.append("%s: holds %d of %d bytes: truncated; the rest reads as masked" % (e.path, size, full))
    return FileInfo(e.path, size, full), shape


def _callback_size(size, geo, cb):
    """(full size or None, shape, note or None) of a cbrgb file: the report's cb=WxH, else the display, or empty."""
    if size == 0:
        if cb is not None and cb[0] > 0 and cb[1] > 0:
            return 0, (0, 0, 3), ("empty, although the report's cb=%dx%d says the callback had delivered an image"
                                  % cb)
        return 0, (0, 0, 3), None
    if cb is not None and formats.callback_bytes(*cb) == size:
        return size, (cb[1], cb[0], 3), None
    if formats.callback_bytes(geo.disp_w, geo.disp_h) == size:
        return size, (geo.disp_h, geo.disp_w, 3), None
    return None, None, "holds %d bytes, which fits neither %s nor the display %dx%d: not read" % (
        size, "the report's cb=%dx%d" % cb if cb else "a callback image size known without the report",
        geo.disp_w, geo.disp_h)
