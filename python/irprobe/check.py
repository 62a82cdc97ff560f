"""Checking a model of the SDK's pipeline against a capture, bit for bit.

A model maps output names to functions `f(pair, prev)` (`prev` is the pair
before, None for the first) that predict that output of the pair, or return
None for "no prediction here". A name is a file kind (`"gray"`), a field of a
word record (`"win.comp_off"`), either followed by a space and a label of
your choosing (`"gray from raw"`) so that one output can have several
models. `check` runs every function on every pair and compares each
prediction with the captured array element for element.
"""
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Mapping, Optional, Tuple

import numpy as np
from numpy.lib import recfunctions

from . import formats
from .errors import CaptureError

Model = Mapping[str, Callable]


@dataclass(frozen=True)
class PairCheck:
    """One prediction against one pair's captured output."""
    pair: int
    exact: bool
    mismatches: int          # elements that differ (masked captured elements are not compared)
    max_abs_diff: float      # largest |predicted - captured| (0 when exact)
    map: Optional[np.ndarray] = field(repr=False)  # bool array of the output's shape, True where it differs
    whole: bool = True       # False when the integrity list says the pair mixes frames for this output
    error: Optional[str] = None  # the model raised or its prediction could not be compared

    def __repr__(self):
        state = "error: " + self.error if self.error else ("exact" if self.exact else
                                                           "%d mismatches, max |diff| %g" % (self.mismatches,
                                                                                             self.max_abs_diff))
        return "PairCheck(pair=%d, %s%s)" % (self.pair, state, "" if self.whole else ", mixed")


@dataclass(frozen=True)
class SummaryRow:
    """One model name over the pairs: whole pairs checked and exact, the worst, the largest miss."""
    kind: str
    pairs_checked: int       # whole pairs with a prediction
    pairs_exact: int
    worst_pair: Optional[int]  # the whole pair with the most mismatches (None when all are exact)
    max_abs_diff: float      # over the whole pairs
    mixed_checked: int = 0   # pairs that mix frames for this output, checked but counted apart
    mixed_exact: int = 0
    errors: int = 0          # pairs where the model raised or its prediction was unusable


@dataclass(frozen=True)
class CheckResult:
    """Per model name, the pairs checked in pair order."""
    kinds: Dict[str, Tuple[PairCheck, ...]]
    notes: Tuple[str, ...] = ()

    def summary(self) -> List[SummaryRow]:
        """One row per model name."""
        return [_summary_row(k, pairs) for k, pairs in self.kinds.items()]

    @property
    def exact(self) -> bool:
        """True when every prediction is exact in every whole pair."""
        return all(p.exact for pairs in self.kinds.values() for p in pairs if p.whole)

    def to_json(self) -> dict:
        return {"kinds": {k: {"pairs": [_pair_json(p) for p in pairs]} for k, pairs in self.kinds.items()},
                "notes": list(self.notes)}

    def __repr__(self):
        return "CheckResult(%d outputs, %s)" % (len(self.kinds), "exact" if self.exact else "not exact")


def _pair_json(p):
    out = {"pair": p.pair, "exact": p.exact, "mismatches": p.mismatches,
           "max_abs_diff": int(p.max_abs_diff) if float(p.max_abs_diff).is_integer() else p.max_abs_diff,
           "whole": p.whole}
    if p.error:
        out["error"] = p.error
    return out


def _summary_row(kind, pairs):
    whole = [p for p in pairs if p.whole]
    mixed = [p for p in pairs if not p.whole]
    bad = [p for p in whole if not p.exact]
    worst = max(bad, key=lambda p: (p.error is None, p.mismatches)) if bad else None
    return SummaryRow(kind, len(whole), len(whole) - len(bad), worst.pair if worst else None,
                      max((p.max_abs_diff for p in whole), default=0), len(mixed),
                      sum(p.exact for p in mixed), sum(p.error is not None for p in pairs))


def output_name(key: str) -> str:
    """The output a model name predicts: `"gray from raw"` -> `"gray"`."""
    return key.split(" ", 1)[0]


def captured(pair, key: str):
    """The pair's captured value of a model name (a file kind or `kind.field`), or None."""
    name = output_name(key)
    ext, _, fname = name.partition(".")
    kind = formats.KINDS.get(ext)
    if kind is None:
        raise CaptureError("%r is not an output of a pair (file kinds: %s; fields as kind.field)"
                           % (name, ", ".join(formats.KINDS)))
    if fname and (kind.fields is None or fname not in [f.name for f in kind.fields]):
        raise CaptureError("%r: %s has no field %r" % (name, ext, fname))
    value = pair.get(ext)
    if value is None:
        return None
    if fname:
        value = value[fname]
    elif kind.shape == "record":
        value = np.ma.asarray(recfunctions.structured_to_unstructured(np.ma.atleast_1d(value))).reshape(-1) \
            if not isinstance(value, np.ma.core.mvoid) else None
    if value is None or (np.ma.isMaskedArray(value) and np.ma.getmaskarray(value).all()) or value is np.ma.masked:
        return None
    return np.ma.asarray(value) if np.ma.isMaskedArray(value) else np.asarray(value)


def _cast(pred, want):
    """The prediction at the captured array's shape and type; ValueError saying why it cannot be."""
    pred = np.asarray(pred)
    if pred.dtype.names:
        pred = recfunctions.structured_to_unstructured(np.atleast_1d(pred)).reshape(-1)
    if pred.shape != want.shape:
        if pred.size == want.size == 1:
            pred = pred.reshape(want.shape)
        else:
            raise ValueError("predicted shape %s, the capture's is %s" % (pred.shape, want.shape))
    if pred.dtype == want.dtype:
        return pred
    if np.can_cast(pred.dtype, want.dtype, "safe"):
        return pred.astype(want.dtype)
    if want.dtype.kind in "ui" and pred.dtype.kind in "uifb":
        if pred.dtype.kind == "f":
            if not np.isfinite(pred).all():
                raise ValueError("the prediction holds NaN or infinity where %s needs integers" % want.dtype)
            if not (pred == np.floor(pred)).all():
                raise ValueError("the prediction holds fractions (round them) where %s needs integers" % want.dtype)
        info = np.iinfo(want.dtype)
        if pred.size and (pred.min() < info.min or pred.max() > info.max):
            raise ValueError("the prediction holds %s..%s, outside %s's %d..%d"
                             % (pred.min(), pred.max(), want.dtype, info.min, info.max))
        return pred.astype(want.dtype)
    if want.dtype.kind == "f" and pred.dtype.kind in "uif":
        return pred.astype(want.dtype)
    raise ValueError("a %s prediction cannot be compared with the captured %s" % (pred.dtype, want.dtype))


def compare(pred, want, pair: int, whole: bool = True) -> PairCheck:
    """One prediction against one captured array (masked captured elements are not compared)."""
    pred = _cast(pred, want)
    data = np.ma.getdata(want)
    differ = pred != data
    if np.ma.isMaskedArray(want):
        differ &= ~np.ma.getmaskarray(want)
    n = int(np.count_nonzero(differ))
    if n == 0:
        return PairCheck(pair, True, 0, 0, differ, whole)
    if data.dtype.kind == "f":
        gap = float(np.max(np.abs(pred[differ].astype(np.float64) - data[differ])))
    else:
        gap = int(np.max(np.abs(pred[differ].astype(np.int64) - data[differ].astype(np.int64))))
    return PairCheck(pair, False, n, gap, differ, whole)


def _integrity_of(cap, integrity, notes):
    if integrity is not None:
        return integrity
    try:
        return cap.integrity
    except CaptureError as e:
        notes.append("every pair taken as whole: %s" % e)
        return {}


def check(cap, model: Model, integrity: Optional[Mapping] = None) -> CheckResult:
    """Runs every function of `model` on every pair of `cap` and compares its prediction with the capture.

    integrity: per pair the `cap.integrity` entries (None: `cap.integrity`, or every pair whole with a
    note when it cannot be had; `{}`: every pair whole). An exception inside the model, or a prediction
    of the wrong shape or of values the output's type cannot hold, is that name's and that pair's error;
    the other names and pairs are checked all the same."""
    notes = []
    integrity = _integrity_of(cap, integrity, notes)
    kinds = {}
    for key, fn in model.items():
        name = output_name(key)
        ext = name.split(".")[0]
        rows = []
        prev = None
        for pair in cap.pairs:
            entry = integrity.get(pair.index)
            whole = not (entry is not None and ext in entry.mixed)
            want = captured(pair, key)  # a capture that cannot be read is not the model's fault
            try:
                pred = fn(pair, prev) if want is not None else None
                if pred is not None:
                    rows.append(compare(pred, want, pair.index, whole))
            except Exception as e:  # the model's own fault: that name and pair only
                rows.append(PairCheck(pair.index, False, 0, 0, None, whole,
                                      "%s in pair %d: %s: %s" % (key, pair.index, type(e).__name__, e)))
            prev = pair
        kinds[key] = tuple(rows)
    return CheckResult(kinds, tuple(notes))


def load_model(path) -> Dict[str, Callable]:
    """The model in a Python file: its dict `MODEL`, else its functions named after file kinds."""
    import runpy
    try:
        scope = runpy.run_path(str(path))
    except OSError as e:
        raise CaptureError("%s: cannot read the model (%s)" % (path, e.strerror or e)) from None
    except Exception as e:  # the model file's own fault (a syntax error, a failing import)
        raise CaptureError("%s: cannot be run: %s: %s" % (path, type(e).__name__, e)) from None
    model = scope.get("MODEL")
    if model is None:
        model = {k: v for k, v in scope.items() if k in formats.KINDS and callable(v)}
    if not isinstance(model, Mapping) or not model:
        raise CaptureError("%s: defines neither a dict MODEL nor a function named after a file kind (%s)"
                           % (path, ", ".join(formats.KINDS)))
    for key, fn in model.items():
        if not callable(fn):
            raise CaptureError("%s: MODEL[%r] is not a function" % (path, key))
    return dict(model)
