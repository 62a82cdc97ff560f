"""The saved report parser: each line matched strictly, numbers never wrapped."""
import math
import re

import pytest

import irprobe
from irprobe.report import match_line

P = "00007f1b35bd8000"


@pytest.mark.parametrize("line,name,values", [
    ("capturing 6 pairs (disp 320x240, sensor 160x120)...", "capturing", (6, 320, 240, 160, 120)),
    ("[5] frames=355 fcnt=4294967295 rc_rgb=-1 rc_temp=0 cb=0x0", "pair", (5, 355, 4294967295, -1, 0, 0, 0)),
    ("  pt(  5,115) raw@(  2, 57)= 8321 gray= 71 temp32=4294967295 tempRaw=-0.50 tempArm=nan", "point",
     (5, 115, 2, 57, 8321, 71, 4294967295, -0.5, math.nan)),
    ("  cnt: e0=0 f10=1 globframe=1 ffcstate=0", "cnt", (0, 1, 1, 0)),
    ("  nsegs=2147483649 table_bytes=76800", "nsegs_table", (2147483649, 76800)),
    ("  nsegs=1 thrp=%s gainp=0000000000000000" % P, "nsegs_pointers", (1, int(P, 16), 0)),
    ("  ptrs418x: " + "".join("%d=%s " % (i, P) for i in range(8)), "ptrs", (int(P, 16),) * 8),
    ("  255:    36", "histogram_bin", (255, 36)),
    ("  dev+0x0128 u16 = -1 (t2)", "scan_u16", (0x128, -1, 2)),
    ("  dev+0x01b8 double ~= 25163.5", "scan_double", (0x1b8, 25163.5)),
    ("  dev+0x2b0 = 000000005249534d", "device_word", (0x2b0, 0x5249534d)),
    ("SetTempBoundary(-inf, 44.0, 1e400)".replace("1e400", "37.0"), "boundary", (-math.inf, 44.0, 37.0)),
    ("Start=255", "start_result", (255,)),
    (">>> TriggerFFC(0)", "ffc_off", ()),
])
def test_lines_match(line, name, values):
    got_name, got = match_line(line)
    assert got_name == name
    assert len(got) == len(values)
    for a, b in zip(got, values):
        assert (math.isnan(a) and math.isnan(b)) or a == b


@pytest.mark.parametrize("line,why", [
    ("  cnt: e0=4294967296 f10=1 globframe=1 ffcstate=0", "e0=4294967296 does not fit an unsigned 32-bit"),
    ("[0] frames=2147483648 fcnt=1 rc_rgb=1 rc_temp=1 cb=320x240", "frames=2147483648 does not fit a signed"),
    ("  cnt: e0=-1 f10=1 globframe=1 ffcstate=0", "'cnt' line"),
    ("  window hi=1 lo=2", "'window' line"),
    ("  ptrs418x: 0=00007f1b35bd8000 ", "'ptrs' line"),
    ("  modes: fd8=1 fdc=8 fe0=1 fe4=0 11c=0 refp=7f1b35be3000 f20p=00007f1b35b61000", "'modes' line"),
    ("  dev+0x100000000 u32 = 1 (t0)", "offset=100000000 does not fit an unsigned"),
    ("Segmentation fault", "not a line irprobe prints"),
])
def test_bad_lines_are_refused_with_the_reason(line, why):
    with pytest.raises(ValueError, match=why.replace("(", r"\(").replace("'", "'")):
        match_line(line)


def _report(capture_dir):
    return (capture_dir / "report.txt").read_text()


def test_crlf_line_ends_parse_the_same(capture_dir):
    text = _report(capture_dir)
    a = irprobe.parse_report(text)
    b = irprobe.parse_report(text.replace("\n", "\r\n"))
    assert (a.pairs == b.pairs).all() and (a.points == b.points).all() and a.ffc_on == b.ffc_on


@pytest.mark.parametrize("edit,why", [
    (lambda t: re.sub(r"fcnt=\d+ ", "fcnt=99999999999 ", t, count=1), r"line \d+ .*fcnt=99999999999 does not fit"),
    (lambda t: t.replace("capturing", "capturin", 1), r"line \d+ 'capturin 6 .* is not a line irprobe prints"),
    (lambda t: "", "no 'capturing N pairs"),
    (lambda t: t.split("capturing")[0], "never started capturing"),
    (lambda t: t.replace("[1] ", "[2] ", 1), r"pair \[2\] where pair \[1\] was due"),
    (lambda t: t + "extra\n", "not a line irprobe prints"),
    (lambda t: t + "done\n", "follows the run's last line"),
    (lambda t: t.replace("disp 320x240, sensor 160x120", "disp 320x240, sensor 160x121"), "impossible geometry"),
    (lambda t: t.replace("  pt( 40, 40) raw@( 20, 20)", "  pt( 40, 41) raw@( 20, 20)", 1),
     r"point \(40,41\) read at \(20,20\) where the tool's point \(40,40\)"),
    (lambda t: re.sub(r"(  cnt: [^\n]*\n)", r"\1\1", t, count=1), "a second 'cnt' line for one pair"),
    (lambda t: t.replace("  nuctab", "  pt( 80, 60) raw@( 40, 30)=    1 gray=  1 temp32=         0 tempRaw=0.00 "
                         "tempArm=0.00\n  nuctab", 1), "sample point line outside a pair's twelve"),
])
def test_damaged_reports_are_refused(capture_dir, edit, why):
    with pytest.raises(irprobe.CaptureError, match=why):
        irprobe.parse_report(edit(_report(capture_dir)), "r.txt")


@pytest.mark.parametrize("cut,pairs,note", [
    (lambda t: t[:t.index("[3] ")], 3, "ends inside pair [3]: that pair is left out"),
    (lambda t: t[:t.index("  pt(130,100)", t.index("[3] "))], 3, "ends inside pair [3]'s sample points"),
    (lambda t: t[:t.index("raw160:")], 6, None),
])
def test_a_report_cut_short_keeps_the_whole_pairs_it_has(capture_dir, cut, pairs, note):
    rep = irprobe.parse_report(cut(_report(capture_dir)))
    assert len(rep.pairs) == pairs == len(rep.points) and rep.pair_count == 6 and not rep.done
    assert rep.complete == (pairs == 6) and rep.frame_stats is None
    if note:
        assert any(note in n for n in rep.notes) and any("ended after 3 of its 6 pairs" in n for n in rep.notes)
