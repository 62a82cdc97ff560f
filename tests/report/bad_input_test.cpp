// Bad input: each case either stops with a one-line error or loads with a
// visible note (and, where it matters, no picture for the file concerned).
#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "output/html_page.h"
#include "report_fixture.h"

using reportfx::FakeCapture;

namespace {

// The state one case's hooks edit. fx is shared by reference, so the hooks change the fixture
// itself.
struct Input {
  FakeCapture& fx;
  std::string report;  // the saved report; used when withReport
  bool withReport = true;
};

// Moves the modification time of a pair's files one hour back. It walks the fixture's in-memory
// file list and rebuilds each name as pair_NNN.ext. An empty onlyExt ages every file of the pair.
void ageFiles(const FakeCapture& fx, int pair, const std::string& onlyExt = "") {
  for (const auto& [ext, bytes] : fx.pairs[static_cast<size_t>(pair)].files) {
    if (!onlyExt.empty() && ext != onlyExt) continue;
    char name[48];
    std::snprintf(name, sizeof name, "pair_%03d.%s", pair, ext.c_str());
    const auto p = fx.dir / name;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
  }
}

// Searching resumes after the inserted text. In addNsegsLines the replacement itself contains "
// nuctab", so restarting at `at` would find it again forever.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// Replaces the first occurrence only.
void replaceOnce(std::string& s, const std::string& from, const std::string& to) {
  // A failed ASSERT inside a void helper records the failure and returns from this helper only;
  // the test goes on with the string unchanged.
  const size_t at = s.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  s.replace(at, from.size(), to);
}

// Removes the whole line that holds `part` (its first occurrence).
void removeLine(std::string& s, const std::string& part) {
  const size_t at = s.find(part);
  ASSERT_NE(at, std::string::npos) << part;
  // When `part` is on the first line, rfind gives npos and npos + 1 wraps to 0. When it is on the
  // last line without a line end, the erase count wraps to a huge value and erase stops at the
  // string's end.
  const size_t begin = s.rfind('\n', at) + 1;
  s.erase(begin, s.find('\n', at) + 1 - begin);
}

// The line that holds `part`, with its line end.
std::string lineWith(const std::string& s, const std::string& part) {
  const size_t at = s.find(part);
  const size_t begin = s.rfind('\n', at) + 1;
  return s.substr(begin, s.find('\n', at) + 1 - begin);
}

// Writes `bytes` bytes of 0x01; the default of 0 leaves an empty file under that name.
void touch(const FakeCapture& fx, const std::string& name, size_t bytes = 0) {
  std::ofstream(fx.dir / name, std::ios::binary) << std::string(bytes, '\x01');
}

// The report's per-pair nsegs line, as the tool prints it for nsegs 1.
void addNsegsLines(std::string& report) { replaceAll(report, "  nuctab", "  nsegs=1 table_bytes=76800\r\n  nuctab"); }

// A case with `error` must fail to load, and its other fields are not checked. Otherwise the
// capture must load, and the note, page and notInPage texts are each searched for as substrings.
struct Case {
  const char* name;
  std::function<void(Input&)> before;  // changes the files before they are written
  std::function<void(Input&)> after;   // changes the directory after they are written
  const char* error;                   // expected error text, or null
  const char* note;                    // expected note text, or null
  const char* page;                    // expected page text, or null
  const char* notInPage;               // text the page must not hold, or null
};

// Each case runs on a fresh three-pair FakeCapture, so no case sees another's changes.
const Case kCases[] = {
    {"missing directory", nullptr, [](Input& in) { std::filesystem::remove_all(in.fx.dir); },
     "does not exist or is not a directory", nullptr, nullptr, nullptr},
    {"no pair files", nullptr,
     [](Input& in) {
       // Empties the directory, then adds a file whose index is not digits. The directory is not
       // empty, yet no file matches the pair pattern.
       for (auto& e : std::filesystem::directory_iterator(in.fx.dir)) std::filesystem::remove(e.path());
       std::ofstream(in.fx.dir / "pair_x.gray") << "x";
     },
     "no pair_NNN.* files", nullptr, nullptr, nullptr},
    {"not a report", nullptr, [](Input& in) { in.report = "hello\n"; }, "not the standard output of an irprobe run",
     nullptr, nullptr, nullptr},
    {"report of another geometry", nullptr,
     [](Input& in) { replaceAll(in.report, "disp 8x6, sensor 4x3", "disp 16x12, sensor 8x6"); },
     "but pair_000.gray holds 48 bytes: a report from another run", nullptr, nullptr, nullptr},
    {"report of another run, same geometry", nullptr, [](Input& in) { replaceAll(in.report, " f10=", " f10=9"); },
     "the report does not match", nullptr, nullptr, nullptr},
    {"report of another run that starts alike", nullptr,
     [](Input& in) {
       // The trailing spaces keep " f10=1 " from also matching a longer value such as f10=10. Only
       // the values change, so the lines keep their shape.
       replaceAll(in.report, " f10=1 ", " f10=91 ");
       replaceAll(in.report, " f10=2 ", " f10=92 ");
     },
     "the report does not match", nullptr, nullptr, nullptr},
    {"report claims no pairs", nullptr, [](Input& in) { replaceAll(in.report, "capturing 3 pairs", "capturing 0 pairs"); },
     "the report captured no pairs", nullptr, nullptr, nullptr},
    {"no header and no report",
     [](Input& in) {
       // Without a report, load gets a null report. With no hdr file in any pair, nothing is left
       // to give the display size.
       in.withReport = false;
       for (auto& p : in.fx.pairs) p.files.erase("hdr");
     },
     nullptr, "cannot tell the display size", nullptr, nullptr, nullptr},
    {"one pair overwritten",
     [](Input& in) { in.fx.pair(1).put("cnt", reportfx::u32s({77, 1, 3, 0})); },
     [](Input& in) { replaceAll(in.report, "e0=77", "e0=1"); }, nullptr,
     "pair_001's files (cnt word 0 is 77 in the file, 1 in the report)", nullptr, nullptr},
    {"truncated gray", [](Input& in) { in.fx.pair(1).put("gray", std::vector<uint8_t>(20, 1)); }, nullptr, nullptr,
     "pair_001.gray holds 20 of 48 bytes: truncated", "data-kind=\"gray\">pair_001.gray holds 20 of 48 bytes", nullptr},
    {"oversized raw", [](Input& in) { in.fx.pair(0).put("raw", std::vector<uint8_t>(30, 1)); }, nullptr, nullptr,
     "pair_000.raw holds 30 bytes, more than the 24", "data-kind=\"raw\">pair_000.raw holds 30 bytes", nullptr},
    {"callback image of no known size", [](Input& in) { in.fx.pair(2).put("cbrgb", std::vector<uint8_t>(100, 1)); },
     nullptr, nullptr, nullptr, "pair_002.cbrgb holds 100 bytes, which fits neither", nullptr},
    {"no callback image yet", [](Input& in) { in.fx.pair(0).put("cbrgb", {}); },
     [](Input& in) { replaceOnce(in.report, "[0] frames=1 fcnt=0 rc_rgb=1 rc_temp=1 cb=8x6", "[0] frames=1 fcnt=0 rc_rgb=1 rc_temp=1 cb=0x0"); },
     nullptr, nullptr, "pair_000.cbrgb is empty: no callback image yet", nullptr},
    {"empty callback image after the report's cb=WxH", [](Input& in) { in.fx.pair(0).put("cbrgb", {}); }, nullptr,
     nullptr, "pair_000.cbrgb is empty, although the report's cb=8x6 says the callback had delivered an image", nullptr,
     nullptr},
    {"pairs beyond the report's count", nullptr,
     [](Input& in) {
       // Rebuilding the report from the fixture and then lowering the pair count to 2 leaves
       // pair_002's written files past the count. The page must then have no row for pair 2.
       in.report = in.fx.reportText();
       replaceAll(in.report, "capturing 3 pairs", "capturing 2 pairs");
     },
     nullptr, "files of 1 pair(s) from pair_002 on are beyond the report's pair count", nullptr,
     "<tr data-pair=\"2\""},
    {"report longer than the capture", [](Input& in) { in.fx.pairs.pop_back(); },
     [](Input& in) { replaceAll(in.report, "capturing 2 pairs", "capturing 3 pairs"); }, nullptr,
     "the report announces 3 pairs, files exist up to pair_001", nullptr, nullptr},
    {"pair without files", [](Input& in) { in.fx.pair(1).files.clear(); }, nullptr, nullptr, "no files for pair_001",
     nullptr, nullptr},
    {"t32 although rc_temp=0", nullptr,
     [](Input& in) { replaceAll(in.report, "[0] frames=1 fcnt=0 rc_rgb=1 rc_temp=1", "[0] frames=1 fcnt=0 rc_rgb=1 rc_temp=0"); },
     nullptr, "pair_000.t32 exists although rc_temp=0", "no temperature map (rc_temp=0)", nullptr},
    // File times are hints: noted, never a reason to leave a file out.
    {"older pair without report", [](Input& in) { in.withReport = false; },
     [](Input& in) { ageFiles(in.fx, 2); }, nullptr,
     "the files of pair_002 on are older than those of the pair before (an earlier run's?): kept",
     "<tr data-pair=\"2\"", nullptr},
    {"stale file within a pair", nullptr, [](Input& in) { ageFiles(in.fx, 1, "t32"); }, nullptr,
     "pair_001.t32 is older than most files of its pair (an earlier run's?): kept", "data-kind=\"t32\"", nullptr},
    {"header size out of range, no report",
     [](Input& in) {
       in.withReport = false;
       // Byte 5 is the high byte of a width whose low byte is 8: 0x10 * 256 + 8 = 4104. The
       // expected note shows the load falling back to disp 160x120, where gray needs 160 * 120 =
       // 19200 bytes against the 48 written.
       for (auto& p : in.fx.pairs) p.files["hdr"][5] = 0x10;  // width 4104
     },
     nullptr, nullptr, "pair_000.gray holds 48 of 19200 bytes: truncated", "disp 160x120, sensor 80x60", nullptr},

    // Numbers that do not fit their field are not read, never wrapped.
    {"frames beyond a signed 32-bit value", nullptr,
     [](Input& in) { replaceOnce(in.report, "[1] frames=4 ", "[1] frames=2147483648 "); }, nullptr,
     "does not read as a pair line", "the report has no lines for pair_001", nullptr},
    {"frames of eleven digits", nullptr,
     [](Input& in) { replaceOnce(in.report, "[1] frames=4 ", "[1] frames=99999999999 "); }, nullptr,
     "does not read as a pair line", nullptr, nullptr},
    {"frames at the signed minimum", nullptr,
     [](Input& in) { replaceOnce(in.report, "[1] frames=4 ", "[1] frames=-2147483648 "); }, nullptr,
     "frames=-2147483648 is negative: left out of the frames plot", nullptr, "frames pair 2:"},
    {"frames going back", nullptr, [](Input& in) { replaceOnce(in.report, "[2] frames=7 ", "[2] frames=2 "); },
     nullptr, "frames=2 is below the previous pair's 4", "frames pair 1: 3", "frames pair 2:"},
    {"cnt word beyond 32 bits", nullptr,
     [](Input& in) { replaceOnce(in.report, "cnt: e0=0 ", "cnt: e0=4294967296 "); }, nullptr,
     "does not read as a cnt line", nullptr, nullptr},

    // Pairs beyond the run cost nothing per missing index.
    {"stray pair far beyond the run, no report", [](Input& in) { in.withReport = false; },
     [](Input& in) { touch(in.fx, "pair_99999.gray"); }, nullptr,
     "files of 1 pair(s) from pair_99999 on lie past a gap of 99996 missing pairs", "data-pairs=\"3\"", nullptr},
    {"stray pair at the largest index, no report", [](Input& in) { in.withReport = false; },
     [](Input& in) { touch(in.fx, "pair_999999999.raw", 24); }, nullptr, "from pair_999999999 on lie past a gap",
     "data-pairs=\"3\"", nullptr},
    {"stray pair beyond a page, with a report", nullptr, [](Input& in) { touch(in.fx, "pair_100000.gray", 48); },
     nullptr, "files of 1 pair(s) from pair_100000 on are beyond the report's pair count", "data-pairs=\"3\"",
     nullptr},
    {"one pair missing in the middle, no report",
     [](Input& in) {
       // The gap at pair_001 is noted, yet data-pairs still counts 3 pairs, so a missing middle
       // index keeps its place.
       in.withReport = false;
       in.fx.pair(1).files.clear();
     },
     nullptr, nullptr, "no files for pair_001", "data-pairs=\"3\"", nullptr},

    // Sizes the report fixes are checked, with a note at the top.
    {"truncated callback image", [](Input& in) { in.fx.pair(1).put("cbrgb", std::vector<uint8_t>(143, 1)); }, nullptr,
     nullptr, "pair_001.cbrgb holds 143 bytes, which fits neither the cb= size nor the display size",
     "data-kind=\"cbrgb\">pair_001.cbrgb holds 143 bytes", nullptr},
    {"oversized thr for nsegs=1", [](Input& in) { in.fx.pair(1).put("thr", std::vector<uint8_t>(3, 1)); },
     [](Input& in) { addNsegsLines(in.report); }, nullptr,
     "pair_001.thr holds 3 bytes, more than the 2 the report's nsegs=1 gives", nullptr, nullptr},
    {"oversized gain for nsegs=1", [](Input& in) { in.fx.pair(2).put("gain", std::vector<uint8_t>(76801, 1)); },
     [](Input& in) { addNsegsLines(in.report); }, nullptr,
     "pair_002.gain holds 76801 bytes, more than the 76800 the report's nsegs=1 gives", nullptr, nullptr},
    {"gain although nsegs writes none", [](Input& in) { in.fx.pair(0).put("gain", std::vector<uint8_t>(100, 1)); },
     [](Input& in) { replaceAll(in.report, "  nuctab", "  nsegs=328 table_bytes=25190400\r\n  nuctab"); }, nullptr,
     "pair_000.gain exists although nsegs=328 writes no gain file", nullptr, nullptr},

    // Without a report every pair's header must agree with the first.
    {"transposed header, no report",
     [](Input& in) {
       // Bytes 4 and 8 of the header carry the display size: setting them to 6 and 8 turns
       // pair_001's 8x6 into 6x8, as the expected note reads.
       in.withReport = false;
       in.fx.pair(1).files["hdr"][4] = 6;
       in.fx.pair(1).files["hdr"][8] = 8;
     },
     nullptr, nullptr, "pair_001.hdr gives disp 6x8, not the 8x6 of pair_000.hdr: this pair's images are not drawn",
     "data-kind=\"gray\">pair_001.gray not drawn: pair_001.hdr gives disp 6x8", nullptr},

    // The majority of the headers decides, whichever pair disagrees.
    {"first header disagrees, no report",
     [](Input& in) {
       // Pair 0 now disagrees with pairs 1 and 2, so the majority picks pair_001's header as the
       // reference. pair_000 must be marked not drawn, while pair_001 must not be.
       in.withReport = false;
       in.fx.pair(0).files["hdr"][4] = 6;
       in.fx.pair(0).files["hdr"][8] = 8;
     },
     nullptr, nullptr, "pair_000.hdr gives disp 6x8, not the 8x6 of pair_001.hdr: this pair's images are not drawn",
     "data-kind=\"gray\">pair_000.gray not drawn", "pair_001.gray not drawn"},

    // A missing or damaged file is noted; the rest of its pair stays.
    {"file missing from one pair", [](Input& in) { in.fx.pair(1).files.erase("raw"); }, nullptr, nullptr,
     "pair_001.raw is missing, although 2 of 3 pairs have one", nullptr, nullptr},
    {"truncated file written after the rest of its pair",
     [](Input& in) { in.fx.pair(1).files["raw"].resize(10); },
     [](Input& in) {
       // The truncated raw is made an hour newer than the rest of its pair. The note must speak of
       // truncation, and the page must not call anything "older than".
       const auto raw = in.fx.dir / "pair_001.raw";
       std::filesystem::last_write_time(raw, std::filesystem::last_write_time(raw) + std::chrono::hours(1));
     },
     nullptr, "pair_001.raw holds 10 of 24 bytes: truncated", nullptr, "older than"},

    // A report must hold one run.
    {"the same run appended", nullptr, [](Input& in) { in.report += in.report; }, "holds more than one run", nullptr,
     nullptr, nullptr},
    {"pair lines going back", nullptr, [](Input& in) { replaceOnce(in.report, "[2] frames=7", "[0] frames=7"); },
     "holds more than one run (pair [0] follows pair [1]", nullptr, nullptr, nullptr},

    // Damage in a line's label is noted as damage after it is.
    {"damaged cnt label", nullptr, [](Input& in) { replaceOnce(in.report, "  cnt: e0=1 ", "  cnt: e1=1 "); }, nullptr,
     "does not read as any line irprobe prints: \"  cnt: e1=1 ", nullptr, nullptr},
    {"damaged ptrs418x label", nullptr,
     [](Input& in) {
       // Inserts, before the nuctab line, a pointer line whose label differs from ptrs418x. It
       // uses the report's CRLF line end, so only the label can fail to read.
       replaceOnce(in.report, "  nuctab",
                   "  ptrs419x: 0=0000000000001000 1=0000000000001000 2=0000000000001000 3=0000000000001000 "
                   "4=0000000000001000 5=0000000000001000 6=0000000000001000 7=0000000000001000 \r\n  nuctab");
     },
     nullptr, "does not read as any line irprobe prints: \"  ptrs419x: ", nullptr, nullptr},
    {"damaged modes label", nullptr,
     [](Input& in) {
       // The inserted line goes before nuctab with a CRLF end. The expected note quotes its start,
       // so it is reported as an unknown line rather than parsed as modes.
       replaceOnce(in.report, "  nuctab",
                   "  modes: fd9=1 fdc=8 fe0=1 fe4=0 11c=0 refp=0000000000001000 f20p=0000000000001000\r\n  nuctab");
     },
     nullptr, "does not read as any line irprobe prints: \"  modes: fd9=1 ", nullptr, nullptr},

    // Lines that do not read are said, per pair.
    {"mangled window line", nullptr, [](Input& in) { replaceOnce(in.report, "  window hi=101 ", "  window hi=1O1 "); },
     nullptr, "does not read as a window line", nullptr, nullptr},
    {"deleted sample point", nullptr, [](Input& in) { removeLine(in.report, "pt( 40, 40)"); }, nullptr,
     "the report has 11 sample points for it, not 12", nullptr, nullptr},
    {"duplicated sample point", nullptr,
     [](Input& in) { replaceOnce(in.report, "  pt( 40, 40)", lineWith(in.report, "pt( 40, 40)") + "  pt( 40, 40)"); },
     nullptr, "the report has 13 sample points for it, not 12", nullptr, nullptr},
    {"second cnt line for one pair", nullptr,
     [](Input& in) { replaceOnce(in.report, "  cnt: e0=1 ", "  cnt: e0=1 f10=1 globframe=3 ffcstate=0\r\n  cnt: e0=1 "); },
     nullptr, "a second cnt line at line", nullptr, nullptr},

    // Pair files that are not regular, too large, or unreadable are notes.
    {"two sparse 2 GB pair files", nullptr,
     [](Input& in) {
       // resize_file grows the files with holes, so two files of 2 << 30 = 2147483648 bytes cost
       // almost no disk. pair_001.raw's note and pair_000.gray's page text both show the
       // size-limit refusal.
       std::filesystem::resize_file(in.fx.dir / "pair_000.gray", uint64_t{2} << 30);
       std::filesystem::resize_file(in.fx.dir / "pair_001.raw", uint64_t{2} << 30);
     },
     nullptr, "pair_001.raw holds 2147483648 bytes, more than the 500000 of any capture: not read",
     "data-kind=\"gray\">pair_000.gray holds 2147483648 bytes", nullptr},
    {"pair file that is a directory", nullptr,
     [](Input& in) {
       // A directory now stands where pair_001.raw was, with the same name, so it still matches
       // the pair pattern.
       std::filesystem::remove(in.fx.dir / "pair_001.raw");
       std::filesystem::create_directory(in.fx.dir / "pair_001.raw");
     },
     nullptr, "pair_001.raw is a directory, not a file: not read", nullptr, nullptr},
    {"pair file that reads as an error", nullptr,
     [](Input& in) {
       // The link opens, but reading from its start fails; the expected text wants the note and a
       // placeholder in the page, not a refused load.
       std::filesystem::remove(in.fx.dir / "pair_001.t32");
       std::filesystem::create_symlink("/proc/self/mem", in.fx.dir / "pair_001.t32");
     },
     nullptr, "pair_001.t32 cannot be read", "data-kind=\"t32\">pair_001.t32 cannot be read", nullptr},
    {"pair file that is a device", nullptr,
     [](Input& in) {
       // /dev/zero would never end, so it must be refused by its type before any read.
       std::filesystem::remove(in.fx.dir / "pair_002.gray");
       std::filesystem::create_symlink("/dev/zero", in.fx.dir / "pair_002.gray");
     },
     nullptr, "pair_002.gray is a device, not a regular file: not read", nullptr, nullptr},
};

}  // namespace

// Order matters for each case. The before hook edits the in-memory files, write puts them on disk,
// and the report is then built from those edited files. Only then does the after hook change the
// disk or the report. In "one pair overwritten", cnt 77 enters both files and report, and the
// after hook puts 1 back into the report alone, so the two disagree.
TEST(BadInput, ErrorsOrVisibleNotes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeCapture fx(3);
    Input in{fx, ""};
    if (c.before) c.before(in);
    fx.write();
    in.report = fx.reportText();
    if (c.after) c.after(in);
    std::string error;
    // withReport false passes a null report, so the load works from the files alone.
    const auto cap = fx.load(error, in.withReport ? &in.report : nullptr);
    if (c.error) {
      EXPECT_FALSE(cap);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // Every error must be one line.
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
      continue;
    }
    ASSERT_TRUE(cap) << error;
    if (c.note) {
      bool found = false;
      for (const auto& n : cap->notes) found = found || n.text.find(c.note) != std::string::npos;
      EXPECT_TRUE(found) << "no note with: " << c.note;
    }
    // The page is built for every case that loads, so notes must appear in its id="notes" section
    // and page texts can be checked.
    const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap));
    if (c.note) {
      EXPECT_NE(page.find("id=\"notes\""), std::string::npos);
    }
    if (c.page) {
      EXPECT_NE(page.find(c.page), std::string::npos) << c.page;
    }
    if (c.notInPage) {
      EXPECT_EQ(page.find(c.notInPage), std::string::npos) << c.notInPage;
    }
  }
}

// A report path that does not exist must stop the load with this error.
TEST(BadInput, UnreadableReport) {
  FakeCapture fx(2);
  fx.write();
  std::string error;
  const auto missing = fx.dir / "no-such-report.txt";
  EXPECT_FALSE(irreport::loadCapture(fx.dir, &missing, error));
  EXPECT_NE(error.find("cannot read the report"), std::string::npos) << error;
}

// The unchanged three-pair fixture must load with no notes at all and draw every image, with no
// "img missing" placeholder.
TEST(BadInput, CleanCaptureHasNoNotes) {
  FakeCapture fx(3);
  fx.write();
  std::string error;
  const std::string report = fx.reportText();
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  for (const auto& n : cap->notes) ADD_FAILURE() << n.text;
  EXPECT_EQ(cap->ffcOn, 1);
  EXPECT_EQ(cap->ffcOff, 2);
  const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap));
  EXPECT_EQ(page.find("class=\"img missing\""), std::string::npos);
}

// Touching a file (a later time than the rest of its pair) changes nothing.
TEST(BadInput, TouchingAFileChangesNothing) {
  // A file made an hour newer than its pair gives no note, unlike an older one. The loop loads
  // once with the report and once without; the only note allowed is the one starting "no report
  // given".
  FakeCapture fx(3);
  fx.write();
  const auto win = fx.dir / "pair_001.win";
  std::filesystem::last_write_time(win, std::filesystem::last_write_time(win) + std::chrono::hours(1));
  std::string error;
  const std::string report = fx.reportText();
  for (const std::string* r : {&report, static_cast<const std::string*>(nullptr)}) {
    const auto cap = fx.load(error, r);
    ASSERT_TRUE(cap) << error;
    for (const auto& n : cap->notes)
      if (n.text.rfind("no report given", 0) != 0) ADD_FAILURE() << n.text;
    EXPECT_EQ(cap->pairs.size(), 3u);
    EXPECT_EQ(cap->pairs[1].files.size(), fx.pairs[1].files.size());
  }
}

// A report that is not a regular file, or is larger than any run prints, is
// refused before it is read (a FIFO would block, /dev/zero never ends).
TEST(BadInput, ReportThatIsNotAReportFile) {
  // make builds the report path for a case; the loader must refuse it before reading it.
  struct ReportCase {
    const char* name;
    std::function<std::filesystem::path(const FakeCapture&)> make;
    const char* error;
  };
  const ReportCase cases[] = {
      {"FIFO",
       [](const FakeCapture& fx) {
         // The FIFO sits beside the capture directory rather than in it, so it is not taken for a
         // capture file. Opening it for reading would block with no writer.
         const auto p = fx.dir.parent_path() / (fx.dir.filename().string() + "_fifo");
         EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
         return p;
       },
       "is a FIFO, not a regular file"},
      {"device", [](const FakeCapture&) { return std::filesystem::path("/dev/zero"); },
       "is a device, not a regular file"},
      {"directory", [](const FakeCapture& fx) { return fx.dir; }, "is a directory, not a file"},
      {"sparse 64 MiB and one byte",
       [](const FakeCapture& fx) {
         // (64 << 20) + 1 = 67108865 bytes is one byte past 64 MiB. The file is sparse, so the
         // size check alone must refuse it.
         const auto p = fx.writeReport(fx.reportText());
         std::filesystem::resize_file(p, (uint64_t{64} << 20) + 1);
         return p;
       },
       "holds 67108865 bytes, more than any run prints"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCapture fx(2);
    fx.write();
    const std::filesystem::path report = c.make(fx);
    std::string error;
    EXPECT_FALSE(irreport::loadCapture(fx.dir, &report, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Removes only what this test made beside the capture directory. It skips /dev/zero, whose
    // parent differs, and the capture directory itself.
    if (report.parent_path() == fx.dir.parent_path() && report != fx.dir) std::filesystem::remove(report);
  }
}

// An error quotes at most a short piece of its input, on one line: here a
// 15 KB report whose lines end in CR only reads as one line.
TEST(BadInput, ErrorQuotesAreCut) {
  FakeCapture fx(2);
  fx.write();
  // With CR-only line ends the whole 15 KB report is one line. That line has a T=/C= start but no
  // capturing line, giving the "never started capturing" error.
  std::string report = "T=0000000000001000 C=0000000000002000\r";
  while (report.size() < 15000) report += "chan 0: rc=0 gray=0000000000000000 hdr=0000000000000000\r";
  std::string error;
  EXPECT_FALSE(fx.load(error, &report));
  EXPECT_NE(error.find("the run never started capturing"), std::string::npos) << error;
  // The limit leaves room for the directory path plus some fixed text, far below the 15 KB input,
  // so the quote must have been cut.
  EXPECT_LT(error.size(), 200u + fx.dir.string().size() + 120u) << error;
  EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos);
}
