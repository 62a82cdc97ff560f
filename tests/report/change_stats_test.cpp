// Byte differences between two dumps, and the change view built from them.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "output/base64.h"
#include "analysis/change_stats.h"
#include "output/change_view.h"
#include "format/capture_format.h"
#include "report_fixture.h"

using irreport::ByteDiff;
using irreport::diffBytes;

// The cases show the rules: span is the longer length, bytes past the shorter side count as
// differing, and firstOffset is -1 when nothing differs, e.g. {1,2} to {1,2,3,4} gives 2
// differing, span 4, first 2.
TEST(DiffBytes, CountsAndFirstOffset) {
  struct Case {
    const char* what;
    std::vector<uint8_t> before, after;
    size_t differing, span;
    int64_t first;
  };
  std::vector<uint8_t> big(200, 7), bigChanged = big;
  // 130 / 64 = 2, so this change sits in the block starting at 128, after 128 equal bytes; the
  // change at 199 is the very last byte.
  bigChanged[130] = 8;  // inside the third 64-byte block
  bigChanged[199] = 0;
  const Case cases[] = {
      {"identical", {1, 2, 3}, {1, 2, 3}, 0, 3, -1},
      {"both empty", {}, {}, 0, 0, -1},
      {"one byte", {1, 2, 3, 4}, {1, 2, 9, 4}, 1, 4, 2},
      {"every byte", {1, 2}, {3, 4}, 2, 2, 0},
      {"grown", {1, 2}, {1, 2, 3, 4}, 2, 4, 2},
      {"shrunk", {1, 2, 3}, {1}, 2, 3, 1},
      {"appeared", {}, {5, 5}, 2, 2, 0},
      {"past the first block", big, bigChanged, 2, 200, 130},
  };
  for (const Case& c : cases) {
    const ByteDiff d = diffBytes(c.before, c.after);
    EXPECT_EQ(d.differing, c.differing) << c.what;
    EXPECT_EQ(d.span, c.span) << c.what;
    EXPECT_EQ(d.firstOffset, c.first) << c.what;
  }
  // The fraction is differing over span, 1 / 4 = 0.25; both empty gives span 0 and must come out
  // 0.0 rather than a division by zero.
  EXPECT_DOUBLE_EQ(irreport::diffFraction(diffBytes({1, 2, 3, 4}, {1, 2, 9, 4})), 0.25);
  EXPECT_DOUBLE_EQ(irreport::diffFraction(diffBytes({}, {})), 0.0);
}

// Covers every padding case: 1 leftover byte gives two '=', 2 give one, and whole groups of 3 give
// none.
TEST(Base64, PadsAsRfc4648) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases)
    EXPECT_EQ(irreport::base64(reinterpret_cast<const uint8_t*>(c.in), std::strlen(c.in)), c.out) << c.in;
}

// Three pairs: ref appears at pair 1 and changes one byte at pair 2; hdr
// never changes; b05 is never dumped.
TEST(ChangeView, StatesAndPlacement) {
  reportfx::FakeCapture fx(3);
  fx.pair(1).put("ref", std::vector<uint8_t>(24, 1));
  auto ref2 = std::vector<uint8_t>(24, 1);
  ref2[5] = 2;
  fx.pair(2).put("ref", ref2);
  fx.write();
  std::string error;
  const auto cap = fx.load(error);
  ASSERT_TRUE(cap) << error;
  const auto changes = irreport::computeChanges(*cap);
  const auto& ref = *std::find_if(changes.begin(), changes.end(), [](auto& t) { return t.table == "ref"; });
  // Pair 0 has no ref file, pair 1 is its first appearance, and pair 2 is compared with pair 1,
  // which differs only at byte 5.
  EXPECT_EQ(ref.cells[0].state, irreport::CellState::NoFile);
  EXPECT_EQ(ref.cells[1].state, irreport::CellState::Appeared);
  EXPECT_EQ(ref.cells[2].state, irreport::CellState::Compared);
  EXPECT_EQ(ref.cells[2].diff.differing, 1u);
  EXPECT_EQ(ref.cells[2].diff.firstOffset, 5);

  const std::string html = irreport::changeViewHtml(*cap, changes);
  EXPECT_NE(html.find("<tr data-table=\"ref\""), std::string::npos);
  // The first differing offset is written in hex with a 0x prefix.
  EXPECT_NE(html.find("data-pair=\"2\" data-diff-bytes=\"1\" data-first-diff=\"0x5\""), std::string::npos);
  EXPECT_NE(html.find("first at 0x5"), std::string::npos);
  // hdr never changes, so it must appear after the unchanged section's marker and never as a row
  // of the main table.
  const size_t unchanged = html.find("id=\"unchanged\"");
  ASSERT_NE(unchanged, std::string::npos);
  EXPECT_NE(html.find("data-table=\"hdr\"", unchanged), std::string::npos);
  EXPECT_EQ(html.find("<tr data-table=\"hdr\""), std::string::npos);
  EXPECT_NE(html.find("data-table=\"b05\"", html.find("id=\"never-dumped\"")), std::string::npos);
  // FFC pairs (assumed: no report): 3/3 = 1 and 6/3 = 2.
  EXPECT_NE(html.find("class=\"pair ffc-on\" data-pair=\"1\""), std::string::npos);
  EXPECT_NE(html.find("class=\"pair ffc-off\" data-pair=\"2\""), std::string::npos);
}

// The change view's rows are file kinds of the capture format, each once, and
// the kinds it leaves out are exactly the images the contact sheet draws.
TEST(ChangeView, TablesAreTheFormatsKindsButTheImages) {
  std::vector<std::string> rows;
  // Each entry must be non-null, a kind the format knows, and not already seen.
  for (const capfmt::FileKind* kind : irreport::changeTables()) {
    ASSERT_TRUE(kind);
    const char* t = kind->ext;
    EXPECT_TRUE(capfmt::findFileKind(t)) << t;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), t), 0) << t;
    rows.emplace_back(t);
  }
  std::vector<std::string> left;
  // Collects, in kFileKinds order, the kinds with no row, which must be exactly the image kinds.
  for (const capfmt::FileKind& k : capfmt::kFileKinds)
    if (std::find(rows.begin(), rows.end(), k.ext) == rows.end()) left.emplace_back(k.ext);
  EXPECT_EQ(left, (std::vector<std::string>{"gray", "rgb", "raw", "cbrgb", "t32", "bar", "barinfo"}));
  // The device's tables and buffers in the format's order, the pair's records last.
  EXPECT_EQ(rows, (std::vector<std::string>{"nuctab", "thr", "gain", "lut", "hist", "ref", "b00", "b01", "b02", "b03",
                                            "b04", "b05", "b06", "b07", "smo", "smoacc", "f20", "e0acc", "e0buf", "cnt",
                                            "smo1", "smo2", "modes", "stream", "win", "win2", "hdr", "pal"}));
}
