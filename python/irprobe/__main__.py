"""Command line: python3 -m irprobe export CAPTURE_DIR OUT.npz|OUT.h5 [--report REPORT_TXT | --no-report]"""
import argparse
import sys

from .capture import open_capture
from .errors import CaptureError
from .export import export


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m irprobe", description="Work with an irprobe capture.")
    sub = parser.add_subparsers(dest="command", required=True)
    ex = sub.add_parser("export", help="write the whole capture to one .npz (or .h5 with h5py) file")
    ex.add_argument("capture_dir")
    ex.add_argument("out", help="output file: .npz, .h5 or .hdf5")
    group = ex.add_mutually_exclusive_group()
    group.add_argument("--report", help="the run's saved standard output (default: CAPTURE_DIR/report.txt if present)")
    group.add_argument("--no-report", action="store_true", help="read the files alone")
    args = parser.parse_args(argv)
    try:
        cap = open_capture(args.capture_dir, report=False if args.no_report else args.report)
        for note in cap.notes:
            print("note: " + note, file=sys.stderr)
        export(cap, args.out)
    except CaptureError as e:
        print("irprobe: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("irprobe: %s: %s" % (e.filename or args.out, e.strerror or e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
