"""The package's format table against irprobe-report --describe-formats, and its size rules."""
import json
import subprocess

import numpy as np
import pytest

from irprobe import formats


def test_format_table_equals_describe_formats(tool_paths):
    out = subprocess.run([tool_paths["report"], "--describe-formats"], check=True, capture_output=True, timeout=30)
    described = json.loads(out.stdout)
    mine = formats.describe()
    # per file first, so a drift names the kind
    assert [f["ext"] for f in mine["files"]] == [f["ext"] for f in described["files"]]
    for a, b in zip(mine["files"], described["files"]):
        assert a == b, a["ext"]
    assert mine == described


@pytest.mark.parametrize("kind", [k for k in formats.FILES if k.fields], ids=lambda k: k.ext)
def test_record_dtype_covers_the_file(kind):
    dt = formats.record_dtype(kind)
    assert dt.itemsize == kind.bytes
    for f in kind.fields:
        assert dt.fields[f.name][1] == f.offset
        assert dt.fields[f.name][0].itemsize == np.dtype(formats.DTYPES[f.type]).itemsize * f.count


@pytest.mark.parametrize("w,h,expected", [
    (320, 240, (320, 240, 160, 120)), (161, 121, (161, 121, 80, 60)), (1000, 1000, (1000, 1000, 500, 500)),
    (1, 240, (1, 240, 0, 120)), (1001, 240, (160, 120, 80, 60)), (320, 0, (160, 120, 80, 60)),
    (-320, 240, (160, 120, 80, 60))])
def test_settle_geometry(w, h, expected):
    assert tuple(formats.settle_geometry(w, h)) == expected


@pytest.mark.parametrize("nsegs,thr,table,gain", [
    (0, 0, 0, True), (1, 2, 76800, True), (327, 654, 25113600, True), (328, 656, 25190400, False),
    (2047, 4094, 157209600, False), (2048, 4096, 157286400, False), (55925, 4096, 72704, False),
    (0x7fffffff, 4096, 0xFFFED400, False), (0x80000001, 2, 76800, False)])
def test_nsegs_sizes_wrap_as_the_tool_computes_them(nsegs, thr, table, gain):
    assert formats.thr_bytes(nsegs) == thr
    assert formats.table_bytes(nsegs) == table
    assert formats.gain_written(nsegs) == gain
