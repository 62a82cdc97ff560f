"""irprobe.check and the model commands on a 24-pair simulated capture at 25 Hz."""
import json
import os
import re
import stat
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

import irprobe
from irprobe.__main__ import main
from irprobe.check import compare
from irprobe.checkpage import png
from irprobe.modelgen import exact_kind, key_of
from irprobe.relations import PairIntegrity

PAIRS24 = 24
DUMP_KINDS = ("gray", "rgb", "raw", "lut", "win", "hist", "pal")


def _truth_from_call_log(text, pairs):
    """Per pair, whether the call log shows every file the models below read came from one frame:
    the RGB call saw no newer frame begin (so the gray copy just before it is its frame) and no
    frame was made between the RGB call and the colour-bar call (raw, pal and the state dump)."""
    saw = {}
    for name, n, e in re.findall(r"saw\((MAG_GetOutputBMPdataRGB24|MAG_GetTemperatureData_Raw|"
                                 r"MAG_GetOutputColorBardata),(\d+),(\d+)\)", text):
        saw.setdefault(name, []).append((int(n), int(e)))
    rgb, temp, bar = (saw.get(k, []) for k in ("MAG_GetOutputBMPdataRGB24", "MAG_GetTemperatureData_Raw",
                                               "MAG_GetOutputColorBardata"))
    assert len(rgb) == len(temp) == len(bar) == pairs, (len(rgb), len(temp), len(bar))
    return [r[0] == r[1] == t[0] == b[0] for r, t, b in zip(rgb, temp, bar)]


@pytest.fixture(scope="module")
def cap24(tool_paths, tmp_path_factory):
    """(capture dir, its page's relations JSON, integrity from the call log); the capture is read-only."""
    base = tmp_path_factory.mktemp("cap24")
    d, scen, log = base / "capture", base / "s.scenario", base / "calls.log"
    d.mkdir()
    # At 5 Hz a pair seldom mixes two frames; a machine busy enough to mix most of them gets a new
    # capture (the tests need a few whole pairs, whatever their number).
    scen.write_text("scenario=default\nfps=5\n")
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(tool_paths["simlib"], "default"),
               IRSIM_SCENARIO=str(scen), IRSIM_LOG=str(log))
    for _ in range(3):
        if log.exists():
            log.unlink()  # the simulated SDK appends to its log
        with open(d / "report.txt", "wb") as out:
            subprocess.run([tool_paths["bin"], str(d), str(PAIRS24), "0"], stdout=out, env=env, check=True,
                           timeout=300)
        if sum(_truth_from_call_log(log.read_text(), PAIRS24)) >= 3:
            break
    page = base / "page" / "x.html"
    page.parent.mkdir()
    subprocess.run([tool_paths["report"], str(d), str(d / "report.txt"), "-o", str(page)], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    whole = _truth_from_call_log(log.read_text(), PAIRS24)
    integrity = {i: PairIntegrity(i, () if w else DUMP_KINDS, "call log") for i, w in enumerate(whole)}
    for p in d.iterdir():
        p.chmod(stat.S_IRUSR)
    yield d, page.parent / "x.relations.json", integrity
    for p in d.iterdir():
        p.chmod(stat.S_IRUSR | stat.S_IWUSR)


# The simulated camera's pipeline as sim/README.md states it, written here
# with numpy alone (not through irprobe.modelkit).
def _gray(pair, prev, step=0):
    lo, hi = int(pair.win["lo"]), int(pair.win["hi"])
    idx = (np.clip(pair.raw.astype(np.int64), lo, hi) - lo) * 1023 // (hi - lo)
    sensor = pair.lut[np.minimum(idx + step, 1023)]
    return sensor.repeat(2, axis=0).repeat(2, axis=1)


def _rgb(pair, prev):
    return pair.pal.reshape(256, 4)[pair.gray][..., :3]


def _hist(pair, prev):
    raw = pair.raw.astype(np.int64)
    return np.bincount(((raw - raw.min()) >> int(pair.win["shift"])).ravel(), minlength=256)[:256]


HAND_MODEL = {"gray": _gray, "rgb": _rgb, "hist": _hist}


def test_a_hand_written_model_is_exact_in_every_whole_pair(cap24):
    d, _, integrity = cap24
    cap = irprobe.open_capture(d)
    result = irprobe.check(cap, HAND_MODEL, integrity=integrity)
    whole = [i for i, e in integrity.items() if e.whole]
    # How many pairs are whole depends on how busy the machine is (a slow run mixes more frames);
    # the test needs a few of each kind, whatever their number.
    assert len(whole) >= 3, "too few pairs certainly whole to test: %s" % whole
    for kind in HAND_MODEL:
        checked = {p.pair: p for p in result.kinds[kind]}
        assert sorted(checked) == list(range(PAIRS24))
        assert all(checked[i].exact and checked[i].whole for i in whole), (kind, checked)
        assert all(not checked[i].whole for i in checked if i not in whole)
    rows = {r.kind: r for r in result.summary()}
    assert rows["gray"].pairs_checked == len(whole) and rows["gray"].pairs_exact == len(whole)
    assert rows["gray"].mixed_checked == PAIRS24 - len(whole)
    assert result.exact


def test_a_model_off_by_one_lut_step_is_counted_as_numpy_counts_it(cap24):
    d, _, integrity = cap24
    cap = irprobe.open_capture(d)
    result = irprobe.check(cap, {"gray": lambda p, prev: _gray(p, prev, step=1)}, integrity=integrity)
    assert not result.exact
    for pc in result.kinds["gray"]:
        predicted, captured = _gray(cap[pc.pair], None, step=1), cap[pc.pair].gray
        differ = predicted != captured
        assert pc.mismatches == np.count_nonzero(differ) > 0
        assert np.array_equal(pc.map, differ)
        assert pc.max_abs_diff == np.abs(predicted.astype(int) - captured)[differ].max()
    row = result.summary()[0]
    worst = max((p for p in result.kinds["gray"] if p.whole), key=lambda p: p.mismatches)
    assert (row.pairs_exact, row.worst_pair) == (0, worst.pair)


def test_a_model_that_raises_is_reported_for_that_kind_and_pair_only(cap24):
    d, _, _ = cap24
    cap = irprobe.open_capture(d)

    def broken(pair, prev):
        if pair.index == 3:
            raise ZeroDivisionError("no window")
        return _hist(pair, prev)
    result = irprobe.check(cap, {"hist": broken, "rgb": _rgb}, integrity={})
    errors = [p for p in result.kinds["hist"] if p.error]
    assert [p.pair for p in errors] == [3] and not errors[0].exact
    assert "hist in pair 3: ZeroDivisionError: no window" in errors[0].error
    alone = irprobe.check(cap, {"rgb": _rgb}, integrity={}).kinds["rgb"]
    def brief(pcs):
        return [(p.pair, p.exact, p.mismatches, p.error) for p in pcs]
    assert len(result.kinds["hist"]) == PAIRS24 and brief(result.kinds["rgb"]) == brief(alone)
    assert {r.kind: r.errors for r in result.summary()} == {"hist": 1, "rgb": 0}


@pytest.mark.parametrize("pred,want,error", [
    (np.array([1.0, 2.0]), np.array([1, 2], np.uint8), None),                # whole floats cast
    (np.array([1, 300]), np.array([1, 2], np.uint8), r"1..300, outside uint8's 0..255"),
    (np.array([-1, 2]), np.array([1, 2], np.uint16), r"outside uint16"),
    (np.array([1.5, 2.0]), np.array([1, 2], np.uint8), r"fractions"),
    (np.array([np.nan, 2.0]), np.array([1, 2], np.uint8), r"NaN"),
    (np.zeros(3), np.array([1, 2], np.uint8), r"predicted shape \(3,\), the capture's is \(2,\)"),
    (np.array(["a", "b"]), np.array([1, 2], np.uint8), r"cannot be compared"),
    (np.int64(7), np.array([7], np.uint32), None),                            # a scalar for a one-element field
])
def test_predictions_are_cast_to_the_captured_type_or_refused_clearly(pred, want, error):
    if error is None:
        assert compare(pred, want, 0).exact
    else:
        with pytest.raises(ValueError, match=error):
            compare(pred, want, 0)


def test_no_prediction_and_masked_elements_are_not_compared(capture_dir, copy_of):
    d = copy_of(capture_dir)
    with open(d / "pair_001.raw", "r+b") as f:
        f.truncate(1000)
    with pytest.warns(UserWarning):
        cap = irprobe.open_capture(d)
    zeros = {"raw": lambda p, prev: np.zeros(p.shape("raw"), np.uint16) if p.index == 1 else None}
    result = irprobe.check(cap, zeros, integrity={})
    (pc,) = result.kinds["raw"]
    assert pc.pair == 1 and pc.mismatches == np.count_nonzero(np.asarray(irprobe.open_capture(capture_dir)[1].raw)
                                                              .reshape(-1)[:500])


def test_the_finders_relations_as_a_model_are_exact_where_the_finder_says(cap24, tmp_path):
    d, relations, _ = cap24
    out = tmp_path / "m.py"
    assert main(["model", str(d), "--relations", str(relations), "-o", str(out)]) == 0
    source = out.read_text()
    cap = irprobe.open_capture(d, relations=relations)
    result = irprobe.check(cap, irprobe.load_model(out), integrity={})
    exact = [r for r in cap.relations if exact_kind(r)]
    assert len(exact) >= 10
    for rel in exact:
        assert "# " + str(rel) in source
        pairs = result.kinds[key_of(rel)]
        assert not any(p.error for p in pairs), [p.error for p in pairs if p.error]
        failing = {f.pair for f in rel.failing}
        assert sum(p.exact for p in pairs) >= rel.pairs_holding, rel
        assert all(p.exact for p in pairs if p.pair not in failing) or not rel.failing, rel


def _integrity_json(path, relations):
    doc = {"relations": [{"kind": "equal", "target": "f20", "source": "raw", "params": {}, "pairs_tested": 6,
                          "pairs_holding": 5, "failing": [{"pair": 4, "explained": "mixed"}]}],
           "in_part": [{"kind": "equal", "target": "cbrgb", "source": "rgb", "params": {}, "pairs_tested": 6,
                        "pairs_holding": 4, "failing": [{"pair": 2, "explained": None}, {"pair": 3,
                                                                                          "explained": "mixed"}]}],
           "pairs": [{"pair": 4, "mixed": ["f20", "gray"], "evidence": "f20 equals pair 5's"}]}
    if not relations:
        doc = {"relations": []}
    path.write_text(json.dumps(doc))
    return path


def test_integrity_and_failing_pairs_come_from_the_json_beside_the_page(capture_dir, tmp_path):
    cap = irprobe.open_capture(capture_dir, relations=_integrity_json(tmp_path / "x.relations.json", True))
    assert [(r.kind, r.target, r.in_part) for r in cap.relations] == [("equal", "f20", False),
                                                                      ("equal", "cbrgb", True)]
    assert [(f.pair, f.explained) for f in cap.relations[1].failing] == [(2, None), (3, "mixed")]
    assert cap.integrity[4].mixed == ("f20", "gray") and cap.integrity[4].evidence == "f20 equals pair 5's"
    assert [i for i, e in cap.integrity.items() if not e.whole] == [4]
    assert not cap.whole(4, "gray") and cap.whole(4, "raw") and cap.whole(3, "gray")
    table = cap.table()
    assert table["whole"].tolist() == [True] * 4 + [False, True] and table["mixed"][4] == "f20,gray"
    # a pair that mixes frames is checked and shown, but counted apart
    wrong_in_4 = {"f20": lambda p, prev: p.f20 + (p.index == 4)}
    result = irprobe.check(cap, wrong_in_4)
    assert result.exact and not result.kinds["f20"][4].exact and not result.kinds["f20"][4].whole
    row = result.summary()[0]
    assert (row.pairs_checked, row.pairs_exact, row.mixed_checked, row.mixed_exact) == (5, 5, 1, 0)
    # absent keys: no information, every pair whole
    bare = irprobe.open_capture(capture_dir, relations=_integrity_json(tmp_path / "bare.json", False))
    assert all(e.whole for e in bare.integrity.values()) and bare.relations == ()


def test_relations_are_made_with_irprobe_report_when_none_lie_beside(capture_dir, tool_paths, monkeypatch):
    monkeypatch.setenv("IRPROBE_REPORT", tool_paths["report"])
    cap = irprobe.open_capture(capture_dir)
    assert any((r.kind, r.target, r.source) == ("equal", "e0buf", "ref") for r in cap.relations)
    assert len(cap.integrity) == len(cap)
    monkeypatch.setenv("IRPROBE_REPORT", "")
    monkeypatch.setenv("PATH", "/nonexistent")
    with pytest.raises(irprobe.CaptureError, match="no x.relations.json beside the capture, and no irprobe-report"):
        irprobe.open_capture(capture_dir).relations
    with pytest.warns(UserWarning, match="every pair taken as whole"):
        assert irprobe.open_capture(capture_dir).table()["whole"].all()


def _write_model(path, text):
    path.write_text(text)
    return str(path)


# The simulated camera at 100 Hz may mix frames in any pair, so the exact model reads f20 itself.
EXACT_MODEL = "import numpy as np\ndef f20(pair, prev):\n    return np.array(pair.f20)\n"
OFF_MODEL = "import numpy as np\nMODEL = {'gray from raw': lambda pair, prev: pair.gray + 1, " \
            "'f20': lambda pair, prev: pair.f20}\n"


@pytest.mark.parametrize("model,args,rc,err", [
    (EXACT_MODEL, [], 0, ""),
    (OFF_MODEL, [], 1, ""),
    ("x = 1\n", [], 1, "defines neither a dict MODEL nor a function named after a file kind"),
    ("def f20(:\n", [], 1, "cannot be run: SyntaxError"),
    ("MODEL = {'nokind': lambda p, q: 1}\n", [], 1, "'nokind' is not an output of a pair"),
])
def test_the_check_command_exits_as_the_other_programs(capture_dir, tmp_path, capsys, model, args, rc, err):
    path = _write_model(tmp_path / "model.py", model)
    assert main(["check", str(capture_dir), path, "--relations",
                 str(_integrity_json(tmp_path / "r.json", False))] + args) == rc
    out, stderr = capsys.readouterr()
    assert err in stderr
    if not err:
        assert re.search(r"^f20 +6 +6 +- +0 +0 +0 +0$", out, re.M), out


def test_the_check_command_writes_json_and_a_self_contained_page(capture_dir, tmp_path, capsys):
    path = _write_model(tmp_path / "model.py", OFF_MODEL)
    rel = _integrity_json(tmp_path / "r.json", True)
    js, page = tmp_path / "out.json", tmp_path / "out.html"
    assert main(["check", str(capture_dir), path, "--relations", str(rel), "--json", str(js), "-o", str(page)]) == 1
    doc = json.loads(js.read_text())
    gray = doc["kinds"]["gray from raw"]["pairs"]
    assert [p["pair"] for p in gray] == list(range(6))
    assert gray[0]["exact"] is False and gray[0]["whole"] is True and gray[0]["mismatches"] > 0
    assert set(gray[0]) == {"pair", "exact", "mismatches", "max_abs_diff", "whole"}
    assert doc["kinds"]["f20"]["pairs"][4] == {"pair": 4, "exact": True, "mismatches": 0, "max_abs_diff": 0,
                                               "whole": False}
    text = page.read_text()
    assert text.count('src="data:image/png;base64,') == 3 * 6
    assert not re.search(r'(src|href)="(?!data:)', text) and "gray from raw, pair 4 (mixes frames)" in text
    assert not [p for p in tmp_path.iterdir() if p.name.endswith(".part")]
    with pytest.raises(SystemExit) as e:
        main(["check", str(capture_dir)])
    assert e.value.code == 2


def _png_pixels(data):
    """(width, height, colour type, raw pixel bytes) of a PNG of one IDAT with filter 0 rows."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    n = struct.unpack(">I", data[33:37])[0]
    rows = zlib.decompress(data[41:41 + n])
    step = len(rows) // h
    assert all(rows[i * step] == 0 for i in range(h))
    return w, h, colour, b"".join(rows[i * step + 1:(i + 1) * step] for i in range(h))


@pytest.mark.parametrize("image", [np.arange(12, dtype=np.uint8).reshape(3, 4),
                                   np.arange(24, dtype=np.uint8).reshape(2, 4, 3)])
def test_png_holds_the_pixels(image):
    w, h, colour, pixels = _png_pixels(png(image))
    assert (w, h, colour) == (image.shape[1], image.shape[0], 2 if image.ndim == 3 else 0)
    assert pixels == image.tobytes()


def test_the_model_command_runs_the_finder_when_no_json_lies_beside(capture_dir, tool_paths, tmp_path,
                                                                    monkeypatch):
    monkeypatch.setenv("IRPROBE_REPORT", tool_paths["report"])
    out = tmp_path / "m.py"
    assert main(["model", str(capture_dir), "-o", str(out)]) == 0
    assert "'e0buf from ref (equal)'" in out.read_text()
    assert main(["check", str(capture_dir), str(out)]) in (0, 1)


def test_the_module_runs_as_a_program(capture_dir, tmp_path):
    path = _write_model(tmp_path / "model.py", EXACT_MODEL)
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(irprobe.__file__)))
    run = subprocess.run([sys.executable, "-m", "irprobe", "check", str(capture_dir), path, "--relations",
                          str(_integrity_json(tmp_path / "r.json", False))], env=env, capture_output=True, text=True)
    assert run.returncode == 0 and "f20" in run.stdout, run.stderr
