"""irprobe: read an irprobe capture directory into NumPy arrays and named records.

    import irprobe
    cap = irprobe.open_capture("capture")        # takes capture/report.txt when present
    cap.pairs[0].raw                             # uint16 (sensor height, sensor width)
    cap.stack("raw")                             # (N, H, W)
    cap.records("win")["hi"]                     # one row per pair
    cap.table()                                  # one row per pair: phase, whole, counters, raw mean
    irprobe.check(cap, {"f20": lambda pair, prev: pair.raw}).summary()
"""
from . import formats, modelkit
from .capture import Capture, FileInfo, Pair, open_capture, rgb_order
from .check import CheckResult, PairCheck, SummaryRow, check, load_model
from .errors import CaptureError
from .exporting import export
from .relations import Failing, Findings, PairIntegrity, Relation, load_findings
from .report import Report, load_report, parse_report

__all__ = ["Capture", "CaptureError", "CheckResult", "Failing", "FileInfo", "Findings", "Pair", "PairCheck",
           "PairIntegrity", "Relation", "Report", "SummaryRow", "check", "export", "formats", "load_findings",
           "load_model", "load_report", "modelkit", "open_capture", "parse_report", "rgb_order"]
__version__ = "0.1.0"
