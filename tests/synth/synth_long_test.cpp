// A long capture as a user would check it: irprobe-synth writes 1,000 pairs
// (160 x 120, to keep the test within a minute on a busy machine), and
// irprobe-report must load every pair without a note, put the FFC switches
// where the tool's schedule puts them and find the pipeline's look-up and
// palette in every pair; one truncated file of the last pair is one note and
// drops nothing. irprobe-synth's refusals of bad input beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "format/capture_format.h"
#include "test.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 1000;

struct Ran {
  int rc;
  std::string out;  // standard output and standard error
};

Ran run(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "out.txt";
  const int rc = runShell(command + " > '" + out.string() + "' 2>&1");
  return {rc, readText(out.string())};
}

std::string synth() { return "'" + envOr("IRPROBE_SYNTH") + "'"; }
std::string report() { return "'" + envOr("IRPROBE_REPORT") + "'"; }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The relation lines of the capture: kind target source -> the whole line.
std::vector<std::string> relationLines(const fs::path& cap, const fs::path& scratch) {
  const Ran r = run(report() + " --relations-only " + quoted(cap) + " " + quoted(cap / "report.txt"), scratch);
  EXPECT_EQ(r.rc, 0) << r.out;
  return splitLines(r.out);
}

std::string lineOf(const std::vector<std::string>& lines, const std::string& kindTargetSource) {
  for (const std::string& l : lines)
    if (l.rfind(kindTargetSource + " ", 0) == 0) return l;
  return "";
}

// Builds the page beside the capture; irprobe-report's summary line.
std::string buildPage(const fs::path& cap, const fs::path& scratch) {
  const Ran r = run(report() + " " + quoted(cap) + " " + quoted(cap / "report.txt") + " -o " + quoted(scratch / "page.html"),
                    scratch);
  EXPECT_EQ(r.rc, 0) << r.out;
  return r.out;
}

// A memory-backed directory when the machine has one with room: writing and
// deleting 35,000 files on a busy disk (mounted with discard, deletion alone
// can take minutes) is not what this test checks. "" for the default.
std::string memoryRoot() {
  std::error_code ec;
  const fs::space_info shm = fs::space("/dev/shm", ec);
  return !ec && shm.available > (uint64_t{2} << 30) ? "/dev/shm" : "";
}

class SynthLong : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(envOr("IRPROBE_SYNTH").empty());
    ASSERT_FALSE(envOr("IRPROBE_REPORT").empty());
    scratch = makeTempDir("irprobe-synth-long", memoryRoot());
    ASSERT_FALSE(scratch.empty());
  }
  void TearDown() override { removeTree(scratch.string()); }
  fs::path scratch;
};

TEST_F(SynthLong, ThousandPairsLoadWholeWithTheirFfcAndRelations) {
  const fs::path cap = scratch / "capture";
  const Ran made = run(synth() + " " + quoted(cap) + " " + std::to_string(kPairs) + " --width 160 --height 120", scratch);
  ASSERT_EQ(made.rc, 0) << made.out;
  char last[capfmt::kPairNameCap + 16];
  capfmt::pairFileName(last, sizeof last, kPairs - 1, "barinfo");
  ASSERT_TRUE(fs::exists(cap / last)) << last;

  const auto lines = relationLines(cap, scratch);
  const std::string all = std::to_string(kPairs) + "/" + std::to_string(kPairs);
  for (const char* central : {"lut gray raw", "palette rgb gray"})
    EXPECT_NE(lineOf(lines, central).find(" pairs=" + all), std::string::npos) << central << ": " << lineOf(lines, central);
  for (const char* found : {"equal f20 raw", "histogram hist raw", "recursive smoacc raw", "affine ref e0acc",
                            "counter cnt.globframe"})
    EXPECT_NE(lineOf(lines, found), "") << found;

  // Then a copy damaged after the run, the last pair's gray image cut short:
  // its one note is the page's only note (the rest loads clean), and no pair
  // is dropped. One page build serves both (it is the slow part).
  char gray[capfmt::kPairNameCap + 16];
  capfmt::pairFileName(gray, sizeof gray, kPairs - 1, "gray");
  fs::resize_file(cap / gray, 1000);
  const std::string built = buildPage(cap, scratch);
  EXPECT_NE(built.find("(" + std::to_string(kPairs) + " pairs, 1 notes)"), std::string::npos) << built;
  EXPECT_NE(readText((scratch / "page.html").string()).find(std::string(gray) + " holds 1000 of 19200 bytes: truncated"),
            std::string::npos);
  const auto fields = nlohmann::json::parse(readText((scratch / "page.fields.json").string()));
  EXPECT_EQ(fields.at("ffc_on"), capfmt::ffcOnPair(kPairs));
  EXPECT_EQ(fields.at("ffc_off"), capfmt::ffcOffPair(kPairs));
}

TEST_F(SynthLong, BadInputIsRefusedWithAReason) {
  const fs::path full = scratch / "full";
  ASSERT_EQ(run(synth() + " " + quoted(full) + " 2 --width 16 --height 12", scratch).rc, 0);
  std::ofstream(scratch / "plain") << "x";
  const struct {
    std::string args;
    int rc;
    const char* says;
  } cases[] = {
      {quoted(scratch / "a") + " 0", 2, "PAIRS must be a whole number"},
      {quoted(scratch / "a") + " -3", 2, "unknown option -3"},
      {quoted(scratch / "a") + " 12x", 2, "PAIRS must be a whole number"},
      {quoted(scratch / "a") + " 100001", 2, "PAIRS must be a whole number 1..100000"},
      {quoted(scratch / "a"), 2, "needs OUT_DIR and PAIRS"},
      {quoted(scratch / "a") + " 3 --width 2", 2, "--width takes a whole number 4..1000"},
      {quoted(scratch / "a") + " 3 --height", 2, "--height takes a whole number"},
      {quoted(scratch / "a") + " 3 --seed -1", 2, "--seed takes a whole number"},
      {quoted(full) + " 2", 1, "already holds a capture"},
      {quoted(scratch / "plain") + " 2", 1, "is not a directory"},
  };
  for (const auto& c : cases) {
    const Ran r = run(synth() + " " + c.args, scratch);
    EXPECT_EQ(r.rc, c.rc) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
  }
  // Nothing was written for a refused run.
  EXPECT_FALSE(fs::exists(scratch / "a"));
}

}  // namespace
