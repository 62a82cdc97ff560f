"""Parsing the saved console report of a run.

Every line must be one the tool prints (CR LF or LF line ends); a number
that does not fit its field is an error, never wrapped. The result holds
the start-up values, the capturing line, the FFC switches, per pair the
`[n]` line, the other per-pair lines and the twelve sample points, and the
end-of-run statistics, histogram and structure-scan results.
"""
import re
from dataclasses import dataclass, field

import numpy as np

from . import formats
from .errors import CaptureError
from .masks import masked_records

_CONV = re.compile(r"%(0?)(\d*)(?:\.\d+)?([dupxf])")
_PIECE = {"d": "(-?[0-9]+)", "u": "([0-9]+)", "p": "([0-9a-f]{16})", "x": "([0-9a-f]+)",
          "f": "(-?(?:nan|inf|[0-9]*\\.?[0-9]+))"}
_TYPES = {"d": "<i4", "u": "<u4", "p": "<u8", "x": "<u4", "f": "<f8"}

# Field names of the lines whose numbers are not all written as name=value.
_NAMES = {
    "capturing": ("pairs", "disp_w", "disp_h", "sens_w", "sens_h"),
    "nuctab": tuple("%s_%d" % (t, i) for t in ("th", "g0", "g1") for i in range(4)),
    "ptrs": tuple("slot%d" % i for i in range(8)),
    "pair": ("index", "frames", "fcnt", "rc_rgb", "rc_temp", "cb_w", "cb_h"),
    "point": ("x", "y", "rx", "ry", "raw", "gray", "temp32", "tempRaw", "tempArm"),
    "frame_stats": ("raw_min", "raw_max", "raw_mean", "gray_min", "gray_max", "gray_mean"),
    "histogram_bin": ("bin", "count"),
    "scan_u32": ("offset", "value", "target"),
    "scan_u16": ("offset", "value", "target"),
    "scan_lut": ("offset", "min", "max", "first", "last"),
    "scan_double": ("offset", "value"),
    "handles": ("T", "C"),
    "boundary": ("b1", "b2", "b3"),
    "start_result": ("start",),
    "warming": ("warmup_ms",),
    "channel": ("chan", "rc", "gray", "hdr"),
    "device_word": ("offset", "value"),
    "trigger_ffc_address": ("TriggerFFC",),
}

PER_PAIR_LINES = ("nuctab", "nsegs_pointers", "nsegs_table", "ptrs", "cnt", "modes", "stream", "window",
                  "win2", "f3c", "bar")


@dataclass(frozen=True)
class LineFormat:
    name: str
    prefix: str      # the literal text before the first number
    regex: object
    convs: str       # one letter per number
    names: tuple
    dtype: object


def _derived_names(fmt):
    names = []
    for m in _CONV.finditer(fmt):
        before = fmt[:m.start()]
        token = re.split(r"[ (,]", before)[-1]
        names.append(token[:-1] if token.endswith("=") else "v%d" % len(names))
    return tuple(names)


def _compile(name, fmt):
    fmt = fmt[:-1] if fmt.endswith("\n") else fmt
    pattern, pos, convs = "", 0, ""
    for m in _CONV.finditer(fmt):
        pattern += re.escape(fmt[pos:m.start()]) + (" *" if m.group(2) else "") + _PIECE[m.group(3)]
        convs += m.group(3)
        pos = m.end()
    pattern += re.escape(fmt[pos:])
    names = _NAMES.get(name) or _derived_names(fmt)
    assert len(names) == len(convs), name
    dtype = np.dtype([(n, _TYPES[c]) for n, c in zip(names, convs)])
    first = _CONV.search(fmt)
    return LineFormat(name, fmt[:first.start()] if first else fmt, re.compile(pattern), convs, names, dtype)


def _ptrs_format():
    slot = formats.LINES["ptrs_slot"]
    return formats.LINES["ptrs_head"] + "".join(slot.replace("%d", str(i), 1) for i in range(8))


_FORMATS = tuple(_compile(n, f) for n, f in formats.LINES.items()
                 if n not in ("ptrs_head", "ptrs_slot")) + (_compile("ptrs", _ptrs_format()),)


_BY_START = {}  # the first (up to) three characters of a prefix -> the formats with that prefix
for _f in _FORMATS:
    _BY_START.setdefault(_f.prefix[:3], []).append(_f)


def _candidates(line):
    return _BY_START.get(line[:3], []) + _BY_START.get(line[:2], []) + _BY_START.get(line[:1], [])


_READ = {"d": int, "u": int, "f": float, "p": lambda t: int(t, 16), "x": lambda t: int(t, 16)}
_RANGE = {"d": (-2**31, 2**31 - 1, "a signed"), "u": (0, 2**32 - 1, "an unsigned"),
          "x": (0, 2**32 - 1, "an unsigned")}


def _convert(f, groups):
    """The numbers of a matched line; ValueError naming the first that does not fit its field."""
    values = tuple(_READ[c](t) for c, t in zip(f.convs, groups))
    for c, v, t, name in zip(f.convs, values, groups, f.names):
        bounds = _RANGE.get(c)
        if bounds and not bounds[0] <= v <= bounds[1]:
            raise ValueError("%s=%s does not fit %s 32-bit field" % (name, t, bounds[2]))
    return values


def match_line(line):
    """(format name, values) of a line the tool prints, or raises ValueError saying why not."""
    best = None
    for f in _candidates(line):
        if not line.startswith(f.prefix):
            continue
        m = f.regex.fullmatch(line)
        if m is None:
            if best is None or len(f.prefix) > len(best[0].prefix):
                best = (f, "does not have the form of the '%s' line" % f.name)
            continue
        try:
            return f.name, _convert(f, m.groups())
        except ValueError as e:
            if best is None or len(f.prefix) >= len(best[0].prefix):
                best = (f, str(e))
    raise ValueError(best[1] if best else "is not a line irprobe prints")


def match_format(name, line):
    """The values of a line matched against the one format of that name (as match_line reads them);
    raises ValueError when the line does not have that format or a number does not fit its field."""
    f = next((f for f in _FORMATS if f.name == name), None)
    if f is None:
        raise ValueError("no line format named %r" % name)
    m = f.regex.fullmatch(line)
    if m is None:
        raise ValueError("does not have the form of the '%s' line" % name)
    return _convert(f, m.groups())


def _records(name, rows):
    dtype = next(f.dtype for f in _FORMATS if f.name == name)
    return np.array([tuple(r) for r in rows], dtype=dtype)


@dataclass
class Report:
    """A run's saved standard output, parsed."""
    path: str
    startup: dict                 # line name -> structured record (channels: an array, device_words: an array)
    pair_count: int               # the capturing line's N
    geometry: formats.Geometry    # the capturing line's display and sensor size
    ffc_bound: bool               # TriggerFFC= printed a non-null address
    ffc_on: object                # index of the pair whose lines follow ">>> TriggerFFC(1)", or None
    ffc_off: object
    pairs: np.ndarray             # one row per "[n]" line
    points: np.ndarray            # (pairs, 12) sample points
    lines: dict                   # per-pair line name -> masked structured array, one row per pair
    frame_stats: object           # structured record or None
    histogram: np.ndarray         # (bin, count) rows
    scan: dict                    # scan_u32, scan_u16, scan_lut, scan_double -> structured arrays
    done: bool                    # the run ended with "done"
    notes: list = field(default_factory=list)

    @property
    def complete(self):
        return len(self.pairs) == self.pair_count


def parse_report(text, path="<report>"):
    """Parses the text of a saved report; raises CaptureError naming the line and why."""
    startup, pending, per_pair, pair_rows, points = {}, {}, [], [], []
    ffc = {}
    capturing = None
    section = "startup"
    channels, device_words, hist = [], [], []
    scan = {k: [] for k in ("scan_u32", "scan_u16", "scan_lut", "scan_double")}
    frame_stats, done = None, False
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if line.endswith("\r"):
            line = line[:-1]
        try:
            name, values = match_line(line)
        except ValueError as e:
            raise CaptureError("%s: line %d %r %s" % (path, number, line[:120], e)) from None
        if done:
            raise CaptureError("%s: line %d %r follows the run's last line 'done'" % (path, number, line[:120]))
        if name == "capturing":
            if capturing is not None:
                raise CaptureError("%s: line %d: a second capturing line" % (path, number))
            capturing, section = values, "pairs"
        elif name in ("ffc_on", "ffc_off"):
            ffc[name] = len(pair_rows)
        elif name == "pair":
            if values[0] != len(pair_rows):
                raise CaptureError("%s: line %d: pair [%d] where pair [%d] was due"
                                   % (path, number, values[0], len(pair_rows)))
            pair_rows.append(values)
            per_pair.append(pending)
            points.append([])
            pending = {}
        elif name == "point":
            if not pair_rows or len(points[-1]) >= len(formats.SAMPLE_POINTS):
                raise CaptureError("%s: line %d: a sample point line outside a pair's twelve" % (path, number))
            x, y = formats.SAMPLE_POINTS[len(points[-1])]
            if values[:4] != (x, y, x // 2, y // 2):
                raise CaptureError("%s: line %d: point (%d,%d) read at (%d,%d) where the tool's point (%d,%d) at "
                                   "(%d,%d) is due" % ((path, number) + values[:4] + (x, y, x // 2, y // 2)))
            points[-1].append(values)
        elif name in PER_PAIR_LINES:
            if section != "pairs":
                raise CaptureError("%s: line %d: a per-pair '%s' line outside the capture" % (path, number, name))
            if name in pending:
                raise CaptureError("%s: line %d: a second '%s' line for one pair" % (path, number, name))
            pending[name] = values
        elif name == "frame_stats":
            frame_stats, section = values, "end"
        elif name == "histogram_bin":
            hist.append(values)
        elif name in scan:
            scan[name].append(values)
        elif name == "done":
            done = True
        elif name == "channel":
            channels.append(values)
        elif name == "device_word":
            device_words.append(values)
        elif name in ("histogram_head", "scan_head"):
            section = "end"
        else:
            startup[name] = values
    if capturing is None:
        last = lines[-1].rstrip("\r") if lines else ""
        why = ("the run never started capturing (its last line: %r)" % last if "handles" in startup
               else "no 'capturing N pairs (disp WxH, sensor WxH)...' line: not the standard output of an irprobe run")
        raise CaptureError("%s: %s" % (path, why))
    n, w, h, sw, sh = capturing
    if not (1 <= w <= formats.MAX_SIDE and 1 <= h <= formats.MAX_SIDE) or (sw, sh) != (w >> 1, h >> 1):
        raise CaptureError("%s: the capturing line gives an impossible geometry %dx%d, sensor %dx%d"
                           % (path, w, h, sw, sh))
    if len(pair_rows) > max(n, 0):
        raise CaptureError("%s: %d pair lines, but the capturing line announces %d" % (path, len(pair_rows), n))
    for i, pts in enumerate(points):
        if len(pts) != len(formats.SAMPLE_POINTS) and i + 1 < len(points):
            raise CaptureError("%s: pair [%d] has %d sample point lines, the tool prints 12" % (path, i, len(pts)))
    notes = []
    if pending:
        notes.append("%s: the report ends inside pair [%d]: that pair is left out" % (path, len(pair_rows)))
    elif points and len(points[-1]) != len(formats.SAMPLE_POINTS):
        # the last pair's points were cut off: the pair is left out rather than half read
        notes.append("%s: the report ends inside pair [%d]'s sample points: that pair is left out"
                     % (path, len(points) - 1))
        pair_rows.pop()
        per_pair.pop()
        points.pop()
    if len(pair_rows) < n:
        notes.append("%s: the run ended after %d of its %d pairs" % (path, len(pair_rows), n))
    ffc_address = startup.get("trigger_ffc_address")
    per_line = {}
    for name in PER_PAIR_LINES:
        present = np.array([name in p for p in per_pair], dtype=bool)
        dtype = next(f.dtype for f in _FORMATS if f.name == name)
        data = np.zeros(len(per_pair), dtype=dtype)
        for i, p in enumerate(per_pair):
            if name in p:
                data[i] = p[name]
        mask = np.zeros(len(per_pair), dtype=np.ma.make_mask_descr(dtype))
        for fname in dtype.names:
            mask[fname] = ~present
        per_line[name] = masked_records(data, mask)
    return Report(
        path=path,
        startup=dict({k: _records(k, [v])[0] for k, v in startup.items()},
                     channels=_records("channel", channels), device_words=_records("device_word", device_words)),
        pair_count=max(n, 0),
        geometry=formats.Geometry(w, h, sw, sh),
        ffc_bound=bool(ffc_address and ffc_address[0]),
        ffc_on=ffc.get("ffc_on"), ffc_off=ffc.get("ffc_off"),
        pairs=_records("pair", pair_rows),
        points=_records("point", [p for pts in points for p in pts]).reshape(len(points), len(formats.SAMPLE_POINTS)),
        lines=per_line,
        frame_stats=_records("frame_stats", [frame_stats])[0] if frame_stats else None,
        histogram=_records("histogram_bin", hist),
        scan={k: _records(k, v) for k, v in scan.items()},
        done=done,
        notes=notes,
    )


def load_report(path):
    """Reads and parses a saved report file (opened read-only)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise CaptureError("%s: cannot read the report (%s)" % (path, e.strerror or e)) from None
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as e:
        raise CaptureError("%s: byte %d is not ASCII: not an irprobe report" % (path, e.start)) from None
    return parse_report(text, str(path))
