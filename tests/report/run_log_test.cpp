// Reading a saved run report: geometry, FFC switches, pair lines, points.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "format/capture_format.h"
#include "load/run_log.h"

TEST(RunLog, ReadsPairsSwitchesAndPoints) {
  // The text uses CRLF line ends. It includes fcnt and globframe at 4294967295, the u32 maximum,
  // and a sample point whose tempRaw is nan.
  const std::string text =
      "T=0000000000001000 C=0000000000002000\r\n"
      "capturing 3 pairs (disp 320x240, sensor 160x120)...\r\n"
      "TriggerFFC=00007f0000001000\r\n"
      "  nuctab th[0:4]=1,2,3,4 g0[0:4]=1,2,3,4 g1[0:4]=1,2,3,4\r\n"
      "  ptrs418x: 0=00007fe22d06d000 1=0000000000000000 2=0000000000000001 3=0000000000000002 "
      "4=0000000000000003 5=0000000000000004 6=0000000000000005 7=0000000000000006 \r\n"
      "  cnt: e0=0 f10=4 globframe=4294967295 ffcstate=0\r\n"
      "  modes: fd8=1 fdc=8 fe0=1 fe4=0 11c=0 refp=0000000000000000 f20p=00007fe22cff6000\r\n"
      "  window hi=9299 lo=8116 span=1183 pixels=19200 comp_off=8052 shift=4 gain=55 sm=8 ref=8600\r\n"
      "[0] frames=1 fcnt=4294967295 rc_rgb=1 rc_temp=0 cb=0x0\r\n"
      "  pt( 80, 60) raw@( 40, 30)= 8242 gray= 37 temp32=         0 tempRaw=22.39 tempArm=31.20\r\n"
      "  pt(155,  5) raw@( 77,  2)=65535 gray=255 temp32=4294967295 tempRaw=nan tempArm=0.00\r\n"
      ">>> TriggerFFC(1)\r\n"
      "  nuctab th[0:4]=1,2,3,4 g0[0:4]=1,2,3,4 g1[0:4]=1,2,3,4\r\n"
      "[1] frames=40 fcnt=5 rc_rgb=1 rc_temp=1 cb=320x240\r\n"
      ">>> TriggerFFC(0)\r\n"
      "[2] frames=41 fcnt=6 rc_rgb=0 rc_temp=1 cb=320x240\r\n"
      "raw160: min=1 max=2 mean=1.5   gray320: min=0 max=255 mean=12.0\r\n"
      "  pt( 80, 60) raw@( 40, 30)= 1 gray= 1 temp32=         0 tempRaw=0.00 tempArm=0.00\r\n"
      "done\r\n";
  std::string error;
  const auto log = irreport::parseRunLog(text, error);
  ASSERT_TRUE(log) << error;
  EXPECT_EQ(log->pairCount, 3);
  EXPECT_EQ(log->dispW, 320);
  EXPECT_EQ(log->sensH, 120);
  EXPECT_TRUE(log->ffcBound);
  ASSERT_EQ(log->pairs.size(), 3u);
  const auto& p0 = log->pairs[0];
  // Pair 0 comes before any ">>> TriggerFFC" line, so its ffc is −1. Pairs 1 and 2 follow
  // TriggerFFC(1) and TriggerFFC(0).
  EXPECT_EQ(p0.ffc, -1);
  EXPECT_EQ(p0.fcnt, 4294967295u);
  EXPECT_EQ(p0.rcTemp, 0);
  EXPECT_EQ(p0.cbW, 0);
  // The ptrs418x, cnt, modes and window lines before "[0]" all belong to pair 0.
  ASSERT_TRUE(p0.cnt && p0.window && p0.ptrs && p0.refp);
  // Index 2 is globframe, the third cnt field, read here at the u32 maximum without wrapping.
  EXPECT_EQ((*p0.cnt)[2], 4294967295u);
  // Index 2 of the window is span, 1183 = 9299 − 8116.
  EXPECT_EQ((*p0.window)[2], 1183u);
  // The 16 hex digits after "0=" are read as the 64-bit pointer in slot 0.
  EXPECT_EQ((*p0.ptrs)[0], 0x7fe22d06d000u);
  EXPECT_EQ((*p0.ptrs)[1], 0u);
  EXPECT_EQ(*p0.refp, 0u);
  ASSERT_EQ(p0.points.size(), 2u);
  EXPECT_EQ(p0.points[1].x, 155);
  EXPECT_EQ(p0.points[1].raw, 65535u);
  // Pair 1 has only a nuctab line before it, so its optional fields stay empty rather than inherit
  // pair 0's values.
  EXPECT_EQ(log->pairs[1].ffc, 1);
  EXPECT_EQ(log->pairs[1].frames, 40);
  EXPECT_FALSE(log->pairs[1].cnt);  // each pair's lines stay its own
  EXPECT_EQ(log->pairs[2].ffc, 0);
  EXPECT_TRUE(log->pairs[2].points.empty()) << "the end-of-run lines are not sample points";
}

// Three texts are rejected. The first has the opening line but never a capturing line, and the
// error quotes its last line. The second has no line of the run's format at all. The third has a
// display width of 0.
TEST(RunLog, RejectsTextWithoutCapturingLine) {
  std::string error;
  EXPECT_FALSE(irreport::parseRunLog("T=0000000000000000 C=0000000000000000\r\nno channel\r\n", error));
  EXPECT_EQ(error, "the run never started capturing (its last line: \"no channel\")");
  EXPECT_FALSE(irreport::parseRunLog("hello\n", error));
  EXPECT_NE(error.find("not the standard output"), std::string::npos);
  EXPECT_FALSE(irreport::parseRunLog("capturing 3 pairs (disp 0x240, sensor 0x120)...\n", error));
}

namespace {

// A clean two-pair report with every line the page reads.
std::string cleanReport() {
  // Each pair block holds every line kind the parser reads. The points follow kSamplePoints in
  // order. This text uses LF ends, unlike the CRLF test above.
  std::string out =
      "T=0000000000001000 C=0000000000002000\n"
      "capturing 2 pairs (disp 320x240, sensor 160x120)...\n"
      "TriggerFFC=00007f0000001000\n";
  for (int i = 0; i < 2; ++i) {
    // Only pair 1 follows the switch, so pair 0 keeps ffc −1 and pair 1 gets 1.
    if (i == 1) out += ">>> TriggerFFC(1)\n";
    out += "  nsegs=1 thrp=00007f0000002000 gainp=00007f0000003000\n"
           "  nsegs=1 table_bytes=76800\n"
           "  ptrs418x: 0=00007fe22d06d000 1=0000000000000000 2=0000000000000000 3=0000000000000000 "
           "4=0000000000000000 5=0000000000000000 6=0000000000000000 7=0000000000000000 \n"
           "  cnt: e0=0 f10=4 globframe=7 ffcstate=0\n"
           "  modes: fd8=1 fdc=8 fe0=1 fe4=0 11c=0 refp=0000000000000000 f20p=00007fe22cff6000\n"
           "  window hi=9299 lo=8116 span=1183 pixels=19200 comp_off=8052 shift=4 gain=55 sm=8 ref=8600\n";
    // frames is 10i+1, giving 1 and 11. The edit cases search for the literal "[1] frames=11".
    out += "[" + std::to_string(i) + "] frames=" + std::to_string(10 * i + 1) + " fcnt=5 rc_rgb=1 rc_temp=1 cb=320x240\n";
    for (const auto& pt : capfmt::kSamplePoints) {
      char line[160];
      // kPoint is the format string for a point line, so each line has the shape the parser
      // expects.
      std::snprintf(line, sizeof line, capfmt::line::kPoint, pt.x, pt.y, pt.x / 2, pt.y / 2, 8000u, 30u, 0u, 1.0, 2.0);
      out += line;
    }
  }
  return out + "done\n";
}

// This is a substring match, so each case only needs a fragment of the problem message.
bool anyHas(const std::vector<std::string>& texts, const char* part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(RunLog, CleanReportHasNoProblems) {
  std::string error;
  const auto log = irreport::parseRunLog(cleanReport(), error);
  ASSERT_TRUE(log) << error;
  // Neither the run nor any pair has a problem, which makes this report the baseline that every
  // edit case below changes.
  EXPECT_TRUE(log->problems.empty());
  ASSERT_EQ(log->pairs.size(), 2u);
  for (const auto& p : log->pairs) {
    for (const auto& problem : p.problems) ADD_FAILURE() << problem;
    EXPECT_TRUE(p.pointsComplete);
    ASSERT_TRUE(p.nsegs && p.cnt && p.window && p.ptrs && p.refp);
    EXPECT_EQ(*p.nsegs, 1u);
  }
  EXPECT_EQ(log->pairs[1].ffc, 1);
}

// Each edit of the clean report: an error, or a problem kept with the pair it
// belongs to (-1: with the run), and what is then missing.
TEST(RunLog, LinesThatDoNotReadAreKept) {
  // If error is set, parsing must fail with that fragment. Otherwise the problem fragment must
  // appear in that pair's problems, or in the run's problems when pair is −1.
  struct Case {
    const char* name;
    const char* from;  // first occurrence replaced
    const char* to;
    const char* error;
    int pair;
    const char* problem;
  };
  // 99999999999 is beyond int and 2147483648 is INT_MAX+1. 4294967296 is 2^32, one past the u32
  // maximum. The second capturing line replaces "done", so it ends the text. pt(41,40) no longer
  // matches its entry in kSamplePoints. The TriggerFFC(2) problem is expected with pair 1, whose
  // lines it precedes.
  const Case cases[] = {
      {"pair count beyond int", "capturing 2 pairs", "capturing 99999999999 pairs",
       "the capturing line (line 2) does not read", 0, nullptr},
      {"second capturing line", "done\n", "capturing 2 pairs (disp 320x240, sensor 160x120)...\n",
       "holds more than one run (a second capturing line", 0, nullptr},
      {"geometry not the tool's rule", "sensor 160x120", "sensor 160x121", "impossible geometry", 0, nullptr},
      {"frames beyond int", "[1] frames=11", "[1] frames=2147483648", nullptr, -1, "does not read as a pair line"},
      {"fcnt beyond 32 bits", "[0] frames=1 fcnt=5", "[0] frames=1 fcnt=4294967296", nullptr, -1,
       "does not read as a pair line"},
      {"cnt word beyond 32 bits", "cnt: e0=0", "cnt: e0=4294967296", nullptr, 0, "does not read as a cnt line"},
      {"negative window field", "window hi=9299", "window hi=-1", nullptr, 0, "does not read as a window line"},
      {"pointer of too few digits", "0=00007fe22d06d000", "0=7fe22d06d000", nullptr, 0, "a ptrs418x line"},
      {"ptrs slots out of order", "1=0000000000000000 2=", "2=0000000000000000 1=", nullptr, 0, "a ptrs418x line"},
      {"nsegs beyond 32 bits", "nsegs=1 table_bytes", "nsegs=4294967296 table_bytes", nullptr, 0, "an nsegs line"},
      {"refp mangled", "refp=0000000000000000", "refp=(nil)", nullptr, 0, "a modes line"},
      {"FFC switch of another value", ">>> TriggerFFC(1)", ">>> TriggerFFC(2)", nullptr, 1, "an FFC switch"},
      {"TriggerFFC address mangled", "TriggerFFC=00007f0000001000", "TriggerFFC=0x7f0000001000", nullptr, -1,
       "the TriggerFFC address line"},
      {"sample point value beyond 32 bits", "raw@( 40, 30)= 8000", "raw@( 40, 30)=99999999999", nullptr, 0,
       "does not read as a sample point"},
      {"sample point moved", "pt( 40, 40) raw@( 20, 20)", "pt( 41, 40) raw@( 20, 20)", nullptr, 0,
       "not the tool's twelve in order"},
      {"second cnt line", "  cnt: e0=0", "  cnt: e0=9 f10=4 globframe=7 ffcstate=0\n  cnt: e0=0", nullptr, 0,
       "a second cnt line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = cleanReport();
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // Only the first occurrence is replaced, so an edit like "cnt: e0=0" changes pair 0's line and
    // leaves pair 1's alone.
    text.replace(at, std::strlen(c.from), c.to);
    std::string error;
    const auto log = irreport::parseRunLog(text, error);
    if (c.error) {
      EXPECT_FALSE(log);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(log) << error;
    if (c.pair < 0) {
      EXPECT_TRUE(anyHas(log->problems, c.problem)) << c.problem;
    } else {
      const irreport::LogPair* p = nullptr;
      // The pair is found by its index field, not its position, and when several match the last
      // one is kept.
      for (const auto& lp : log->pairs) p = lp.index == c.pair ? &lp : p;
      ASSERT_TRUE(p);
      EXPECT_TRUE(anyHas(p->problems, c.problem)) << c.problem;
    }
  }
}

// The carriage return and the tab each become '?'. 500 characters are cut to 200 followed by
// "...", while exactly 200 stay whole, so the cut only happens above 200.
TEST(RunLog, QuotesAreShortAndOnOneLine) {
  EXPECT_EQ(irreport::quoteInput("a\rb\tc"), "a?b?c");
  EXPECT_EQ(irreport::quoteInput(std::string(500, 'x')), std::string(200, 'x') + "...");
  EXPECT_EQ(irreport::quoteInput(std::string(200, 'x')), std::string(200, 'x'));
}
