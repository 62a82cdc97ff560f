"""Every kind of bad input gives irprobe.CaptureError naming the file and the reason."""
import os
import re
import shutil
import warnings

import numpy as np
import pytest

import irprobe
import irprobe.exporting


def _truncate(path, size):
    with open(path, "r+b") as f:
        f.truncate(size)


def _append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def _edit_report(d, fn):
    p = d / "report.txt"
    p.write_text(fn(p.read_text()))


def test_missing_directory(tmp_path):
    with pytest.raises(irprobe.CaptureError, match="%s: no such directory" % re.escape(str(tmp_path / "nope"))):
        irprobe.open_capture(tmp_path / "nope")


def test_not_a_directory(capture_dir):
    with pytest.raises(irprobe.CaptureError, match="report.txt: not a directory"):
        irprobe.open_capture(capture_dir / "report.txt")


def test_directory_without_pair_files(tmp_path):
    (tmp_path / "pair_1.raw").write_bytes(b"")      # not a name the tool writes
    (tmp_path / "pair_0001.raw").write_bytes(b"")   # nor this
    with pytest.raises(irprobe.CaptureError, match="holds no pair_NNN files"):
        irprobe.open_capture(tmp_path)


def _kinds(cap, i):
    return set(cap[i].files)


# A damaged or missing file is noted (and warned about); every other file of
# its pair, and every other pair, is kept. `gone` is what no longer reads as
# the file's data: a file that is not read, or a missing one.
@pytest.mark.parametrize("damage,pair,gone,why", [
    (lambda d: _truncate(d / "pair_001.raw", 38399), 1, (), r"pair_001.raw: holds 38399 of 38400 bytes: truncated"),
    (lambda d: _append(d / "pair_002.gray", b"\0"), 2, ("gray",), r"pair_002.gray: holds 76801 bytes, more than the 76800"),
    (lambda d: _truncate(d / "pair_003.cnt", 12), 3, (), r"pair_003.cnt: holds 12 of 16 bytes: truncated"),
    (lambda d: _append(d / "pair_000.ref", b"\0\0"), 0, ("ref",), r"pair_000.ref: holds 38402 bytes, more than"),
    (lambda d: _append(d / "pair_000.thr", b"\0\0"), 0, ("thr",), r"pair_000.thr: holds 4 bytes, more than the 2"),
    (lambda d: _truncate(d / "pair_004.cbrgb", 300), 4, ("cbrgb",), r"pair_004.cbrgb: holds 300 bytes, which fits neither"),
    (lambda d: _truncate(d / "pair_004.cbrgb", 0), 4, (), r"pair_004.cbrgb: empty, although the report's cb=320x240"),
    (lambda d: os.remove(d / "pair_002.cnt"), 2, ("cnt",), r"pair_002.cnt: missing, although 5 of 6 pairs have one"),
    (lambda d: os.remove(d / "pair_005.raw"), 5, ("raw",), r"pair_005.raw: missing"),
    (lambda d: os.remove(d / "pair_001.ref"), 1, ("ref",), r"pair_001.ref: missing, although the report says pair 1 wrote it"),
    (lambda d: os.remove(d / "pair_001.t32"), 1, ("t32",), r"pair_001.t32: missing, although the report says"),
    (lambda d: [os.remove(d / ("pair_003." + e)) for e in ("win", "raw", "gray")], 3, ("win", "raw", "gray"),
     r"pair_003.win: missing"),
    (lambda d: os.mkdir(d / "pair_002.lut") if not os.remove(d / "pair_002.lut") else None, 2, ("lut",),
     r"pair_002.lut: not a regular file"),
])
def test_damaged_files_are_noted_and_the_rest_kept(capture_dir, copy_of, damage, pair, gone, why):
    whole = irprobe.open_capture(capture_dir)
    d = copy_of(capture_dir)
    damage(d)
    with pytest.warns(UserWarning, match=why):
        cap = irprobe.open_capture(d)
    assert any(re.search(why, n) for n in cap.notes), cap.notes
    assert len(cap) == len(whole)
    assert _kinds(cap, pair) == _kinds(whole, pair) - set(gone)
    for ext in gone:
        assert cap[pair].get(ext) is None
    for i in range(len(whole)):
        if i != pair:
            assert _kinds(cap, i) == _kinds(whole, i)
    for ext in _kinds(cap, pair):
        if not any(ext in n for n in cap.notes):
            assert np.array_equal(np.asarray(cap[pair].get(ext)), np.asarray(whole[pair].get(ext))), ext


def test_a_truncated_file_reads_as_its_prefix_with_the_rest_masked(capture_dir, copy_of):
    d = copy_of(capture_dir)
    _truncate(d / "pair_001.raw", 1000)
    with pytest.warns(UserWarning, match="pair_001.raw: holds 1000 of 38400"):
        cap = irprobe.open_capture(d)
    raw, whole = cap[1].raw, irprobe.open_capture(capture_dir)[1].raw
    assert isinstance(raw, np.ma.MaskedArray) and raw.shape == whole.shape
    assert np.array_equal(raw.reshape(-1)[:500], whole.reshape(-1)[:500])
    assert raw.mask.reshape(-1)[500:].all() and not raw.mask.reshape(-1)[:500].any()


@pytest.mark.parametrize("damage,why", [
    (lambda d: _truncate(d / "pair_000.hdr", 8), r"no pair has a readable .hdr|pair_000.hdr: 8 bytes, too short"),
    (lambda d: os.remove(d / "pair_000.hdr"), r"pair_000.hdr: missing"),
])
def test_a_damaged_first_header_without_report_is_outvoted(capture_dir, copy_of, damage, why):
    d = copy_of(capture_dir)
    os.remove(d / "report.txt")
    damage(d)
    with pytest.warns(UserWarning):
        cap = irprobe.open_capture(d)
    assert any(re.search(why, n) for n in cap.notes), cap.notes
    assert (cap.geometry.disp_w, cap.geometry.disp_h) == (320, 240)


def test_a_header_that_disagrees_with_most_pairs_is_noted_whichever_pair_it_is(capture_dir, copy_of):
    d = copy_of(capture_dir)
    os.remove(d / "report.txt")
    with open(d / "pair_000.hdr", "r+b") as f:
        f.seek(4)
        f.write(np.array([160, 120], dtype="<i4").tobytes())
    with pytest.warns(UserWarning, match="pair_000.hdr: gives disp 160x120 where 5 of 6 pairs give 320x240"):
        cap = irprobe.open_capture(d)
    assert (cap.geometry.disp_w, cap.geometry.disp_h) == (320, 240)
    assert cap[1].gray.shape == (240, 320)


def test_file_times_never_drop_a_file(capture_dir, copy_of):
    whole = irprobe.open_capture(capture_dir, report=False)
    d = copy_of(capture_dir)
    os.remove(d / "report.txt")
    # one file touched, one pair made an hour older: only notes
    os.utime(d / "pair_002.raw")
    old = os.stat(d / "pair_000.win").st_mtime - 3600
    for p in d.glob("pair_004.*"):
        os.utime(p, (old, old))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cap = irprobe.open_capture(d)
    assert len(cap) == len(whole)
    assert all(_kinds(cap, i) == _kinds(whole, i) for i in range(len(whole)))
    assert any("pair_004 on are older than those of the pair before" in n for n in cap.notes), cap.notes
    assert not any("pair_002" in n or "pair_003 on" in n for n in cap.notes), cap.notes  # the touch moved nothing


def test_damaged_files_without_report(capture_dir, copy_of):
    d = copy_of(capture_dir)
    os.remove(d / "report.txt")
    _truncate(d / "pair_001.raw", 100)
    with pytest.warns(UserWarning, match=r"pair_001.raw: holds 100 of 38400 bytes"):
        cap = irprobe.open_capture(d)
    assert len(cap) == PAIRS_OF(capture_dir)


def PAIRS_OF(d):
    return len(irprobe.open_capture(d, report=False))


def _bump_window(t, pairs=1):
    return re.sub(r"window hi=(\d+)", lambda m: "window hi=%d" % (int(m.group(1)) + 1), t, count=pairs)


@pytest.mark.parametrize("edit,why", [
    (lambda t: t.replace("disp 320x240, sensor 160x120", "disp 160x120, sensor 80x60"),
     r"pair_000.gray holds 76800 bytes, but the report .* says disp 160x120: a report from another run"),
    (lambda t: _bump_window(t, 4), r"pair_000.win holds .* the report's window line .* a report from another run"),
    (lambda t: re.sub(r"f10=(\d+)", "f10=7777", t, count=4), r"pair_000.cnt holds .* a report from another run"),
    (lambda t: t.replace("capturing 6 pairs", "capturing 0 pairs").split("  nuctab")[0], "printed no pairs"),
])
def test_report_from_another_run(capture_dir, copy_of, edit, why):
    d = copy_of(capture_dir)
    _edit_report(d, edit)
    with pytest.raises(irprobe.CaptureError, match=why):
        irprobe.open_capture(d)
    irprobe.open_capture(d, report=False)  # the files alone still read


# One pair disagreeing (or half of them) is noted, as irprobe-report notes it; most pairs disagreeing is
# refused (above).
@pytest.mark.parametrize("edit,why", [
    (_bump_window, r"pair_000's files \(pair_000.win holds .* the report's window line .*\): overwritten by another run"),
    (lambda t: re.sub(r"f10=(\d+)", "f10=7777", t, count=1), r"pair_000's files \(pair_000.cnt holds "),
    (lambda t: re.sub(r"raw@\( 40, 30\)= *\d+", "raw@( 40, 30)=    1", t, count=1),
     r"pair_000's files \(pair_000.raw holds \d+ at \(40, 30\)"),
    (lambda t: _bump_window(t, 3), r"pair_002's files \(pair_002.win holds "),
])
def test_a_report_that_disagrees_with_some_pairs_is_noted(capture_dir, copy_of, edit, why):
    d = copy_of(capture_dir)
    _edit_report(d, edit)
    with pytest.warns(UserWarning, match="the report disagrees with") as caught:
        cap = irprobe.open_capture(d)
    noted = [n for n in cap.notes if "the report disagrees with" in n]
    assert noted and re.search(why, "\n".join(noted)), cap.notes
    assert [str(w.message) for w in caught if "disagrees" in str(w.message)] == noted
    assert cap.pair_count == 6


def test_the_report_of_another_scenario(captures, copy_of):
    # The simulated camera repeats its first frames from run to run, so how many pairs' values disagree with
    # the other run's report varies: most of them is an error, fewer are noted pair by pair. The files that
    # report says were not written (null pointers, no temperature data) are always left out as an earlier run's.
    d = copy_of(captures["default"])
    shutil.copy(captures["absent"] / "report.txt", d / "report.txt")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            cap = irprobe.open_capture(d)
        except irprobe.CaptureError as e:
            assert re.search("report.txt: pair_00[0-5].* a report from another run", str(e)), str(e)
            return
    disagree = [n for n in cap.notes if "the report disagrees with" in n]
    assert [str(w.message) for w in caught] == list(cap.notes)  # every note is also a warning
    assert len(disagree) * 2 <= cap.pair_count
    for p in cap:
        assert p.ref is None and p.t32 is None and p.b00 is None and p.stream is None and p.bar is None
    assert sum("an earlier run's" in n for n in cap.notes) >= 5 * cap.pair_count


def test_missing_report_file(capture_dir, tmp_path):
    with pytest.raises(irprobe.CaptureError, match="nope.txt: cannot read the report"):
        irprobe.open_capture(capture_dir, report=tmp_path / "nope.txt")


def test_files_beyond_the_reports_pairs_are_ignored(capture_dir, copy_of):
    d = copy_of(capture_dir)
    for p in list(d.glob("pair_000.*")):
        shutil.copy(p, d / p.name.replace("pair_000", "pair_006"))
    cap = irprobe.open_capture(d)
    assert cap.pair_count == 6 and "beyond the report's pairs" in " ".join(cap.notes)


def test_a_conditional_file_the_report_says_was_not_written_is_an_earlier_runs(captures, copy_of):
    d = copy_of(captures["absent"])
    shutil.copy(captures["default"] / "pair_002.ref", d / "pair_002.ref")
    shutil.copy(captures["default"] / "pair_002.t32", d / "pair_002.t32")
    cap = irprobe.open_capture(d)
    assert cap[2].ref is None and cap[2].t32 is None
    assert sum("an earlier run's): ignored" in n for n in cap.notes) == 2


def test_a_file_changed_after_opening(capture_dir, copy_of):
    d = copy_of(capture_dir)
    cap = irprobe.open_capture(d)
    _truncate(d / "pair_001.raw", 0)
    with pytest.raises(irprobe.CaptureError, match="pair_001.raw: changed since the capture was opened"):
        cap[1].raw
    with pytest.raises(irprobe.CaptureError, match="pair_001.raw: changed"):
        cap.stack("raw")


def test_a_readable_prefix_is_masked_not_zero_filled(capture_dir, copy_of, tmp_path, monkeypatch):
    d = copy_of(capture_dir)
    _truncate(d / "pair_001.ref", 4096)
    _truncate(d / "pair_001.hdr", 20)
    cap = irprobe.open_capture(d)
    ref = cap[1].ref
    assert isinstance(ref, np.ma.MaskedArray) and ref.shape == (120, 160)
    assert ref.count() == 2048 and np.array_equal(ref.compressed(), np.fromfile(d / "pair_001.ref", "<u2"))
    stack = cap.stack("ref")
    assert np.ma.getmaskarray(stack).sum() == 19200 - 2048
    hdr = cap[1].hdr
    assert hdr["width"] == 320 and hdr.mask["size_image"] and not hdr.mask["compression"]
    assert np.ma.getmaskarray(cap.records("hdr")["colours"])[1].all()
    for chunk in (irprobe.exporting._CHUNK, 1000):  # rows gathered, and rows larger than the buffer
        monkeypatch.setattr(irprobe.exporting, "_CHUNK", chunk)
        irprobe.exporting.export(cap, tmp_path / "prefix.npz")
        with np.load(tmp_path / "prefix.npz") as z:
            assert np.array_equal(z["ref"], stack.data) and np.array_equal(z["ref_mask"], stack.mask)
            assert z["hdr_mask"].tolist() == [False, True] + [False] * 4


def test_unknown_kind(capture_dir):
    cap = irprobe.open_capture(capture_dir)
    with pytest.raises(irprobe.CaptureError, match="'nope' is not a file kind"):
        cap[0].get("nope")
    with pytest.raises(irprobe.CaptureError, match="'raw' is not a word record"):
        cap.records("raw")
    with pytest.raises(AttributeError):
        cap[0].nope
    with pytest.raises(irprobe.CaptureError, match="win is a word record of 32 bytes a pair"):
        cap.stack("win", mmap="unused.npy")


def test_writing_onto_a_file_of_the_capture_is_refused(capture_dir, copy_of):
    d = copy_of(capture_dir)
    (d / "pair_000.npz").symlink_to(d / "pair_000.raw")
    cap = irprobe.open_capture(d)
    before = (d / "pair_000.raw").read_bytes()
    with pytest.raises(irprobe.CaptureError, match="pair_000.raw: is a file of the capture"):
        cap.stack("raw", mmap=d / "pair_000.raw")
    with pytest.raises(irprobe.CaptureError, match="pair_000.npz: is a file of the capture"):
        irprobe.exporting.export(cap, d / "pair_000.npz")
    assert (d / "pair_000.raw").read_bytes() == before


def test_a_report_cut_short_reads_only_its_whole_pairs(capture_dir, copy_of):
    d = copy_of(capture_dir)
    _edit_report(d, lambda t: t[:t.index("[3] ")])
    cap = irprobe.open_capture(d)
    assert cap.pair_count == 3 and cap.stack("raw").shape == (3, 120, 160)
    notes = " ".join(cap.notes)
    assert "ended after 3 of its 6 pairs" in notes
    assert "3 pair(s) from pair_003 on are beyond the report's pairs" in notes
