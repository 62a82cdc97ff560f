"""Benchmark (not a test): loading and exporting a 24-pair 320 x 240 capture,
each against its floor measured in the same run.

  stack:  cap.stack("raw") on an open capture  vs  numpy.fromfile over the same raw files in a loop
  open:   open_capture(dir).stack("raw") (the report parsed, every file checked)  vs  the same floor
  export: export(cap, out.npz)  vs  numpy.savez of the already-loaded arrays

Usage: /usr/bin/python3 python/bench/bench_load.py [CAPTURE_DIR] [--repeat N] [--tmp DIR]
Without CAPTURE_DIR a capture is made with the native build (IRPROBE_BIN,
IRPROBE_SIMLIB, else build/native) against the simulated SDK's fast scenario.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

import irprobe  # noqa: E402
from irprobe.capture import StackPlan  # noqa: E402
from irprobe.exporting import _arrays, _split, export  # noqa: E402

PAIRS = 24


def make_capture(where):
    tool = os.environ.get("IRPROBE_BIN", str(ROOT / "build/native/irprobe"))
    simlib = os.environ.get("IRPROBE_SIMLIB", str(ROOT / "build/native/simlib"))
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(simlib, "default"), IRSIM_SCENARIO="fast")
    with open(os.path.join(where, "report.txt"), "wb") as out:
        subprocess.run([tool, where, str(PAIRS), "0"], stdout=out, env=env, check=True, timeout=120)
    return where


def timed(fn, repeat):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("capture", nargs="?")
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("--tmp", help="directory for the capture and the .npz files (default: the system's temp dir; "
                                  "a tmpfs such as /dev/shm leaves disk write-back out of the figures)")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(dir=args.tmp) as tmp:
        capture = args.capture or make_capture(tmp)
        cap = irprobe.open_capture(capture)
        assert cap.pair_count == PAIRS and tuple(cap.geometry)[:2] == (320, 240), "need a 24-pair 320x240 capture"
        raw_paths = [p.files["raw"].path for p in cap]
        loaded = {}
        for key, arr, _ in _arrays(cap):
            data, mask = _split(cap.stack(key) if isinstance(arr, StackPlan) else arr)
            loaded[key] = data
            if mask is not None:
                loaded[key + "_mask"] = mask
        out_floor, out_export = os.path.join(tmp, "floor.npz"), os.path.join(tmp, "export.npz")

        def floor_load():
            return [np.fromfile(p, dtype="<u2") for p in raw_paths]

        def floor_savez():
            with open(out_floor, "wb") as f:
                np.savez(f, **loaded)

        cases = [
            ("raw stack, open_capture included", lambda: irprobe.open_capture(capture).stack("raw"), floor_load),
            ("  the same without the report", lambda: irprobe.open_capture(capture, report=False).stack("raw"),
             floor_load),
            ("raw stack of an open capture", lambda: cap.stack("raw"), floor_load),
            ("export to .npz", lambda: export(cap, out_export), floor_savez),
        ]
        for _ in range(3):  # warm the page cache and the interpreter
            for _, fn, floor in cases:
                fn()
                floor()
        print("%-40s %12s %12s %8s" % ("what (median of %d)" % args.repeat, "time ms", "floor ms", "ratio"))
        for name, fn, floor in cases:
            a, b = [], []
            for _ in range(args.repeat):  # interleaved, so both see the same machine load
                a += timed(fn, 1)
                b += timed(floor, 1)
            ma, mb = statistics.median(a) * 1e3, statistics.median(b) * 1e3
            print("%-40s %12.2f %12.2f %7.2fx" % (name, ma, mb, ma / mb))
        print("export size %.1f MB, floor size %.1f MB" % (os.path.getsize(out_export) / 1e6,
                                                          os.path.getsize(out_floor) / 1e6))


if __name__ == "__main__":
    main()
