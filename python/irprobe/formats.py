"""The capture format as this package reads it.

One row per per-pair file kind, in the order a pair writes them, with its
size rule, element type, array shape, when it is written, whether a shorter
readable prefix is legitimate, and the named fields of the word records;
plus the geometry rule, the nsegs-dependent sizes, the sample points, the
console line formats, when each conditional file is written, the FFC schedule
and the phase of a pair. `describe()` gives all of it in the layout of
`irprobe-report --describe-formats`, and a test compares the two.
"""
from collections import namedtuple

import numpy as np

Field = namedtuple("Field", "name offset type count")
FileKind = namedtuple("FileKind", "ext size bytes type shape when prefix_allowed fields content")

PAIR_NAME = "pair_%03d"

# Geometry: a header side of 1..MAX_SIDE each way is believed, else FALLBACK.
HEADER_WIDTH_OFFSET = 4
HEADER_HEIGHT_OFFSET = 8
MAX_SIDE = 1000
FALLBACK_DISPLAY = (160, 120)

SEGMENT_BYTES = 76800
THR_CAP = 4096
GAIN_MAX_BYTES = 0x1800000
GAIN_MAX_SEGMENTS = 512
CALLBACK_IMAGE_BYTES = 230400  # the delegate keeps at most 320 x 240 x 3

SAMPLE_POINTS = ((80, 60), (40, 40), (120, 80), (80, 30), (30, 90), (130, 100),
                 (10, 10), (150, 110), (80, 10), (5, 115), (155, 5), (20, 60))

DTYPES = {"u8": "<u1", "u16": "<u2", "s16": "<i2", "u32": "<u4", "s32": "<i4", "f32": "<f4", "f64": "<f8"}


def _u32s(*names):
    return tuple(Field(n, 4 * i, "u32", 1) for i, n in enumerate(names))


def _sensor(ext, when, content, elem="u16"):
    size = "sensor16" if elem == "u16" else "sensor32"
    return FileKind(ext, size, None, elem, "sensor", when, True, None, content)


_HDR_FIELDS = (
    Field("size", 0, "u32", 1), Field("width", 4, "s32", 1), Field("height", 8, "s32", 1),
    Field("planes", 12, "u16", 1), Field("bit_count", 14, "u16", 1), Field("compression", 16, "u32", 1),
    Field("size_image", 20, "u32", 1), Field("x_ppm", 24, "s32", 1), Field("y_ppm", 28, "s32", 1),
    Field("clr_used", 32, "u32", 1), Field("clr_important", 36, "u32", 1), Field("colours", 40, "u32", 14))

FILES = (
    FileKind("win", "fixed", 32, "u32", "record", "always", False,
             _u32s("hi", "lo", "pixels", "comp_off", "shift", "gain", "sm", "ref"),
             "window record from the pair's state snapshot"),
    FileKind("win2", "fixed", 56, "u32", "record", "always", False,
             _u32s("p47944", "p47950", "p47954", "t_base", "t_now", "41848", "41858", "41340", "41348",
                   "41fe0", "comp_off", "shift", "gain", "sm"),
             "second window record from the pair's state snapshot"),
    FileKind("nuctab", "fixed", 96, "u16", "record", "always", False,
             (Field("th", 0, "u16", 16), Field("g0", 32, "u16", 16), Field("g1", 64, "u16", 16)),
             "three NUC tables of 16 u16: th (device 0x41858), g0 (0x41870), g1 (0x54470)"),
    FileKind("thr", "thr", None, "u16", "flat", "always", True, None, "device bytes from 0x41848"),
    FileKind("gain", "gain", None, "u16", "flat", "gain_written", True, None, "device bytes from 0x41870"),
    FileKind("lut", "fixed", 1024, "u8", "flat", "always", True, None,
             "device bytes 0x4284c..0x42c4b (the 8-bit AGC LUT)"),
    FileKind("hist", "fixed", 1024, "u32", "flat", "always", True, None,
             "device bytes 0x4204c..0x4244b (the AGC histogram)"),
    _sensor("ref", "refp_set", "raw frame at refp (device 0x41ef0)"),
) + tuple(_sensor("b%02d" % i, "slot_set", "raw frame at ptrs418x slot %d" % i) for i in range(8)) + (
    _sensor("smo", "smo_set", "raw frame at the smo record's pointer +0x10"),
    _sensor("smoacc", "smo_set", "sensor map at the smo record's pointer +0x18", "u32"),
    _sensor("f20", "pointer_set", "raw frame at the pointer at device 0x41f20"),
    _sensor("e0acc", "pointer_set", "sensor map at the pointer at device 0x41ef8", "u32"),
    _sensor("e0buf", "pointer_set", "raw frame at the pointer at device 0x41ee8"),
    FileKind("cnt", "fixed", 16, "u32", "record", "always", False, _u32s("e0", "f10", "globframe", "ffcstate"),
             "counters: device 0x41f00, 0x41f30, globals 0x73bec, 0x73bf4"),
    FileKind("smo1", "fixed", 64, "u32", "flat", "always", True, None, "device bytes 0x41ee0..0x41f1f"),
    FileKind("smo2", "fixed", 64, "u32", "flat", "always", True, None, "device bytes 0x41f10..0x41f4f"),
    FileKind("modes", "fixed", 24, "u32", "record", "always", False,
             _u32s("fd8", "fdc", "fe0", "fe4", "fdc2", "11c"),
             "device words 0x41fd8, 0x41fdc, 0x41fe0, 0x41fe4, 0x41fdc again, 0x11c"),
    FileKind("stream", "fixed", 24, "u32", "record", "stream_record", False,
             _u32s("2d78", "2d88", "2d8c", "2d90", "2d94", "2d98"),
             "stream record words 0x2d78, 0x2d88, 0x2d8c, 0x2d90, 0x2d94, 0x2d98"),
    FileKind("gray", "display", None, "u8", "display", "always", False, None, "the display gray image"),
    FileKind("rgb", "display3", None, "u8", "display3", "always", False, None,
             "the RGB24 image in the SDK's byte order"),
    FileKind("raw", "sensor16", None, "u16", "sensor", "always", False, None, "the raw sensor frame"),
    FileKind("pal", "fixed", 1024, "u8", "flat", "always", False, None,
             "the frame header's colour table (header bytes 40..1063)"),
    FileKind("cbrgb", "callback3", None, "u8", "callback3", "always", False, None,
             "the last image the frame delegate accepted"),
    FileKind("t32", "sensor32", None, "u32", "sensor", "temp_data", False, None,
             "temperature data from MAG_GetTemperatureData_Raw"),
    FileKind("hdr", "fixed", 96, "u32", "record", "always", True, _HDR_FIELDS, "frame header bytes 0..95"),
    FileKind("bar", "fixed", 4096, "u8", "flat", "colour_bar", True, None, "colour bar data"),
    FileKind("barinfo", "fixed", 64, "u32", "record", "colour_bar", True, (Field("words", 0, "u32", 16),),
             "colour bar information (the data's first 64 bytes when the info pointer is null)"),
)

KINDS = {k.ext: k for k in FILES}

# The console lines the tool prints, exactly as it prints them, start-up first.
LINES = {
    "handles": "T=%p C=%p\n",
    "entry_points": "Start=%p TempPoint=%p Gray=%p RGB=%p TempRaw=%p Bar=%p\n",
    "missing_export": "missing export\n",
    "boundary": "SetTempBoundary(%.1f, %.1f, %.1f)\n",
    "start_call": "Start()...\n",
    "start_result": "Start=%d\n",
    "warming": "warming %d ms...\n",
    "channel": "chan %d: rc=%d gray=%p hdr=%p\n",
    "no_channel": "no channel\n",
    "device": "dev=%p w=%d h=%d graybuf=%p rawp=%p\n",
    "device_word": "  dev+0x%03x = %p\n",
    "out_of_memory": "out of memory for the capture buffers\n",
    "capturing": "capturing %d pairs (disp %dx%d, sensor %dx%d)...\n",
    "trigger_ffc_address": "TriggerFFC=%p\n",
    "ffc_on": ">>> TriggerFFC(1)\n",
    "ffc_off": ">>> TriggerFFC(0)\n",
    "nuctab": "  nuctab th[0:4]=%d,%d,%d,%d g0[0:4]=%d,%d,%d,%d g1[0:4]=%d,%d,%d,%d\n",
    "nsegs_pointers": "  nsegs=%u thrp=%p gainp=%p\n",
    "nsegs_table": "  nsegs=%u table_bytes=%u\n",
    "ptrs_head": "  ptrs418x: ",
    "ptrs_slot": "%d=%p ",
    "cnt": "  cnt: e0=%u f10=%u globframe=%u ffcstate=%u\n",
    "modes": "  modes: fd8=%u fdc=%u fe0=%u fe4=%u 11c=%u refp=%p f20p=%p\n",
    "stream": "  stream: 2d78=%u 2d88=%u 2d8c=%u 2d90=%u 2d94=%u 2d98=%u\n",
    "window": "  window hi=%u lo=%u span=%u pixels=%u comp_off=%u shift=%u gain=%u sm=%u ref=%u\n",
    "win2": "  p47944=%u p47950=%u p47954=%u t_base=%u t_now=%u 41848=%u 41858=%u 41340=%u 41348=%u 41fe0=%u\n",
    "f3c": "  f3c=%u 41840=%u 41554=%u 41558=%u 4155c=%u 41560=%u b64_0=%u b68_0=%u dev54=%u\n",
    "bar": "  bar rc=%d data=%p info=%p\n",
    "pair": "[%d] frames=%d fcnt=%u rc_rgb=%d rc_temp=%d cb=%dx%d\n",
    "point": "  pt(%3d,%3d) raw@(%3d,%3d)=%5u gray=%3u temp32=%10u tempRaw=%.2f tempArm=%.2f\n",
    "frame_stats": "raw160: min=%u max=%u mean=%.1f   gray320: min=%u max=%u mean=%.1f\n",
    "histogram_head": "gray histogram (nonzero bins):\n",
    "histogram_bin": "  %3d:%6u\n",
    "scan_head": "struct scan:\n",
    "scan_u32": "  dev+0x%04x u32 = %d (t%d)\n",
    "scan_u16": "  dev+0x%04x u16 = %d (t%d)\n",
    "scan_lut": "  LUT candidate dev+0x%04x: min=%d max=%d first=%d last=%d\n",
    "scan_double": "  dev+0x%04x double ~= %.1f\n",
    "done": "done\n",
}

# When a conditional file is written, and the pair's console line that tells it.
WHEN = {
    "always": ("every pair writes it", None),
    "gain_written": ("table_bytes <= gain_max_bytes and nsegs <= gain_max_segments (the nsegs_table line's values)",
                     "nsegs_table"),
    "refp_set": ("refp (device 0x41ef0, from the pair's snapshot) is not null (the modes line's refp)", "modes"),
    "slot_set": ("the file's ptrs418x slot is not null (the ptrs line's pointer of that slot)", "ptrs_head"),
    "smo_set": ("the smo record pointer and its +0x10 (smo) or +0x18 (smoacc) pointer are not null", None),
    "pointer_set": ("the device pointer named in the file's content is not null", None),
    "stream_record": ("the channel-table entry is readable and not null (the pair has a stream line)", "stream"),
    "temp_data": ("MAG_GetTemperatureData_Raw is bound and returned non-zero (the pair line's rc_temp)", "pair"),
    "colour_bar": ("MAG_GetOutputColorBardata is bound, returned non-zero and its data pointer is set (the bar "
                   "line's rc and data)", "bar"),
}

# The FFC schedule: for (a, b) the switch comes before pair pairs * a // b.
FFC_ON_PAIR = (1, 3)
FFC_OFF_PAIR = (2, 3)
FFC_RULE = ("for [a, b] the switch comes before pair pairs * a / b (integer division); a run without pairs has "
            "none; both switches may come before the same pair, on first")
FFC_SWITCH_LINES = {"on": "ffc_on", "off": "ffc_off"}
FFC_SWITCH_PAIR = "the index of the first pair line after the switch line"

PHASE_NAMES = ("before FFC on", "from FFC on", "from FFC off")
PHASE_RULE = ("2 from the FFC-off pair on, else 1 from the FFC-on pair on, else 0; a switch that was not seen starts "
              "no phase (an off without an on still starts phase 2)")


def _switch_pair(pairs, fraction):
    return pairs * fraction[0] // fraction[1] if pairs >= 1 else None


def ffc_on_pair(pairs):
    """The pair the tool switches FFC on before, in a run of `pairs`; None for a run without pairs."""
    return _switch_pair(pairs, FFC_ON_PAIR)


def ffc_off_pair(pairs):
    return _switch_pair(pairs, FFC_OFF_PAIR)


def pair_phase(pair, ffc_on, ffc_off):
    """0 before FFC on, 1 from FFC on, 2 from FFC off; a switch pair of None was not seen."""
    if ffc_off is not None and pair >= ffc_off:
        return 2
    if ffc_on is not None and pair >= ffc_on:
        return 1
    return 0


Geometry = namedtuple("Geometry", "disp_w disp_h sens_w sens_h")


def settle_geometry(header_w, header_h):
    """The tool's rule: a header size of 1..1000 each way, else 160 x 120; sensor = half."""
    if 1 <= header_w <= MAX_SIDE and 1 <= header_h <= MAX_SIDE:
        w, h = int(header_w), int(header_h)
    else:
        w, h = FALLBACK_DISPLAY
    return Geometry(w, h, w >> 1, h >> 1)


def thr_bytes(nsegs):
    """min(2 * nsegs, 4096) with the doubling in 32 bits, as the tool computes it."""
    return min((2 * nsegs) & 0xFFFFFFFF, THR_CAP)


def table_bytes(nsegs):
    """nsegs * 76800 in 32 bits: the table_bytes line and the gain file length."""
    return (nsegs * SEGMENT_BYTES) & 0xFFFFFFFF


def gain_written(nsegs):
    return table_bytes(nsegs) <= GAIN_MAX_BYTES and nsegs <= GAIN_MAX_SEGMENTS


def callback_bytes(cb_w, cb_h):
    """Bytes of a callback image of that size; 0 for a size the delegate cannot have kept."""
    if cb_w <= 0 or cb_h <= 0:
        return 0
    n = cb_w * cb_h * 3
    return n if n <= CALLBACK_IMAGE_BYTES else 0


def file_bytes(kind, geo, nsegs=1, cb=(0, 0)):
    """Full size of a file of that kind (every byte of its source readable)."""
    disp, sens = geo.disp_w * geo.disp_h, geo.sens_w * geo.sens_h
    return {"fixed": lambda: kind.bytes, "display": lambda: disp, "display3": lambda: disp * 3,
            "sensor16": lambda: sens * 2, "sensor32": lambda: sens * 4, "thr": lambda: thr_bytes(nsegs),
            "gain": lambda: table_bytes(nsegs), "callback3": lambda: callback_bytes(*cb)}[kind.size]()


def max_file_bytes(kind):
    """The largest size a file of this kind can have in any capture."""
    if kind.size == "thr":
        return THR_CAP
    if kind.size == "gain":
        return GAIN_MAX_BYTES // SEGMENT_BYTES * SEGMENT_BYTES
    if kind.size == "callback3":
        return CALLBACK_IMAGE_BYTES
    return file_bytes(kind, settle_geometry(MAX_SIDE, MAX_SIDE))


def elem_dtype(kind):
    return np.dtype(DTYPES[kind.type])


def record_dtype(kind):
    """Structured dtype of a word record: its fields at their byte offsets."""
    return np.dtype({"names": [f.name for f in kind.fields],
                     "formats": [(DTYPES[f.type], (f.count,)) if f.count > 1 else DTYPES[f.type]
                                 for f in kind.fields],
                     "offsets": [f.offset for f in kind.fields],
                     "itemsize": kind.bytes})


def describe():
    """Everything above in the layout of `irprobe-report --describe-formats`."""
    return {
        "pair_name": PAIR_NAME,
        "geometry": {"header_width_offset": HEADER_WIDTH_OFFSET, "header_height_offset": HEADER_HEIGHT_OFFSET,
                     "max_side": MAX_SIDE, "fallback_display": list(FALLBACK_DISPLAY),
                     "sensor": "display halved, remainder dropped"},
        "sizes": {"segment_bytes": SEGMENT_BYTES, "thr_cap": THR_CAP, "gain_max_bytes": GAIN_MAX_BYTES,
                  "gain_max_segments": GAIN_MAX_SEGMENTS, "callback_image_bytes": CALLBACK_IMAGE_BYTES},
        "sample_points": [list(p) for p in SAMPLE_POINTS],
        "files": [{"ext": k.ext, "size": k.size, "bytes": k.bytes, "max_bytes": max_file_bytes(k),
                   "type": k.type, "shape": k.shape, "when": k.when, "prefix_allowed": k.prefix_allowed,
                   "fields": None if k.fields is None else [f._asdict() for f in k.fields],
                   "content": k.content} for k in FILES],
        "lines": dict(LINES),
        "when": {name: {"text": text, "line": line} for name, (text, line) in WHEN.items()},
        "ffc": {"on_pair": list(FFC_ON_PAIR), "off_pair": list(FFC_OFF_PAIR), "rule": FFC_RULE,
                "switch_lines": dict(FFC_SWITCH_LINES), "switch_pair": FFC_SWITCH_PAIR},
        "phase": {"count": len(PHASE_NAMES), "names": list(PHASE_NAMES), "rule": PHASE_RULE},
    }
