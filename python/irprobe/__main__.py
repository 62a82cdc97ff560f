"""Command line: python3 -m irprobe export | check | model (see --help of each)."""
import argparse
import json
import os
import sys

from .capture import open_capture
from .errors import CaptureError
from .exporting import export
from .relations import load_findings, run_finder


def _capture_args(p):
    p.add_argument("capture_dir")
    group = p.add_mutually_exclusive_group()
    group.add_argument("--report", help="the run's saved standard output (default: CAPTURE_DIR/report.txt if present)")
    group.add_argument("--no-report", action="store_true", help="read the files alone")


def _open(args, relations=None):
    cap = open_capture(args.capture_dir, report=False if args.no_report else args.report, relations=relations,
                       _no_report_hint="--no-report")
    for note in cap.notes:
        print("note: " + note, file=sys.stderr)
    return cap


def _write_text(path, text):
    from .exporting import atomic_path
    with atomic_path(path) as tmp:
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)


def cmd_export(args):
    export(_open(args), args.out)
    return 0


def cmd_check(args):
    from .check import check, load_model
    from .checkpage import page, summary_text
    cap = _open(args, args.relations)
    model = load_model(args.model)
    result = check(cap, model)
    for note in result.notes:
        print("note: " + note, file=sys.stderr)
    sys.stdout.write(summary_text(result))
    if args.json:
        _write_text(args.json, json.dumps(result.to_json(), indent=1) + "\n")
    if args.o:
        _write_text(args.o, page(result, cap, model))
    return 0 if result.exact else 1


def cmd_model(args):
    from .modelgen import model_source
    cap = _open(args)
    if args.relations:
        findings = load_findings(args.relations)
    else:
        try:
            findings = cap.findings
        except CaptureError:
            findings = run_finder(cap.path, cap.report.path if cap.report else None)
    out = args.o or os.path.join(cap.path, "model.py")
    _write_text(out, model_source(findings.relations, os.path.basename(findings.path)))
    print("irprobe: wrote %s (%d relations)" % (out, len(findings.relations)), file=sys.stderr)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m irprobe", description="Work with an irprobe capture.")
    sub = parser.add_subparsers(dest="command", required=True)
    ex = sub.add_parser("export", help="write the whole capture to one .npz (or .h5 with h5py) file")
    _capture_args(ex)
    ex.add_argument("out", help="output file: .npz, .h5 or .hdf5")
    ck = sub.add_parser("check", help="run a model of the pipeline on every pair and compare it bit for bit")
    _capture_args(ck)
    ck.add_argument("model", help="a Python file defining MODEL = {name: f(pair, prev)} or functions named after kinds")
    ck.add_argument("--relations", help="the x.relations.json whose pair list says which pairs mix frames")
    ck.add_argument("--json", help="write the per-pair results to this JSON file")
    ck.add_argument("-o", help="write a self-contained HTML page of the mismatches")
    mo = sub.add_parser("model", help="write the relation finder's findings as a runnable model")
    _capture_args(mo)
    mo.add_argument("--relations", help="x.relations.json (default: the one in CAPTURE_DIR, else irprobe-report is run)")
    mo.add_argument("-o", help="output file (default: CAPTURE_DIR/model.py)")
    args = parser.parse_args(argv)
    try:
        return {"export": cmd_export, "check": cmd_check, "model": cmd_model}[args.command](args)
    except CaptureError as e:
        print("irprobe: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("irprobe: %s: %s" % (e.filename or "", e.strerror or e), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
