"""Prints every pair file of a capture as the irprobe package reads it, as
one JSON object in the layout irprobe_ksy_decode prints: {"pair_000.win":
{"hi": 5, ...}, "pair_000.raw": {"values": [...]}, ...}; elements the
package masks (not in the file) are left out.

usage: python3 python_decode.py CAPTURE_DIR   (with python/ on PYTHONPATH)
"""
import json
import sys

import numpy as np

import irprobe
from irprobe import formats


def held(value):
    """The elements of value that are not masked, flattened, as Python numbers."""
    return np.ma.asarray(value).compressed().tolist()


def decoded(kind, value):
    if kind.fields is None:
        return {"values": held(value)}
    out = {}
    for f in kind.fields:
        elements = held(value[f.name])
        if f.count > 1:
            out[f.name] = elements
        elif elements:
            out[f.name] = elements[0]
    return out


def main(path):
    cap = irprobe.open_capture(path)
    files = {}
    for pair in cap:
        for ext, kind in formats.KINDS.items():
            value = pair.get(ext)
            if value is not None:
                files["pair_%03d.%s" % (pair.index, ext)] = decoded(kind, value)
    json.dump(files, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
