"""The path a notebook user takes: the example notebook, the README's example and install recipe,
and the conveniences and faults found when the package was tried as a new user would."""
import inspect
import os
import re
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

import irprobe
import irprobe.exporting
from irprobe.__main__ import main

ROOT = Path(__file__).resolve().parents[2]
PYTHON_DIR = ROOT / "python"


def _readme_block(lang, containing):
    section = ROOT.joinpath("README.md").read_text().split("## Python access", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```%s\n(.*?)```" % lang, section, re.S)
    return next(b for b in blocks if containing in b)


def _without_ffc_lines(d):
    p = d / "report.txt"
    p.write_text("".join(line for line in p.read_text().splitlines(True) if not line.startswith(">>> TriggerFFC")))


def test_the_example_notebook_runs(capture_dir, tmp_path):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("matplotlib")
    nb = nbformat.read(str(PYTHON_DIR / "examples" / "explore_capture.ipynb"), as_version=4)
    env = {"IRPROBE_CAPTURE": str(capture_dir), "PYTHONPATH": str(PYTHON_DIR), "MPLCONFIGDIR": str(tmp_path)}
    old = {k: os.environ.get(k) for k in env}
    os.environ.update(env)  # the kernel inherits the environment
    try:
        nbclient.NotebookClient(nb, timeout=120, kernel_name="python3",
                                resources={"metadata": {"path": str(tmp_path)}}).execute()
    finally:
        for k, v in old.items():
            os.environ.pop(k) if v is None else os.environ.__setitem__(k, v)
    outputs = [o for c in nb.cells if c.cell_type == "code" for o in c.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    assert sum("image/png" in o.get("data", {}) for o in outputs) >= 2  # the sample point and ref
    text = "".join(o.get("text", "") for o in outputs)
    assert "SummaryRow(kind='gray'" in text and "predictions exact" in text


@pytest.mark.parametrize("ffc_lines", [True, False])
def test_the_readme_example_runs_with_and_without_ffc_lines(capture_dir, copy_of, tmp_path, monkeypatch, ffc_lines):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    d = copy_of(capture_dir, "capture")
    if not ffc_lines:
        _without_ffc_lines(d)
        assert irprobe.open_capture(d).ffc_on is None
    monkeypatch.chdir(tmp_path)
    code = _readme_block("python", "open_capture(\"capture\")")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        exec(compile(code, "README example", "exec"), {"__name__": "readme"})


def test_the_readme_install_recipe_leaves_the_checkout_clean(tmp_path):
    if not os.path.exists("/usr/bin/python3"):
        pytest.skip("no /usr/bin/python3")
    recipe = _readme_block("sh", "pip install")
    before = sorted(p.name for p in PYTHON_DIR.iterdir())
    env = dict(os.environ, HOME=str(tmp_path), PATH="/nonexistent/bin:" + os.environ.get("PATH", ""),
               PIP_NO_INDEX="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("PYTHONPATH", None)
    run = subprocess.run(["bash", "-euc", recipe], cwd=ROOT, env=env, capture_output=True, text=True, timeout=300)
    if run.returncode and "No module named" in run.stderr:
        pytest.skip("venv or pip is not installed: %s" % run.stderr.strip()[-200:])
    assert run.returncode == 0, run.stderr
    assert sorted(p.name for p in PYTHON_DIR.iterdir()) == before
    where = subprocess.run([str(tmp_path / "irprobe-venv" / "bin" / "python"), "-c",
                            "import irprobe; print(irprobe.__file__); irprobe.check"],
                           cwd=tmp_path, env=env, capture_output=True, text=True)
    assert where.returncode == 0 and "irprobe-venv" in where.stdout, where.stderr


# ---- faults found on the notebook path; each test failed before its fix -------

def test_a_failed_export_leaves_no_file(capture_dir, tmp_path, monkeypatch):
    cap = irprobe.open_capture(capture_dir)
    calls = []

    def failing(zf, key, plan, buf):
        calls.append(key)
        if len(calls) == 5:
            raise OSError(28, "No space left on device")
        return real(zf, key, plan, buf)
    real = irprobe.exporting._stream
    monkeypatch.setattr(irprobe.exporting, "_stream", failing)
    out = tmp_path / "cap.npz"
    with pytest.raises(OSError, match="No space left"):
        irprobe.export(cap, out)
    assert list(tmp_path.iterdir()) == []
    out.write_bytes(b"an earlier export")
    with pytest.raises(OSError):
        calls.clear()
        irprobe.export(cap, out)
    assert out.read_bytes() == b"an earlier export" and len(list(tmp_path.iterdir())) == 1
    monkeypatch.setattr(irprobe.exporting, "_stream", real)
    irprobe.export(cap, out)
    assert np.load(out)["raw"].shape[0] == len(cap) and oct(out.stat().st_mode & 0o777) != "0o600"


def test_a_dangling_link_under_a_pair_name_is_a_note_naming_it(capture_dir, copy_of):
    d = copy_of(capture_dir)
    os.remove(d / "pair_002.lut")
    os.symlink(d / "nowhere", d / "pair_002.lut")
    for report in (None, False):
        with pytest.warns(UserWarning, match=r"pair_002.lut: cannot be read \(No such file"):
            cap = irprobe.open_capture(d, report=report)
        assert cap[2].lut is None and cap[2].raw is not None


@pytest.mark.parametrize("replace", [
    lambda p: (os.remove(p), os.mkdir(p)),    # a directory now stands under the name
    lambda p: os.remove(p),                   # the file is gone
])
def test_a_file_that_cannot_be_read_after_opening_is_a_capture_error_naming_it(capture_dir, copy_of, replace):
    d = copy_of(capture_dir)
    cap = irprobe.open_capture(d)
    replace(d / "pair_001.hist")
    with pytest.raises(irprobe.CaptureError, match=r"pair_001.hist: cannot be read"):
        cap[1].hist
    with pytest.raises(irprobe.CaptureError, match=r"pair_001.hist: cannot be read"):
        cap.stack("hist")


def test_the_command_line_suggests_its_own_flag_for_a_foreign_report(captures, tmp_path, capsys):
    other = captures["stale"] / "report.txt"
    assert main(["export", str(captures["default"]), str(tmp_path / "x.npz"), "--report", str(other)]) == 1
    err = capsys.readouterr().err
    assert "a report from another run (read the files alone with --no-report)" in err and "report=False" not in err
    with pytest.raises(irprobe.CaptureError, match=r"read the files alone with report=False\)"):
        irprobe.open_capture(captures["default"], report=other)


def test_a_report_txt_that_is_a_directory_is_an_error(capture_dir, copy_of, tmp_path, capsys):
    d = copy_of(capture_dir)
    os.remove(d / "report.txt")
    os.mkdir(d / "report.txt")
    with pytest.raises(irprobe.CaptureError, match=r"report.txt: not a regular file: .*report=False"):
        irprobe.open_capture(d)
    with pytest.raises(irprobe.CaptureError, match=r"a directory, not a saved report"):
        irprobe.open_capture(capture_dir, report=d / "report.txt")
    assert main(["export", str(d), str(tmp_path / "x.npz")]) == 1
    assert "--no-report" in capsys.readouterr().err
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert len(irprobe.open_capture(d, report=False)) == len(irprobe.open_capture(capture_dir))


def test_is_masked_works_on_partly_masked_record_arrays(capture_dir, copy_of):
    d = copy_of(capture_dir)
    with open(d / "pair_003.cnt", "r+b") as f:
        f.truncate(12)
    with pytest.warns(UserWarning):
        cap = irprobe.open_capture(d)
    cnt = cap.records("cnt")
    assert np.ma.is_masked(cnt) and not np.ma.is_masked(cnt[:3]) and np.ma.is_masked(cnt["ffcstate"])
    assert not np.ma.is_masked(cnt["e0"]) and np.ma.is_masked(cnt.copy())
    assert np.ma.is_masked(cap.report.lines["cnt"]) is False


def test_the_conveniences_a_notebook_user_reaches_for(capture_dir):
    cap = irprobe.open_capture(capture_dir)
    assert repr(cap) == "<irprobe capture %s: 6 pairs, 320x240>" % capture_dir
    assert repr(cap[0].win).startswith("(hi=%d, lo=%d, pixels=" % (cap[0].win["hi"], cap[0].win["lo"]))
    assert str(cap[0].cnt) == repr(cap[0].cnt) and cap[0].cnt["e0"] == cap.records("cnt")["e0"][0]
    assert {"raw", "gray", "win", "lut", "index", "phase"} <= set(dir(cap[0]))
    table = cap.table(integrity={})
    assert table.dtype.names[:6] == ("index", "phase", "whole", "mixed", "frames", "fcnt")
    assert table["index"].tolist() == list(range(6)) and table["phase"].tolist() == cap.phases.tolist()
    assert table["frames"].tolist() == cap.report.pairs["frames"].tolist()
    assert table["win_hi"].tolist() == cap.records("win")["hi"].tolist()
    assert table["cnt_globframe"].tolist() == cap.records("cnt")["globframe"].tolist()
    assert np.allclose(table["raw_mean"], cap.stack("raw").reshape(6, -1).mean(axis=1))
    assert callable(irprobe.export) and irprobe.export is irprobe.exporting.export


def test_the_public_api_has_docstrings_and_type_hints():
    missing = []
    for name in irprobe.__all__:
        obj = getattr(irprobe, name)
        if inspect.isfunction(obj) or inspect.isclass(obj):
            if not (obj.__doc__ or "").strip():
                missing.append(name)
    for fn in (irprobe.open_capture, irprobe.check, irprobe.export, irprobe.Capture.table, irprobe.Pair.get):
        if not fn.__doc__ or "return" not in fn.__annotations__:
            missing.append(fn.__qualname__)
    assert not missing, missing
