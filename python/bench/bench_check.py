"""Benchmark (not a test): irprobe.check of a three-kind model (gray, rgb, hist) over a
24-pair 320 x 240 capture against its floor, measured in the same run.

  check:  irprobe.check(cap, model, integrity={})
  floor:  the model's own work: each function called on each pair, reading its inputs
          through the pair as check has it do, without any comparison
  (also shown: the model's numpy operations alone, on inputs already in memory)

Usage: /usr/bin/python3 python/bench/bench_check.py [CAPTURE_DIR] [--repeat N]
Without CAPTURE_DIR a capture is made with the native build (IRPROBE_BIN,
IRPROBE_SIMLIB, else build/native) against the simulated SDK's fast scenario.
"""
import argparse
import statistics
import sys
import tempfile
import types
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from bench_load import PAIRS, make_capture, timed  # noqa: E402

import irprobe  # noqa: E402


def gray(pair, prev):
    lo, hi = int(pair.win["lo"]), int(pair.win["hi"])
    idx = (np.clip(pair.raw.astype(np.int64), lo, hi) - lo) * 1023 // (hi - lo)
    return pair.lut[idx].repeat(2, axis=0).repeat(2, axis=1)


def rgb(pair, prev):
    return pair.pal.reshape(256, 4)[pair.gray][..., :3]


def hist(pair, prev):
    raw = pair.raw.astype(np.int64)
    return np.bincount(((raw - raw.min()) >> int(pair.win["shift"])).ravel(), minlength=256)[:256]


MODEL = {"gray": gray, "rgb": rgb, "hist": hist}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("capture", nargs="?")
    ap.add_argument("--repeat", type=int, default=15)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        cap = irprobe.open_capture(args.capture or make_capture(tmp))
        assert cap.pair_count == PAIRS and tuple(cap.geometry)[:2] == (320, 240), "need a 24-pair 320x240 capture"

        def floor():
            prev = None
            for pair in cap:
                for fn in MODEL.values():
                    fn(pair, prev)
                prev = pair

        loaded = [types.SimpleNamespace(**{k: p.get(k) for k in ("raw", "win", "lut", "pal", "gray")}) for p in cap]

        def numpy_alone():
            for pair in loaded:
                for fn in MODEL.values():
                    fn(pair, None)

        result = irprobe.check(cap, MODEL, integrity={})
        assert all(len(v) == PAIRS for v in result.kinds.values())
        t_check = statistics.median(timed(lambda: irprobe.check(cap, MODEL, integrity={}), args.repeat))
        t_floor = statistics.median(timed(floor, args.repeat))
        t_alone = statistics.median(timed(numpy_alone, args.repeat))
        print("check of gray, rgb, hist over %d pairs: %.1f ms; the model's own work: %.1f ms; %.2fx (goal: 3x); "
              "its numpy operations alone: %.1f ms (%.2fx)"
              % (PAIRS, 1e3 * t_check, 1e3 * t_floor, t_check / t_floor, 1e3 * t_alone, t_check / t_alone))


if __name__ == "__main__":
    main()
