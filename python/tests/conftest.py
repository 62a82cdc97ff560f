"""Session fixtures: simulated captures made once by running the native tool
against the simulated SDK (IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT as set
by CTest; without them the repository's build/native is used if built)."""
import os
import shutil
import stat
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "native"
if str(ROOT / "python") not in sys.path:
    sys.path.insert(0, str(ROOT / "python"))  # the package from this tree, installed or not
PAIRS = 6

# name -> (scenario file contents)
SCENARIOS = {
    "default": "scenario=fast\n",
    # every pointer, the stream record, the colour bar and the temperature data absent
    "absent": "scenario=fast\npointers=null\nstream=null\nbar=rc0\ntemp_result=0\n",
    # pointers to unreadable memory: the files exist but are empty
    "stale": "scenario=fast\npointers=stale\n",
    # an odd display size: 161 x 121, sensor 80 x 60
    "odd": "scenario=geom161\nfps=100\n",
    # a display one pixel wide: the sensor has no columns
    "wide": "scenario=geom1wide\nfps=100\n",
}


def _tool(var, default):
    path = os.environ.get(var) or str(default)
    if not os.path.exists(path):
        pytest.skip("%s not built (set %s or build the native preset)" % (path, var))
    return path


@pytest.fixture(scope="session")
def tool_paths():
    return {"bin": _tool("IRPROBE_BIN", BUILD / "irprobe"),
            "simlib": _tool("IRPROBE_SIMLIB", BUILD / "simlib"),
            "report": _tool("IRPROBE_REPORT", BUILD / "report" / "irprobe-report")}


def _read_only(path):
    for p in Path(path).iterdir():
        p.chmod(stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    Path(path).chmod(stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP)


@pytest.fixture(scope="session")
def captures(tool_paths, tmp_path_factory):
    """The simulated captures, made in parallel; their files are read-only."""
    base = tmp_path_factory.mktemp("captures")
    env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(tool_paths["simlib"], "default"))
    runs = {}
    for name, text in SCENARIOS.items():
        d = base / name
        d.mkdir()
        scen = base / (name + ".scenario")
        scen.write_text(text)
        out = open(d / "report.txt", "wb")
        runs[name] = (d, out, subprocess.Popen([tool_paths["bin"], str(d), str(PAIRS), "0"], stdout=out,
                                               env=dict(env, IRSIM_SCENARIO=str(scen))))
    dirs = {}
    for name, (d, out, proc) in runs.items():
        rc = proc.wait(timeout=60)
        out.close()
        assert rc == 0, "irprobe %s exited %d" % (name, rc)
        _read_only(d)
        dirs[name] = d
    yield dirs
    for d in dirs.values():
        d.chmod(stat.S_IRWXU)


@pytest.fixture(scope="session")
def capture_dir(captures):
    return captures["default"]


@pytest.fixture
def copy_of(tmp_path):
    """A writable copy of a capture directory, to damage."""
    def make(src, name="copy"):
        dst = tmp_path / name
        shutil.copytree(src, dst)
        dst.chmod(stat.S_IRWXU)  # copytree copied the source's read-only mode
        for p in dst.iterdir():
            p.chmod(stat.S_IRUSR | stat.S_IWUSR)
        return dst
    return make
