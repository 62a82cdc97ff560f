"""Building blocks of a pipeline model: each predicts an output from its source as the relation
finder states the relation. `python3 -m irprobe model` writes models out of them; a hand-written
model may use them too. Arrays come in and go out as NumPy arrays; no function reads files."""
from typing import Optional

import numpy as np

from . import formats

PALETTE_ORDER_OF_PAL = "BGR"  # pal entries are blue, green, red, 0


def value(pair, name: str):
    """A file kind (`"raw"`) or a field of a word record (`"win.lo"`) of the pair, None when absent."""
    ext, _, fname = name.partition(".")
    v = pair.get(ext)
    if v is None or not fname:
        return v
    v = v[fname]
    return None if v is np.ma.masked else v


def on_grid(src, shape):
    """`src` read on the grid of an output of `shape`: a sensor array on the display grid through
    display (x, y) -> sensor (x/2, y/2) (the last row or column repeated past the sensor's edge);
    the same array when the shapes already match; None when it cannot be mapped."""
    src = np.ma.getdata(src) if np.ma.isMaskedArray(src) else np.asarray(src)
    if shape is None or src.shape == tuple(shape[:src.ndim]):
        return src
    if src.ndim != 2 or len(shape) < 2 or 0 in src.shape:
        return None
    ys = np.minimum(np.arange(shape[0]) // 2, src.shape[0] - 1)
    xs = np.minimum(np.arange(shape[1]) // 2, src.shape[1] - 1)
    return src[ys[:, None], xs[None, :]]


def offset(src, c: int, dtype):
    """target = source + c, modulo the target's element width."""
    bits = np.dtype(dtype).itemsize * 8
    return ((src.astype(np.int64) + int(c)) % (1 << bits)).astype(dtype)


def affine(src, a: float, b: float, rounding: str = "nearest"):
    """target = a * source + b, rounded as the relation says (nearest by default)."""
    y = a * src.astype(np.float64) + b
    return {"floor": np.floor, "trunc": np.trunc, "ceil": np.ceil}.get(rounding, np.rint)(y)


def lut_through_window(src, lut, lo: int, hi: int, shift: int = 0):
    """target = lut[(clamp(source >> shift << shift, lo, hi) - lo) * 1023 // (hi - lo)]."""
    v = np.clip((src.astype(np.int64) >> shift) << shift, lo, hi)
    return np.asarray(lut)[(v - lo) * 1023 // max(hi - lo, 1)]


def lut_direct(src, lut, shift: int = 0):
    """target = lut[source >> shift] (inputs past the table read as 0)."""
    idx = src.astype(np.int64) >> shift
    lut = np.asarray(lut)
    ok = (idx >= 0) & (idx < lut.size)
    return np.where(ok, lut[np.clip(idx, 0, lut.size - 1)], 0)


def recovered_table(src, target, shift: int = 0):
    """target as a function of source >> shift, the table taken from this pair itself (each input's
    most frequent output): the look-up the finder saw, without a dumped table to explain it."""
    keys = (src.astype(np.int64) >> shift).reshape(-1)
    t = target.reshape(len(keys), -1) if target.size != keys.size else target.reshape(-1, 1)
    rows, inverse = np.unique(np.column_stack([keys, t.astype(np.int64)]), axis=0, return_inverse=True)
    counts = np.bincount(inverse.reshape(-1))
    order = np.lexsort((-counts, rows[:, 0]))          # per key, the most frequent row first
    first = np.r_[True, rows[order, 0][1:] != rows[order, 0][:-1]]
    table = rows[order][first]
    at = np.searchsorted(table[:, 0], keys)
    return table[at, 1:].reshape(target.shape)


def palette(gray, pal, order: str = "BGR"):
    """A 3-byte image whose bytes are `pal` entry `gray`'s bytes in `order` (pal is B, G, R, 0)."""
    entries = np.asarray(pal).reshape(-1, 4)
    perm = [PALETTE_ORDER_OF_PAL.index(c) for c in order]
    return entries[np.asarray(gray, dtype=np.int64)][..., perm]


def histogram(src, bins: int, shift: int, origin: str = "0"):
    """hist[b] = the number of source values with (value - origin) >> shift == b; origin "min" or "0"."""
    v = src.astype(np.int64).reshape(-1)
    v = (v - (v.min() if origin == "min" and v.size else 0)) >> shift
    v = v[(v >= 0) & (v < bins)]
    return np.bincount(v, minlength=bins)[:bins]


def statistic(src, name: str):
    """The scalar statistic of an image by the finder's name: min, max, mean (rounded down), sum
    (modulo 2**32), p1..p99 (nearest rank) or nonzero."""
    v = np.asarray(src, dtype=np.int64).reshape(-1)
    if name == "min":
        return v.min()
    if name == "max":
        return v.max()
    if name == "mean":
        return v.sum() // v.size
    if name == "sum":
        return v.sum() % (1 << 32)
    if name == "nonzero":
        return np.count_nonzero(v)
    if name.startswith("p") and name[1:].isdigit():
        rank = max(1, (int(name[1:]) * v.size + 99) // 100)
        return np.partition(v, rank - 1)[rank - 1]
    raise ValueError("no statistic named %r" % name)


def same_phase(pair, prev) -> bool:
    """Whether `prev` is the pair before `pair` in the same FFC phase."""
    return prev is not None and prev.phase == pair.phase


def frames_between(pair, prev, per: str = "pair") -> Optional[int]:
    """Frames (the report's frames=, per="frame") or pairs between two pairs."""
    if per == "frame":
        if pair.info is None or prev.info is None:
            return None
        return int(pair.info["frames"]) - int(prev.info["frames"])
    return pair.index - prev.index


def shape_of(pair, name: str):
    """The array shape of an output kind in this pair (None for a record field or flat table)."""
    ext = name.partition(".")[0]
    return None if "." in name else pair.shape(ext) if formats.KINDS[ext].shape != "flat" else None
