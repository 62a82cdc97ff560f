// End-to-end: the capture loop and the per-pair dump against the simulated
// SDK: file sets and sizes, the pair report, the FFC switches, and runs that
// meet missing entry points, stopped frames and unreadable memory.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "format/capture_format.h"
#include "harness.h"
#include "test.h"

namespace {

// The capture format's full size of every file at 320 x 240 with nsegs 1 and
// a 320 x 240 delegate image, in the order a pair writes them.
std::vector<std::pair<std::string, int64_t>> fullPair() {
  capfmt::SizeInputs in;
  in.geo = capfmt::settleGeometry(320, 240);
  in.nsegs = 1;
  in.cbW = 320, in.cbH = 240;
  std::vector<std::pair<std::string, int64_t>> files;
  for (const capfmt::FileKind& k : capfmt::kFileKinds)
    files.emplace_back(k.ext, static_cast<int64_t>(capfmt::fileBytes(k, in)));
  return files;
}

// The same sizes written out by hand, so that a wrong size in the format
// fails here rather than passing on both sides.
TEST(Capture, FormatSizesOfAFullPairAt320x240) {
  const std::map<std::string, int64_t> byHand = {
      {"win", 32},         {"win2", 56},     {"nuctab", 96},    {"thr", 2},        {"gain", 76800},
      {"lut", 1024},       {"hist", 1024},   {"ref", 38400},    {"b00", 38400},    {"b01", 38400},
      {"b02", 38400},      {"b03", 38400},   {"b04", 38400},    {"b05", 38400},    {"b06", 38400},
      {"b07", 38400},      {"smo", 38400},   {"smoacc", 76800}, {"f20", 38400},    {"e0acc", 76800},
      {"e0buf", 38400},    {"cnt", 16},      {"smo1", 64},      {"smo2", 64},      {"modes", 24},
      {"stream", 24},      {"gray", 76800},  {"rgb", 230400},   {"raw", 38400},    {"pal", 1024},
      {"cbrgb", 230400},   {"t32", 76800},   {"hdr", 96},       {"bar", 4096},     {"barinfo", 64}};
  const auto files = fullPair();
  const std::map<std::string, int64_t> fromFormat(files.begin(), files.end());
  EXPECT_EQ(fromFormat, byHand);
}

std::string pairName(int i) {
  char name[capfmt::kPairNameCap];
  return capfmt::pairName(name, sizeof name, i);
}

// Numbers after "name=" in a report line, in order.
std::vector<uint64_t> values(const std::string& line) {
  std::vector<uint64_t> out;
  std::stringstream ss(line);
  std::string tok;
  while (ss >> tok) {
    size_t eq = tok.find('=');
    if (eq != std::string::npos && eq + 1 < tok.size()) out.push_back(std::stoull(tok.substr(eq + 1)));
  }
  return out;
}

// The lines a pair prints, in order, up to its summary line.
const char* const kPairLines[] = {"  nuctab th[0:4]=", "  nsegs=", "  nsegs=", "  ptrs418x: ", "  cnt: e0=",
                                  "  modes: fd8=",     "  stream: 2d78=", "  window hi=", "  p47944=", "  f3c=",
                                  "  bar rc="};

TEST(Capture, FivePairsIntoAnOutputDirectory) {
  ToolResult r = runTool("default", "default", {"out", "5", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.stdoutText;
  const auto& L = r.lines;
  const std::string out = r.workDir + "/out/";

  int from = findLine(L, "TriggerFFC=");
  ASSERT_GE(from, 0);
  for (int i = 0; i < 5; ++i) {
    // The switches come right before pairs 1 and 3.
    if (i == 1 || i == 3) {
      const char* ffc = i == 1 ? ">>> TriggerFFC(1)" : ">>> TriggerFFC(0)";
      EXPECT_EQ(L[from + 1], ffc) << "before pair " << i;
      ++from;
    }
    int at = from + 1;
    for (const char* prefix : kPairLines) {
      ASSERT_LT(at, static_cast<int>(L.size()));
      EXPECT_EQ(L[at].rfind(prefix, 0), 0u) << "pair " << i << ": " << L[at] << " (expected " << prefix << ")";
      ++at;
    }
    EXPECT_EQ(L[at].rfind("[" + std::to_string(i) + "] frames=", 0), 0u) << L[at];
    const int points = static_cast<int>(capfmt::kSamplePointCount);
    for (int k = 1; k <= points; ++k) EXPECT_EQ(L[at + k].rfind("  pt(", 0), 0u) << L[at + k];
    EXPECT_NE(L[at].find(" rc_rgb=1 rc_temp=1 cb=320x240"), std::string::npos) << L[at];

    // Every file of the pair, with its size; the window records match their lines.
    const std::string base = out + pairName(i);
    for (const auto& [ext, size] : fullPair()) EXPECT_EQ(fileSize(base + "." + ext), size) << pairName(i) << "." << ext;
    std::vector<uint64_t> window = values(L[from + 8]);
    ASSERT_EQ(window.size(), 9u) << L[from + 8];
    window.erase(window.begin() + 2);  // span is not in the file
    const std::vector<uint32_t> win = bytesToWords(readFile(base + ".win"));
    EXPECT_EQ(std::vector<uint64_t>(win.begin(), win.end()), window) << L[from + 8];
    const std::vector<uint64_t> p47944 = values(L[from + 9]);
    std::vector<uint32_t> win2 = bytesToWords(readFile(base + ".win2"));
    win2.resize(10);
    EXPECT_EQ(std::vector<uint64_t>(win2.begin(), win2.end()), p47944) << L[from + 9];
    from = at + points;
  }
  EXPECT_EQ(L[from + 1].rfind("raw160: ", 0), 0u);
  EXPECT_EQ(L.back(), "done");
  EXPECT_EQ(listFiles(out).size(), 5 * capfmt::kFileKindCount);
  EXPECT_EQ(fileSize(r.workDir + "/" + pairName(0) + ".win"), -1) << "window records belong in the output directory";

  std::vector<std::string> ffc;
  for (const auto& c : r.calls)
    if (c.find(" MAG_TriggerFFC(") != std::string::npos) ffc.push_back(c.substr(c.find(' ') + 1));
  EXPECT_EQ(ffc, (std::vector<std::string>{"MAG_TriggerFFC(0,1)", "MAG_TriggerFFC(0,0)"}));
}

TEST(Capture, MinimalExportsSkipTheirSteps) {
  ToolResult r = runTool("minimal", "default", {"out", "3", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.stdoutText;
  EXPECT_EQ(countLines(r.lines, ">>>"), 0);
  EXPECT_EQ(countLines(r.lines, "  bar rc="), 0);
  EXPECT_EQ(countLines(r.lines, "["), 3);
  for (const auto& l : r.lines) {
    if (l.rfind("[", 0) == 0) {
      EXPECT_NE(l.find(" rc_temp=0 "), std::string::npos) << l;
    }
    if (l.rfind("  pt(", 0) == 0) {
      EXPECT_NE(l.find("temp32=         0 tempRaw=0.00 tempArm=0.00"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(countLines(r.lines, "  pt("), 36);
  for (const char* ext : {".t32", ".bar", ".barinfo"}) EXPECT_EQ(fileSize(r.workDir + "/out/" + pairName(0) + ext), -1);
  EXPECT_EQ(r.lines.back(), "done");
}

// Runs whose SDK misbehaves still print every pair and end normally.
TEST(Capture, SurvivesStoppedFramesAndUnreadableMemory) {
  const struct {
    const char* scenario;
    int pairs;
  } cases[] = {{"stopframes", 4}, {"noframes", 2}, {"shortrecord", 2}, {"staleptrs", 2},
               {"badstream", 2},  {"shortgray", 2}, {"nullptrs", 2},   {"baddelegate", 2}};
  for (const auto& c : cases) {
    ToolResult r = runTool("default", c.scenario, {"out", std::to_string(c.pairs), "0"});
    EXPECT_EQ(r.exitCode, 0) << c.scenario << "\n" << r.stdoutText;
    EXPECT_EQ(countLines(r.lines, "  pt("), static_cast<int>(capfmt::kSamplePointCount) * c.pairs) << c.scenario;
    for (int i = 0; i < c.pairs; ++i)
      EXPECT_GE(findLine(r.lines, "[" + std::to_string(i) + "] frames="), 0) << c.scenario << " pair " << i;
    EXPECT_GE(findLine(r.lines, "struct scan:"), 0) << c.scenario;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "done") << c.scenario;
  }
}

// The malformed-delegate scenario also hands over sizes whose byte count
// overflows (0x7fffffff x 0x7fffffff, 2000000000 x 1900000000) or lies one
// pixel past the delegate's buffer, each over a 48-byte buffer. The run ends
// normally, every pair reports the last good size, and its .cbrgb holds that
// image: a rendered scene in the frame's palette.
TEST(Capture, MalformedFramesKeepTheLastGoodImage) {
  // One cycle of malformed calls is 16 frames: the run must have seen a whole
  // cycle before its last pair for the test to have covered every kind. How
  // many frames arrive in the warm-up depends on how busy the machine is, so
  // the report's frames= decides: a run that saw fewer is made again with a
  // longer warm-up. The checks on each pair hold whatever arrived.
  const int kPairs = 3;
  bool wholeCycle = false;
  for (int warmup : {1000, 4000, 16000}) {
    SCOPED_TRACE("warm-up " + std::to_string(warmup) + " ms");
    ToolResult r = runTool("default", "baddelegate", {"out", std::to_string(kPairs), std::to_string(warmup)});
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "done");
    const capfmt::FileKind* cbrgb = capfmt::findFileKind("cbrgb");
    ASSERT_NE(cbrgb, nullptr);
    int pairs = 0;
    int64_t lastFrames = 0;
    for (const std::string& l : r.lines) {
      capfmt::LineValue v[7];
      if (capfmt::matchLine(capfmt::line::kPair, l.c_str(), l.size(), v, 7) != 7) continue;
      ++pairs;
      const int i = static_cast<int>(v[0].i);
      lastFrames = v[1].i;
      EXPECT_EQ(v[5].i, 320) << l;
      EXPECT_EQ(v[6].i, 240) << l;
      capfmt::SizeInputs in;
      in.cbW = static_cast<int32_t>(v[5].i);
      in.cbH = static_cast<int32_t>(v[6].i);
      const std::string base = r.workDir + "/out/" + pairName(i);
      const std::vector<unsigned char> image = readFile(base + ".cbrgb");
      EXPECT_EQ(image.size(), capfmt::fileBytes(*cbrgb, in)) << l;
      const std::vector<unsigned char> pal = readFile(base + ".pal");
      ASSERT_EQ(pal.size(), 1024u);
      std::set<uint32_t> palette, used;
      for (size_t k = 0; k < 256; ++k) palette.insert(pal[4 * k] | pal[4 * k + 1] << 8 | pal[4 * k + 2] << 16);
      size_t outside = 0;
      for (size_t p = 0; p + 3 <= image.size(); p += 3) {
        const uint32_t colour = image[p] | image[p + 1] << 8 | image[p + 2] << 16;
        used.insert(colour);
        outside += palette.count(colour) == 0;
      }
      EXPECT_EQ(outside, 0u) << pairName(i) << ".cbrgb: pixels not in the palette";
      EXPECT_GT(used.size(), 16u) << pairName(i) << ".cbrgb: not a rendered scene";
    }
    EXPECT_EQ(pairs, kPairs);
    wholeCycle = lastFrames >= 16;
    if (wholeCycle || ::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(wholeCycle) << "no run saw a whole cycle of malformed calls, even after 16 s of warm-up";
}

// An empty directory argument (an unset variable in a script) means the
// working directory: the same files there, none in the filesystem's root.
TEST(Capture, EmptyOutputDirectoryWritesIntoTheWorkingDirectory) {
  ToolResult r = runTool("default", "default", {"", "2", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.stdoutText;
  EXPECT_EQ(r.lines.back(), "done");
  const auto files = fullPair();
  for (int i = 0; i < 2; ++i)
    for (const auto& [ext, size] : files)
      EXPECT_EQ(fileSize(r.workDir + "/" + pairName(i) + "." + ext), size) << pairName(i) << "." << ext;
  EXPECT_EQ(listFiles(r.workDir).size(), 2 * files.size() + 3);  // and calls.log, stdout.txt, stderr.txt
  EXPECT_TRUE(listFiles(r.workDir + "/out").empty());
  EXPECT_EQ(fileSize("/pair_000.win"), -1) << "a pair file in the root directory";
}

TEST(Capture, MissingOutputDirectoryWritesNothing) {
  ToolResult r = runTool("default", "default", {"no/such/dir", "2", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.stdoutText;
  EXPECT_EQ(listFiles(r.workDir), (std::vector<std::string>{"calls.log", "stderr.txt", "stdout.txt"}));
  EXPECT_EQ(countLines(r.lines, "  pt("), 24);
}

}  // namespace

namespace {

// The capture format's size inputs as a one-pair run printed them: the
// geometry of its capturing line, nsegs of its table_bytes line and the
// cb= size of its summary line. False when a line is missing.
bool sizeInputsFromLines(const std::vector<std::string>& lines, capfmt::SizeInputs& in) {
  bool geometry = false, nsegs = false, callback = false;
  for (const std::string& l : lines) {
    capfmt::LineValue v[8];
    if (capfmt::matchLine(capfmt::line::kCapturing, l.data(), l.size(), v, 8) == 5) {
      in.geo = {static_cast<int32_t>(v[1].i), static_cast<int32_t>(v[2].i), static_cast<int32_t>(v[3].i),
                static_cast<int32_t>(v[4].i)};
      geometry = true;
    } else if (!nsegs && capfmt::matchLine(capfmt::line::kNsegsTable, l.data(), l.size(), v, 8) == 2) {
      in.nsegs = static_cast<uint32_t>(v[0].i);
      nsegs = true;
    } else if (!callback && capfmt::matchLine(capfmt::line::kPair, l.data(), l.size(), v, 8) == 7) {
      in.cbW = static_cast<int32_t>(v[5].i), in.cbH = static_cast<int32_t>(v[6].i);
      callback = true;
    }
  }
  return geometry && nsegs && callback;
}

// Every file of a one-pair run is a kind the capture format knows, with the
// full size it gives for what the run printed.
void expectFormatSizes(const ToolResult& r, const std::string& what) {
  capfmt::SizeInputs in;
  ASSERT_TRUE(sizeInputsFromLines(r.lines, in)) << what << "\n" << r.stdoutText;
  const std::string out = r.workDir + "/out/";
  for (const std::string& name : listFiles(out)) {
    int32_t index = -1;
    const capfmt::FileKind* kind = nullptr;
    ASSERT_TRUE(capfmt::parsePairFileName(name.c_str(), index, kind)) << what << ": " << name;
    EXPECT_EQ(index, 0) << what << ": " << name;
    EXPECT_EQ(fileSize(out + name), static_cast<int64_t>(capfmt::fileBytes(*kind, in))) << what << ": " << name;
  }
}

// Which conditional files a one-pair run leaves, per scenario: each listed
// extension must have the given size (-1: absent), and every file the size
// the capture format describes.
TEST(Capture, ConditionalFilesFollowTheSdkState) {
  const struct {
    const char* scenario;
    std::map<std::string, int64_t> files;
    const char* line;  // a line the pair must print
  } cases[] = {
      {"nsegs0", {{"thr", 0}, {"gain", 0}}, "  nsegs=0 table_bytes=0"},
      {"nsegs327", {{"thr", 654}, {"gain", 25113600}}, "  nsegs=327 table_bytes=25113600"},
      {"nsegs328", {{"thr", 656}, {"gain", -1}}, "  nsegs=328 table_bytes=25190400"},
      {"nsegs55925", {{"thr", 4096}, {"gain", -1}}, "  nsegs=55925 table_bytes=72704"},
      {"nsegs80000001", {{"thr", 2}, {"gain", -1}}, "  nsegs=2147483649 table_bytes="},
      {"slot5", {{"b04", -1}, {"b05", 38400}, {"b06", -1}, {"smo", -1}, {"smoacc", 76800}}, "  ptrs418x: 0=0000000000000000 "},
      {"nullptrs", {{"ref", -1}, {"b00", -1}, {"smo", -1}, {"smoacc", -1}, {"f20", -1}, {"e0acc", -1}, {"e0buf", -1},
                    {"stream", -1}, {"cnt", 16}}, "  modes: "},
      {"bar0", {{"bar", -1}, {"barinfo", -1}}, "  bar rc=0 data=0000000000000000 info=0000000000000000"},
      {"barnullinfo", {{"bar", 4096}, {"barinfo", 64}}, "  bar rc=1 "},
      {"temp0", {{"t32", -1}}, "[0] frames="},
      {"geom160", {{"gray", 19200}, {"rgb", 57600}, {"raw", 9600}, {"t32", 19200}, {"smoacc", 19200}}, "[0] frames="},
      {"geom1wide", {{"gray", 240}, {"raw", 0}, {"t32", 0}, {"ref", 0}}, "[0] frames="},
  };
  for (const auto& c : cases) {
    ToolResult r = runTool("default", c.scenario, {"out", "1", "0"});
    EXPECT_EQ(r.exitCode, 0) << c.scenario << "\n" << r.stdoutText;
    for (const auto& [ext, size] : c.files)
      EXPECT_EQ(fileSize(r.workDir + "/out/" + pairName(0) + "." + ext), size) << c.scenario << " ." << ext;
    EXPECT_GE(findLine(r.lines, c.line), 0) << c.scenario << ": no line " << c.line << "\n" << r.stdoutText;
    expectFormatSizes(r, c.scenario);
  }
  // Null colour-bar info: barinfo is the bar data's first 64 bytes.
  ToolResult r = runTool("default", "barnullinfo", {"out", "1", "0"});
  std::vector<unsigned char> bar = readFile(r.workDir + "/out/" + pairName(0) + ".bar");
  bar.resize(64);
  EXPECT_EQ(readFile(r.workDir + "/out/" + pairName(0) + ".barinfo"), bar);
  // Temperature data rc 0 prints temp32 as 0 on every point.
  r = runTool("default", "temp0", {"out", "1", "0"});
  EXPECT_EQ(countLines(r.lines, "  pt("), static_cast<int>(capfmt::kSamplePointCount));
  for (const auto& l : r.lines)
    if (l.rfind("  pt(", 0) == 0) {
      EXPECT_NE(l.find(" temp32=         0 "), std::string::npos) << l;
    }
  EXPECT_GE(findLine(r.lines, "[0] frames="), 0);
}

}  // namespace
