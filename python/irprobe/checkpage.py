"""The check's results as text, JSON and a small self-contained HTML page.

The page shows, for each prediction that is not exact, the pair's mismatch
map next to the captured and the predicted image (PNG written with zlib,
embedded as data URIs), so it opens anywhere without other files.
"""
import base64
import html
import struct
import zlib

import numpy as np

from .check import CheckResult, captured

MAX_IMAGES = 200  # mismatch maps shown at most; the rest are listed


def png(image) -> bytes:
    """An 8-bit gray (H, W) or colour (H, W, 3, in R, G, B order) image as PNG bytes."""
    a = np.ascontiguousarray(image, dtype=np.uint8)
    if a.ndim == 1:
        a = a.reshape(1, -1)
    h, w = a.shape[:2]
    colour = 2 if a.ndim == 3 else 0
    rows = np.zeros((h, 1 + a[0].size), dtype=np.uint8)  # filter byte 0 before each row
    rows[:, 1:] = a.reshape(h, -1)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows.tobytes(), 6)) + chunk(b"IEND", b""))


def _viewable(a):
    """An array as an 8-bit image: colour kept (B, G, R files turned to R, G, B), others stretched."""
    a = np.ma.getdata(np.asarray(a))
    if a.ndim == 3 and a.shape[2] == 3 and a.dtype == np.uint8:
        return a[..., ::-1]
    a = a.astype(np.float64).reshape(a.shape[0], -1) if a.ndim >= 2 else a.astype(np.float64).reshape(1, -1)
    lo, hi = (float(a.min()), float(a.max())) if a.size else (0.0, 0.0)
    return ((a - lo) * (255.0 / (hi - lo)) if hi > lo else np.zeros_like(a)).astype(np.uint8)


def _img(a, title):
    data = base64.b64encode(png(_viewable(a))).decode("ascii")
    return '<figure><img src="data:image/png;base64,%s" alt="%s"><figcaption>%s</figcaption></figure>' % (
        data, html.escape(title), html.escape(title))


def summary_text(result: CheckResult) -> str:
    """The summary as an aligned table, one line per model name."""
    head = ("output", "whole checked", "exact", "worst pair", "max |diff|", "mixed checked", "mixed exact", "errors")
    rows = [(r.kind, r.pairs_checked, r.pairs_exact, "-" if r.worst_pair is None else r.worst_pair,
             r.max_abs_diff, r.mixed_checked, r.mixed_exact, r.errors) for r in result.summary()]
    widths = [max(len(str(x)) for x in col) for col in zip(head, *rows)]
    return "\n".join("  ".join(str(x).ljust(w) if i == 0 else str(x).rjust(w) for i, (x, w) in enumerate(zip(r, widths)))
                     for r in [head] + rows) + "\n"


def page(result: CheckResult, cap, model) -> str:
    """The HTML page: the summary, then each non-exact pair's map, captured and predicted image."""
    parts = ["<!doctype html><meta charset=utf-8><title>irprobe check: %s</title>" % html.escape(cap.path),
             "<style>body{font:14px sans-serif;margin:1em}figure{display:inline-block;margin:0 1em 1em 0}"
             "img{image-rendering:pixelated;min-width:160px;border:1px solid #ccc}td,th{padding:2px 8px}"
             ".bad{color:#b00}</style>",
             "<h1>Model check of %s</h1>" % html.escape(cap.path),
             "<pre>%s</pre>" % html.escape(summary_text(result))]
    for note in result.notes:
        parts.append("<p>note: %s</p>" % html.escape(note))
    shown = 0
    for key, pairs in result.kinds.items():
        for pc in pairs:
            if pc.exact:
                continue
            label = "%s, pair %d%s" % (key, pc.pair, "" if pc.whole else " (mixes frames)")
            parts.append("<h2 class=bad>%s</h2>" % html.escape(label))
            if pc.error:
                parts.append("<p>%s</p>" % html.escape(pc.error))
                continue
            parts.append("<p>%d elements differ, by at most %s</p>" % (pc.mismatches, pc.max_abs_diff))
            if shown >= MAX_IMAGES or pc.map is None or pc.map.ndim == 0:
                continue
            shown += 1
            pair = cap[pc.pair]
            prev = cap[pc.pair - 1] if pc.pair else None
            want = captured(pair, key)
            got = model[key](pair, prev)
            mismatch = pc.map.any(axis=-1) if pc.map.ndim == 3 else pc.map
            parts.append(_img(mismatch.astype(np.uint8) * 255, "mismatch map (white: differs)")
                         + _img(want, "captured") + _img(np.asarray(got).astype(want.dtype, copy=False), "predicted"))
    return "\n".join(parts) + "\n"
