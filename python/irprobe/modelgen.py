"""Writing the relation finder's findings as a runnable model (`python3 -m irprobe model`).

One function per reported relation predicts its target from its source by
the kind and parameters found, with the relation as its comment; `MODEL`
maps "target from source (kind)" to it, the form `irprobe.check` runs.
"""
import re
from typing import Iterable, List

from .relations import Relation

HEADER = '''"""A model of the SDK's pipeline, written by `python3 -m irprobe model` from %s.

Each function predicts one output of a pair from the pair (and the pair
before, `prev`) as the relation finder found it; None means no prediction
for that pair. Edit any of them and check again:
    python3 -m irprobe check CAPTURE_DIR this_file.py
"""
import numpy as np

from irprobe import modelkit as kit

'''

# kind -> body lines, formatted with the relation's target, source and parameters
_BODIES = {
    "equal": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
              "return src"],
    "offset": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
               "return kit.offset(np.asarray(src), {c!r}, np.asarray(kit.value(pair, {target!r})).dtype)"],
    "affine": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
               "return kit.affine(np.asarray(src), {a!r}, {b!r}, {rounding!r})"],
    "lut_window": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
                   "win = pair.win",
                   "return kit.lut_through_window(src, pair.lut, int(win['lo']), int(win['hi']), {shift!r})"],
    "lut_direct": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
                   "return kit.lut_direct(src, pair.lut, {shift!r})"],
    "lut_recovered": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r}))",
                      "return kit.recovered_table(src, np.asarray(kit.value(pair, {target!r})), {shift!r})"],
    "palette": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r})[:2])",
                "return kit.palette(src, pair.pal, {order!r})"],
    "palette_recovered": ["src = kit.on_grid(kit.value(pair, {source!r}), kit.shape_of(pair, {target!r})[:2])",
                          "return kit.recovered_table(src, np.asarray(kit.value(pair, {target!r})))"],
    "histogram": ["at = pair if {lag!r} == 0 else prev",
                  "if at is None:",
                  "    return None",
                  "bins = np.asarray(kit.value(pair, {target!r})).size",
                  "return kit.histogram(kit.value(at, {source!r}), bins, {shift!r}, {origin!r})"],
    "scalar-statistic": ["return kit.statistic(kit.value(pair, {source!r}), {statistic!r})"],
    "recursive": ["if not kit.same_phase(pair, prev):",
                  "    return None",
                  "before = np.asarray(kit.value(prev, {target!r}), dtype=np.float64)",
                  "src = np.asarray(kit.value(pair, {source!r}), dtype=np.float64)",
                  "return np.rint({alpha!r} * before + {beta!r} * src + {c!r})"],
    "difference-fixed": ["if not kit.same_phase(pair, prev):",
                         "    return None",
                         "before = np.asarray(kit.value(prev, {target!r}), dtype=np.int64)",
                         "pattern = before - np.asarray(kit.value(prev, {source!r}), dtype=np.int64)",
                         "return np.asarray(kit.value(pair, {source!r}), dtype=np.int64) + pattern"],
    "captured": ["if kit.same_phase(pair, prev):",
                 "    return kit.value(prev, {target!r})  # holds still inside a phase",
                 "at = pair if {lag!r} == 0 else prev",
                 "return None if at is None else kit.value(at, {source!r})"],
    "counter": ["if prev is None or (not kit.same_phase(pair, prev) and {reset!r} in (True, 'mixed')):",
                "    return None",
                "steps = kit.frames_between(pair, prev, {per!r})",
                "if steps is None:",
                "    return None",
                "return np.rint(float(kit.value(prev, {target!r})) + {rate!r} * steps)"],
}


def exact_kind(rel: Relation) -> bool:
    """Whether the relation, as found, predicts its target exactly (not within a tolerance)."""
    p = rel.params
    if rel.kind in ("equal", "offset", "scalar-statistic"):
        return True
    if rel.kind in ("lut", "palette"):
        return p.get("consistency") == 1
    if rel.kind == "histogram":
        return p.get("moved") == 0
    if rel.kind == "affine":
        return p.get("max_residual") == 0
    if rel.kind == "difference-fixed":
        return True
    return False


def _body_key(rel):
    p = rel.params
    if rel.kind == "lut":
        if p.get("index") == "window" and p.get("agreement") == p.get("entries"):
            return "lut_window"
        if p.get("index") == "direct" and p.get("agreement") == p.get("entries"):
            return "lut_direct"
        return "lut_recovered"
    if rel.kind == "palette" and p.get("agreement") is not None and p.get("agreement") != p.get("entries"):
        return "palette_recovered"
    return rel.kind


def key_of(rel: Relation) -> str:
    """The model name of a relation: "target from source (kind)"."""
    return "%s from %s (%s)" % (rel.target, rel.source, rel.kind)


def _ident(rel):
    return re.sub(r"\W", "_", "%s_%s_%s" % (rel.target, rel.kind, rel.source)).replace(".", "_")


def function_of(rel: Relation) -> List[str]:
    """The source lines of one relation's function (empty for a kind the model cannot state)."""
    body = _BODIES.get(_body_key(rel))
    if body is None:
        return []
    values = dict(rel.params, target=rel.target, source=rel.source)
    values.setdefault("rounding", "nearest")
    values.setdefault("lag", 0)
    values.setdefault("origin", "0")
    values.setdefault("c", 0)
    try:
        lines = [line.format(**values) for line in body]
    except KeyError as e:
        lines = ["raise ValueError(%r)" % ("the relation gives no %s" % e)]
    head = ["# %s" % str(rel), "#   %s, in %d of %d pairs%s" % (
        "holds exactly" if exact_kind(rel) else "holds within the finder's tolerance",
        rel.pairs_holding, rel.pairs_tested, " (holds in part)" if rel.in_part else "")]
    if rel.failing:
        head.append("#   fails in pairs %s" % ", ".join(
            "%d%s" % (f.pair, " (%s)" % f.explained if f.explained else "") for f in rel.failing))
    return head + ["def %s(pair, prev):" % _ident(rel)] + ["    " + line for line in lines]


def model_source(relations: Iterable[Relation], origin: str) -> str:
    """The text of a model file with one function per relation."""
    out, entries, seen = [HEADER % origin], [], set()
    for rel in relations:
        lines = function_of(rel)
        key = key_of(rel)
        if not lines or key in seen:
            continue
        seen.add(key)
        out.append("\n".join(lines) + "\n\n\n")
        entries.append("    %r: %s," % (key, _ident(rel)))
    out.append("MODEL = {\n" + "\n".join(entries) + "\n}\n")
    return "".join(out)
