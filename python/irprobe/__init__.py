"""irprobe: read an irprobe capture directory into NumPy arrays and named records.

    import irprobe
    cap = irprobe.open_capture("capture")        # takes capture/report.txt when present
    cap.pairs[0].raw                             # uint16 (sensor height, sensor width)
    cap.stack("raw")                             # (N, H, W)
    cap.records("win")["hi"]                     # one row per pair
"""
from .capture import Capture, FileInfo, Pair, open_capture, rgb_order
from .errors import CaptureError
from .report import Report, load_report, parse_report

__all__ = ["Capture", "CaptureError", "FileInfo", "Pair", "Report", "load_report", "open_capture",
           "parse_report", "rgb_order"]
__version__ = "0.1.0"
