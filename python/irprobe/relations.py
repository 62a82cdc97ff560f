"""The relation finder's findings and the pair integrity list, as irprobe-report writes them.

`irprobe-report CAPTURE [REPORT] -o x.html` writes `x.relations.json` beside
the page: `"relations"` (each with `kind`, `target`, `source`, `params`,
`pairs_tested`, `pairs_holding` and, where known, `failing`), `"in_part"`
(relations that hold in part, the same shape) and `"pairs"` (the pairs that
mix frames: `{"pair": 5, "mixed": ["gray"], "evidence": "..."}`). A key that
is absent means no information: no failing pairs listed, every pair whole.
"""
import glob
import json
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field
from typing import Dict, Optional, Tuple

from .errors import CaptureError

REPORT_ENV = "IRPROBE_REPORT"


@dataclass(frozen=True)
class Failing:
    """A pair where a reported relation fails, and whether the finder can say why."""
    pair: int
    explained: Optional[str]   # why the relation fails there ("mixed", ...), None when unexplained


@dataclass(frozen=True)
class Relation:
    """One finding: `target` follows from `source` by `kind` with `params`."""
    kind: str
    target: str
    source: str
    params: dict = field(repr=False)
    pairs_tested: int
    pairs_holding: int
    failing: Tuple[Failing, ...] = field(default=(), repr=False)
    in_part: bool = False      # from the "holds in part" list

    def __str__(self):
        params = " ".join("%s=%s" % kv for kv in self.params.items())
        return "%s %s %s %s pairs=%d/%d" % (self.kind, self.target, self.source, params,
                                            self.pairs_holding, self.pairs_tested)


@dataclass(frozen=True)
class PairIntegrity:
    """A pair's files that come from another frame than its raw, and why the finder says so."""
    pair: int
    mixed: Tuple[str, ...] = ()
    evidence: str = ""

    @property
    def whole(self) -> bool:
        return not self.mixed


@dataclass(frozen=True)
class Findings:
    """What one x.relations.json holds."""
    path: str
    relations: Tuple[Relation, ...]
    integrity: Dict[int, PairIntegrity]


def _relation(entry, in_part, path):
    try:
        failing = tuple(Failing(int(f["pair"]), f.get("explained")) for f in entry.get("failing", ()))
        return Relation(str(entry["kind"]), str(entry["target"]), str(entry["source"]), dict(entry.get("params", {})),
                        int(entry["pairs_tested"]), int(entry["pairs_holding"]), failing, in_part)
    except (KeyError, TypeError, ValueError, AttributeError) as e:
        raise CaptureError("%s: a relation entry without a readable %s: %.200r" % (path, e, entry)) from None


def parse_findings(doc, path="<relations>") -> Findings:
    """The findings of a parsed x.relations.json."""
    if not isinstance(doc, dict) or not isinstance(doc.get("relations", []), list):
        raise CaptureError("%s: not a relations file (no \"relations\" list)" % path)
    rels = tuple(_relation(e, False, path) for e in doc.get("relations", [])) + \
        tuple(_relation(e, True, path) for e in doc.get("in_part", []))
    integrity = {}
    for e in doc.get("pairs", []):
        try:
            integrity[int(e["pair"])] = PairIntegrity(int(e["pair"]), tuple(str(k) for k in e.get("mixed", ())),
                                                      str(e.get("evidence", "")))
        except (KeyError, TypeError, ValueError) as err:
            raise CaptureError("%s: a pair entry without a readable %s: %.200r" % (path, err, e)) from None
    return Findings(path, rels, integrity)


def load_findings(path) -> Findings:
    """Reads an x.relations.json file."""
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except OSError as e:
        raise CaptureError("%s: cannot read the relations (%s)" % (path, e.strerror or e)) from None
    except (ValueError, UnicodeDecodeError) as e:
        raise CaptureError("%s: not JSON (%s)" % (path, e)) from None
    return parse_findings(doc, os.fspath(path))


def report_tool() -> Optional[str]:
    """The irprobe-report to run: $IRPROBE_REPORT, else the one on PATH, else None."""
    return os.environ.get(REPORT_ENV) or shutil.which("irprobe-report")


def beside(capture_dir) -> Optional[str]:
    """The x.relations.json in the capture folder; CaptureError when there are several to choose from."""
    found = sorted(glob.glob(os.path.join(glob.escape(os.fspath(capture_dir)), "*.relations.json")))
    if len(found) > 1:
        raise CaptureError("%s: holds %d relation files (%s): name one with relations=PATH"
                           % (capture_dir, len(found), ", ".join(os.path.basename(f) for f in found)))
    return found[0] if found else None


def run_finder(capture_dir, report_path=None, tool=None) -> Findings:
    """Runs irprobe-report on the capture into a temporary folder and reads its findings."""
    tool = tool or report_tool()
    if tool is None:
        raise CaptureError("%s: no x.relations.json beside the capture, and no irprobe-report to make one "
                           "(put it on PATH or name it in %s, or pass relations=PATH)" % (capture_dir, REPORT_ENV))
    with tempfile.TemporaryDirectory(prefix="irprobe-") as tmp:
        page = os.path.join(tmp, "x.html")
        cmd = [tool, os.fspath(capture_dir)] + ([os.fspath(report_path)] if report_path else []) + ["-o", page]
        try:
            run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        except (OSError, subprocess.TimeoutExpired) as e:
            raise CaptureError("%s: cannot run (%s)" % (tool, e)) from None
        if run.returncode != 0:
            why = run.stderr.decode("utf-8", "replace").strip().splitlines()
            raise CaptureError("%s exited %d on %s: %s" % (tool, run.returncode, capture_dir,
                                                           why[-1] if why else "no message"))
        return load_findings(os.path.join(tmp, "x.relations.json"))
