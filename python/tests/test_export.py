"""Export to .npz (and .h5 when h5py is importable) round-trips the capture."""
import json
import os
import subprocess
import sys

import numpy as np
import pytest

import irprobe
import irprobe.exporting
from irprobe import formats
from irprobe.exporting import export

try:
    import h5py
except ImportError:
    h5py = None


@pytest.fixture(scope="module")
def cap(capture_dir):
    return irprobe.open_capture(capture_dir)


def _check(load, cap):
    for kind in formats.FILES:
        want = cap.stack(kind.ext)
        got = load(kind.ext)
        assert got.dtype == want.dtype and np.array_equal(got, np.ma.getdata(want)), kind.ext
    assert np.array_equal(load("phase"), cap.phases)
    assert load("ffc").tolist() == [cap.ffc_on, cap.ffc_off]
    assert load("geometry").tolist() == list(cap.geometry)
    assert np.array_equal(load("report_points"), cap.report.points)
    assert np.array_equal(load("report_pairs"), cap.report.pairs)
    assert np.array_equal(load("report_window"), cap.report.lines["window"].data)
    assert np.array_equal(load("report_histogram"), cap.report.histogram)


@pytest.mark.parametrize("chunk", [None, 1000, 50000], ids=["default", "rows-beyond-buffer", "some-rows-a-write"])
def test_npz_round_trip(cap, tmp_path, monkeypatch, chunk):
    if chunk:
        monkeypatch.setattr(irprobe.exporting, "_CHUNK", chunk)
    export(cap, tmp_path / "out.npz")
    with np.load(tmp_path / "out.npz") as z:
        _check(lambda k: z[k], cap)
        meta = json.loads(str(z["meta"]))
        assert not any(k.endswith("_mask") for k in z.files)
    assert meta["raw"]["unit"] == "sensor counts" and meta["win"]["fields"] == list(cap.records("win").dtype.names)


@pytest.mark.parametrize("chunk", [None, 1000])
def test_npz_keeps_masks(captures, tmp_path, monkeypatch, chunk):
    if chunk:
        monkeypatch.setattr(irprobe.exporting, "_CHUNK", chunk)
    cap = irprobe.open_capture(captures["stale"])
    export(cap, tmp_path / "stale.npz")
    with np.load(tmp_path / "stale.npz") as z:
        assert z["ref_mask"].all() and not z["ref"].any() and z["ref"].shape == (6, 120, 160)
        assert np.array_equal(z["raw"], cap.stack("raw"))
    cap = irprobe.open_capture(captures["absent"])
    export(cap, tmp_path / "absent.npz")
    with np.load(tmp_path / "absent.npz") as z:
        assert z["ref_mask"].all() and z["ref"].shape == (6, 120, 160)
        assert z["stream_mask"].all() and not z["raw"].size == 0


@pytest.mark.skipif(h5py is None, reason="h5py is not importable")
def test_h5_round_trip_with_attributes(cap, tmp_path):
    export(cap, tmp_path / "out.h5")
    with h5py.File(tmp_path / "out.h5", "r") as f:
        _check(lambda k: f[k][()], cap)
        assert f["raw"].attrs["unit"] == "sensor counts"
        assert list(f["win"].attrs["fields"]) == list(cap.records("win").dtype.names)
        assert f["t32"].attrs["content"] == formats.KINDS["t32"].content


def _cli(*args):
    package_dir = os.path.dirname(os.path.dirname(irprobe.__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package_dir, os.environ.get("PYTHONPATH")])))
    return subprocess.run([sys.executable, "-m", "irprobe"] + [str(a) for a in args], capture_output=True, text=True,
                          timeout=60, env=env)


def test_command_line(capture_dir, tmp_path):
    ok = _cli("export", capture_dir, tmp_path / "cli.npz")
    assert ok.returncode == 0 and ok.stderr == ""
    with np.load(tmp_path / "cli.npz") as z:
        assert z["raw"].shape == (6, 120, 160)
    bad = _cli("export", tmp_path / "nope", tmp_path / "x.npz")
    assert bad.returncode == 1 and bad.stderr.strip() == "irprobe: %s: no such directory" % (tmp_path / "nope")
    wrong = _cli("export", capture_dir, tmp_path / "x.csv")
    assert wrong.returncode == 1 and "must end in .npz, .h5 or .hdf5" in wrong.stderr
    assert _cli("export", capture_dir).returncode == 2
    bare = _cli("export", capture_dir, tmp_path / "bare.npz", "--no-report")
    assert bare.returncode == 0
    with np.load(tmp_path / "bare.npz") as z:
        assert "report_pairs" not in z.files and z["ffc"].tolist() == [2, 4]
    other = _cli("export", capture_dir, tmp_path / "o.npz", "--report", tmp_path / "none.txt")
    assert other.returncode == 1 and "none.txt: cannot read the report" in other.stderr
