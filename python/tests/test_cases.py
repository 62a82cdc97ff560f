"""The package's rules against the shared case tables in tests/cases/ (the C++ tests read the same files):
the console line matcher, the FFC schedule and the phase of a pair, the expected file sizes, the pair file names."""
import json
import math
from pathlib import Path

import pytest

from irprobe import formats
from irprobe.report import match_format

CASES = Path(__file__).resolve().parents[2] / "tests" / "cases"


def _load(name):
    with open(CASES / name) as f:
        return json.load(f)


def _ids(rows):
    return [r.get("case", str(i)) for i, r in enumerate(rows)]


SCHEDULE = _load("pair_phase.json")["schedule"]
PHASES = _load("pair_phase.json")["phase"]
LINES = _load("line_match.json")["cases"]
SIZES = _load("file_sizes.json")


@pytest.mark.parametrize("c", SCHEDULE, ids=lambda c: "pairs=%d" % c["pairs"])
def test_ffc_schedule(c):
    assert (formats.ffc_on_pair(c["pairs"]), formats.ffc_off_pair(c["pairs"])) == (c["ffc_on"], c["ffc_off"])


@pytest.mark.parametrize("c", PHASES, ids=_ids(PHASES))
def test_pair_phase(c):
    assert formats.pair_phase(c["pair"], c["ffc_on"], c["ffc_off"]) == c["phase"]


def _same(got, want):
    if isinstance(want, str):  # "0x..." for %p, "nan", "inf", "-inf" for %f
        if want.startswith("0x"):
            return got == int(want, 16)
        return math.isnan(got) if want == "nan" else got == float(want)
    return got == want


@pytest.mark.parametrize("c", LINES, ids=_ids(LINES))
def test_line_match(c):
    if c["values"] is None:
        with pytest.raises(ValueError):
            match_format(c["format"], c["text"])
        return
    got = match_format(c["format"], c["text"])
    assert len(got) == len(c["values"])
    for i, (g, w) in enumerate(zip(got, c["values"])):
        assert _same(g, w), "value %d: %r, the table %r" % (i, g, w)


@pytest.mark.parametrize("c", SIZES["files"], ids=_ids(SIZES["files"]))
def test_file_size(c):
    geo = formats.settle_geometry(*c["display"])
    assert formats.file_bytes(formats.KINDS[c["ext"]], geo, c.get("nsegs", 1), tuple(c.get("cb", (0, 0)))) == c["bytes"]


@pytest.mark.parametrize("c", SIZES["nsegs"], ids=lambda c: "nsegs=%d" % c["nsegs"])
def test_nsegs_sizes(c):
    n = c["nsegs"]
    assert (formats.thr_bytes(n), formats.table_bytes(n), formats.gain_written(n)) == (c["thr"], c["table"],
                                                                                        c["gain_written"])


def test_largest_files():
    assert {ext: formats.max_file_bytes(formats.KINDS[ext]) for ext in SIZES["max_bytes"]} == SIZES["max_bytes"]


PAIR_NAMES = _load("pair_names.json")


@pytest.mark.parametrize("index,name", PAIR_NAMES["names"], ids=lambda v: str(v))
def test_pair_names_follow_the_shared_table(tmp_path, index, name):
    from irprobe import capture
    assert PAIR_NAMES["pattern"] == formats.PAIR_NAME
    assert capture._name(index, "raw") == name + ".raw"
    (tmp_path / (name + ".raw")).write_bytes(b"")
    assert list(capture._scan_dir(tmp_path)) == [index]
