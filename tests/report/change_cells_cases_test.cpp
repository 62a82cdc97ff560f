// The change grid's cell rule and cell codes against the shared case table
// tests/cases/change_cells.json (the page script's tests read the same file).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "output/change_view.h"

namespace {

using nlohmann::json;
using irreport::CellState;

// The directory comes from the build as IRPROBE_CASES_DIR; if the file cannot be opened, the
// stream gives empty input and json::parse throws.
json table() {
  std::ifstream in(IRPROBE_CASES_DIR "/change_cells.json");
  return json::parse(in);
}

// Maps the table's state names to CellState; any name not listed here, misspelt ones included,
// falls through to NoFile.
CellState stateOf(const std::string& s) {
  if (s == "first") return CellState::First;
  if (s == "appeared") return CellState::Appeared;
  if (s == "gone") return CellState::Gone;
  if (s == "compared") return CellState::Compared;
  return CellState::NoFile;
}

// Each "looks" case passes state, fraction and odd flag to cellLook and checks all four outputs;
// the ASSERT stops an empty list from passing with no checks.
TEST(ChangeCellCases, LookOfEveryCase) {
  const json t = table();
  ASSERT_FALSE(t["looks"].empty());
  for (const json& c : t["looks"]) {
    SCOPED_TRACE(c["case"].get<std::string>());
    const irreport::CellLook look =
        irreport::cellLook(stateOf(c["state"]), c["fraction"].get<double>(), c["odd"].get<bool>());
    const json& want = c["expect"];
    EXPECT_EQ(look.cls, want["class"].get<std::string>());
    EXPECT_EQ(look.text, want["text"].get<std::string>());
    EXPECT_EQ(look.colour, want["colour"].get<std::string>());
    EXPECT_EQ(look.percent, want["percent"].get<std::string>());
  }
}

// Only the state and the two diff counts are set; the cell's other fields keep their defaults, so
// cellCode is checked on exactly those inputs.
TEST(ChangeCellCases, CodeOfEveryCase) {
  const json t = table();
  ASSERT_FALSE(t["codes"].empty());
  for (const json& c : t["codes"]) {
    SCOPED_TRACE(c["case"].get<std::string>());
    irreport::ChangeCell cell;
    cell.state = stateOf(c["state"]);
    cell.diff.differing = c["differing"].get<size_t>();
    cell.diff.span = c["span"].get<size_t>();
    EXPECT_EQ(irreport::cellCode(cell), c["code"].get<int64_t>());
  }
}

}  // namespace
