"""Reading a simulated capture: records, images, stacks and the report, each against the bytes on disk."""
import hashlib
import os

import numpy as np
import pytest

import irprobe
from irprobe import formats

RECORDS = [k for k in formats.FILES if k.shape == "record"]
ARRAYS = [k for k in formats.FILES if k.shape != "record"]


@pytest.fixture(scope="module")
def cap(capture_dir):
    return irprobe.open_capture(capture_dir)


def _bytes(pair, ext):
    with open(pair.files[ext].path, "rb") as f:
        return f.read()


def test_geometry_pairs_and_ffc_from_the_report(cap):
    assert tuple(cap.geometry) == (320, 240, 160, 120)
    assert cap.pair_count == 6 and not cap.ffc_assumed and cap.notes == ()
    # the tool switches FFC on before pair N // 3 and off before 2N // 3
    assert (cap.ffc_on, cap.ffc_off) == (2, 4)
    assert cap.phases.tolist() == [0, 0, 1, 1, 2, 2]
    # the counters agree: ffcstate is 1 exactly while FFC is on
    assert (cap.records("cnt")["ffcstate"] == (cap.phases == 1)).all()


@pytest.mark.parametrize("kind", RECORDS, ids=lambda k: k.ext)
def test_every_record_field_equals_the_bytes_at_its_offset(cap, kind):
    for pair in cap:
        rec = pair.get(kind.ext)
        data = _bytes(pair, kind.ext)
        assert len(data) == kind.bytes
        for f in kind.fields:
            want = np.frombuffer(data, dtype=formats.DTYPES[f.type], count=f.count, offset=f.offset)
            assert np.array_equal(np.atleast_1d(rec[f.name]), want), (pair.index, f.name)


@pytest.mark.parametrize("kind", ARRAYS, ids=lambda k: k.ext)
def test_arrays_have_their_type_and_shape_and_equal_the_file(cap, kind):
    g = cap.geometry
    shapes = {"display": (g.disp_h, g.disp_w), "display3": (g.disp_h, g.disp_w, 3),
              "sensor": (g.sens_h, g.sens_w), "callback3": (240, 320, 3)}
    for pair in cap:
        arr = pair.get(kind.ext)
        assert type(arr) is np.ndarray, (pair.index, type(arr))
        assert arr.dtype == np.dtype(formats.DTYPES[kind.type])
        assert arr.shape == shapes.get(kind.shape, (len(_bytes(pair, kind.ext)) // arr.itemsize,))
        assert arr.tobytes() == _bytes(pair, kind.ext)
        assert np.array_equal(getattr(pair, kind.ext), arr)


def _codes(pixels):
    p = np.asarray(pixels, dtype=np.uint32).reshape(-1, 3)
    return p[:, 0] << 16 | p[:, 1] << 8 | p[:, 2]


def test_rgb_is_blue_first_and_rgb_order_turns_it_around(cap):
    # every colour of the image is a palette entry stored B, G, R (gray and rgb may come from
    # different frames, so the test does not pair them pixel by pixel)
    for pair in cap:
        entries = pair.pal.reshape(256, 4)
        for image in (pair.rgb, pair.cbrgb):
            assert np.isin(_codes(image), _codes(entries[:, :3])).all()
            assert np.isin(_codes(irprobe.rgb_order(image)), _codes(entries[:, 2::-1])).all()
            assert not np.isin(_codes(irprobe.rgb_order(image)), _codes(entries[:, :3])).all()


def test_sample_points_agree_with_the_files(cap):
    for pair in cap:
        raw, gray, t32 = pair.raw, pair.gray, pair.t32.reshape(-1)
        assert [(p["x"], p["y"]) for p in pair.points] == list(formats.SAMPLE_POINTS)
        for p in pair.points:
            x, y = int(p["x"]), int(p["y"])
            assert (p["rx"], p["ry"]) == (x // 2, y // 2)
            assert p["raw"] == raw[y // 2, x // 2]
            assert p["gray"] == gray[y, x]
            # the tool reads temp32 at the display index y * W + x of its temperature buffer
            i = y * cap.geometry.disp_w + x
            assert p["temp32"] == (t32[i] if i < t32.size else 0)


def test_report_lines_equal_the_records(cap):
    rep = cap.report
    win, cnt = cap.records("win"), cap.records("cnt")
    for name in formats.record_dtype(formats.KINDS["win"]).names:
        assert np.array_equal(rep.lines["window"][name].data, win[name]), name
    window = rep.lines["window"]
    assert np.array_equal(window["span"].data, np.where(win["lo"] < win["hi"], win["hi"] - win["lo"], 0))
    for name in cnt.dtype.names:
        assert np.array_equal(rep.lines["cnt"][name].data, cnt[name])
    win2 = cap.records("win2")
    for name in rep.lines["win2"].dtype.names:
        assert np.array_equal(rep.lines["win2"][name].data, win2[name])
    nuc = cap.records("nuctab")
    for t in ("th", "g0", "g1"):
        for i in range(4):
            assert np.array_equal(rep.lines["nuctab"]["%s_%d" % (t, i)].data, nuc[t][:, i])
    modes = cap.records("modes")
    assert np.array_equal(modes["fdc2"], modes["fdc"])
    for name in ("fd8", "fdc", "fe0", "fe4", "11c"):
        assert np.array_equal(rep.lines["modes"][name].data, modes[name])
    # the pair lines: one per pair in order; frame counts never go back
    assert rep.pairs["index"].tolist() == list(range(6))
    assert (np.diff(rep.pairs["frames"]) >= 0).all() and (np.diff(rep.pairs["fcnt"]) >= 0).all()
    assert (rep.pairs["cb_w"] == 320).all() and (rep.pairs["cb_h"] == 240).all()


def test_report_start_and_end_values(cap):
    rep = cap.report
    assert rep.done and rep.complete
    assert tuple(rep.startup["boundary"].tolist()) == (30.0, 44.0, 37.0)
    assert rep.startup["start_result"]["start"] == 1 and rep.startup["warming"]["warmup_ms"] == 0
    assert rep.startup["channels"]["chan"].tolist() == [0]
    assert rep.startup["device_words"]["offset"].tolist() == list(range(0x240, 0x2b8, 8))
    last = cap[-1]
    stats = rep.frame_stats
    assert (stats["raw_min"], stats["raw_max"]) == (last.raw.min(), last.raw.max())
    assert stats["raw_mean"] == pytest.approx(last.raw.mean(), abs=0.0501)
    assert (stats["gray_min"], stats["gray_max"]) == (last.gray.min(), last.gray.max())
    counts = np.bincount(last.gray.reshape(-1), minlength=256)
    assert rep.histogram["bin"].tolist() == np.flatnonzero(counts).tolist()
    assert np.array_equal(rep.histogram["count"], counts[counts > 0])
    # the simulated record's calibration constants
    assert {(int(r["offset"]), int(r["value"])) for r in rep.scan["scan_u32"]} >= {(0x128, 25167)}
    assert rep.scan["scan_double"]["value"].tolist() == [25163.5]
    assert 0x4000 in rep.scan["scan_lut"]["offset"].tolist()


def test_stack_and_records_equal_the_pairs(cap, tmp_path):
    raw = cap.stack("raw")
    assert type(raw) is np.ndarray and raw.shape == (6, 120, 160)
    assert np.array_equal(raw, np.stack([p.raw for p in cap]))
    mapped = cap.stack("raw", mmap=tmp_path / "raw.npy")
    assert isinstance(mapped, np.memmap) and not mapped.flags.writeable
    assert np.array_equal(mapped, raw)
    assert cap.stack("hist").shape == (6, 256)
    win = cap.records("win")
    assert win.shape == (6,) and [tuple(r) for r in win] == [tuple(p.win.tolist()) for p in cap]
    assert cap.stack("win").dtype == win.dtype


def test_ref_changes_when_ffc_is_switched_on(cap):
    ref = cap.stack("ref").astype(np.int32)
    assert (ref[0] == ref[1]).all()          # no reference taken before FFC
    assert (ref[cap.ffc_on] != ref[cap.ffc_on - 1]).any()


def test_without_report_geometry_from_hdr_and_ffc_assumed(capture_dir, cap):
    bare = irprobe.open_capture(capture_dir, report=False)
    assert bare.report is None and bare.ffc_assumed
    assert bare.geometry == cap.geometry and bare.geometry_from.endswith("pair_000.hdr")
    assert (bare.ffc_on, bare.ffc_off) == (6 // 3, 6 * 2 // 3)
    assert bare[0].points is None
    assert np.array_equal(bare.stack("raw"), cap.stack("raw"))


def test_absent_files_are_none(captures):
    cap = irprobe.open_capture(captures["absent"])
    for pair in cap:
        for ext in ("ref", "b00", "b07", "smo", "smoacc", "f20", "e0acc", "e0buf", "stream", "t32", "bar",
                    "barinfo"):
            assert pair.get(ext) is None, ext
        assert pair.raw is not None
    ref = cap.stack("ref")
    assert isinstance(ref, np.ma.MaskedArray) and ref.shape == (6, 120, 160) and ref.mask.all()
    assert np.ma.getmaskarray(cap.records("stream")["2d78"]).all()


def test_unreadable_sources_give_fully_masked_images(captures):
    cap = irprobe.open_capture(captures["stale"])
    ref = cap[0].ref
    assert isinstance(ref, np.ma.MaskedArray) and ref.shape == (120, 160) and ref.mask.all()
    assert cap[0].raw.shape == (120, 160)


def test_an_odd_display_size(captures):
    cap = irprobe.open_capture(captures["odd"])
    assert tuple(cap.geometry) == (161, 121, 80, 60)
    assert irprobe.open_capture(captures["odd"], report=False).geometry == cap.geometry
    pair = cap[1]
    assert pair.raw.shape == (60, 80) and pair.gray.shape == (121, 161) and pair.rgb.shape == (121, 161, 3)
    assert pair.cbrgb.shape == (121, 161, 3) and pair.t32.shape == (60, 80)
    raw = pair.raw.reshape(-1)
    for p in pair.points:  # the tool reads row * width + column of its buffer, 0 beyond it
        i = int(p["ry"]) * 80 + int(p["rx"])
        assert p["raw"] == (raw[i] if i < raw.size else 0)


def test_a_sensor_without_columns(captures, tmp_path):
    cap = irprobe.open_capture(captures["wide"])
    assert tuple(cap.geometry) == (1, 240, 0, 120)
    assert cap.stack("raw").shape == (6, 120, 0) and cap.stack("gray").shape == (6, 240, 1)
    assert cap.stack("t32", mmap=tmp_path / "t32.npy").shape == (6, 120, 0)
    assert (cap.report.points["raw"] == 0).all()
    from irprobe.exporting import export
    export(cap, tmp_path / "wide.npz")
    with np.load(tmp_path / "wide.npz") as z:
        assert z["raw"].shape == (6, 120, 0)


def _fingerprint(path):
    out = {}
    for e in sorted(os.scandir(path), key=lambda e: e.name):
        st = e.stat()
        with open(e.path, "rb") as f:
            out[e.name] = (st.st_size, st.st_mtime_ns, st.st_mode, hashlib.sha1(f.read()).hexdigest())
    return out


def test_reading_never_modifies_the_capture(capture_dir, tmp_path):
    before = _fingerprint(capture_dir)
    cap = irprobe.open_capture(capture_dir)
    for ext in formats.KINDS:
        cap.stack(ext)
    cap.stack("raw", mmap=tmp_path / "r.npy")
    from irprobe.exporting import export
    export(cap, tmp_path / "out.npz")
    assert _fingerprint(capture_dir) == before
