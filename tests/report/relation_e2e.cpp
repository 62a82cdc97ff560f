// End to end: a 6-pair simulated capture at 5 Hz; the relation finder must
// report exactly the relations sim/README.md lists for it, with their
// parameters, and the page and the JSON beside it must carry the same list.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "frame_truth.h"
#include "test.h"

namespace fs = std::filesystem;

namespace {

struct Line {
  std::string kind, target, source;
  std::map<std::string, std::string> params;
  int holding = 0, tested = 0;
};

std::vector<Line> parseLines(const std::string& text) {
  std::vector<Line> out;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream words(row);
    Line l;
    words >> l.kind >> l.target >> l.source;
    std::string w;
    while (words >> w) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
      if (key == "pairs")
        std::sscanf(value.c_str(), "%d/%d", &l.holding, &l.tested);
      else
        l.params[key] = value;
    }
    out.push_back(l);
  }
  return out;
}

double num(const Line& l, const char* key) {
  const auto it = l.params.find(key);
  return it == l.params.end() ? NAN : std::strtod(it->second.c_str(), nullptr);
}

std::string str(const Line& l, const char* key) {
  const auto it = l.params.find(key);
  return it == l.params.end() ? "" : it->second;
}

// Pairs inside each phase must be consecutive frames (the report's fcnt), as
// the expected set assumes; a machine too busy to keep up gets a new capture.
bool consecutive(const std::string& report) {
  const std::regex pairLine(R"(\[(\d+)\] frames=\d+ fcnt=(\d+))");
  std::map<int, long> fcnt;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), pairLine); it != std::sregex_iterator(); ++it)
    fcnt[std::stoi((*it)[1])] = std::stol((*it)[2]);
  if (fcnt.size() != 6) return false;
  for (int i : {1, 3, 5})
    if (fcnt[i] != fcnt[i - 1] + 1) return false;
  return true;
}

}  // namespace

TEST(RelationFinder, SimulatedCaptureGivesExactlyTheReadmeList) {
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty()) << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT";
  const fs::path work = fs::temp_directory_path() / ("irprobe_relation_e2e_" + std::to_string(std::random_device{}()));
  fs::remove_all(work);
  fs::create_directories(work / "out");
  std::ofstream(work / "scenario.txt") << "scenario=default\nfps=5\n";

  // The expected list holds for six whole pairs: a capture where the call
  // log shows a pair that may mix two frames is taken again too.
  bool kept = false;
  for (int attempt = 0; attempt < 3 && !kept; ++attempt) {
    fs::remove(work / "calls.log");
    ASSERT_EQ(runShell("cd '" + work.string() + "' && IRSIM_SCENARIO='" + (work / "scenario.txt").string() +
                  "' IRSIM_LOG='" + (work / "calls.log").string() + "' LD_LIBRARY_PATH='" + simlib + "/default' '" +
                  tool + "' out 6 0 > report.txt"),
              0);
    const auto truth = frametruth::pairTruth(readText((work / "calls.log").string()), 6);
    kept = consecutive(readText((work / "report.txt").string())) &&
           std::all_of(truth.begin(), truth.end(), [](const frametruth::PairTruth& t) { return t.whole; });
  }
  ASSERT_TRUE(kept) << "three captures in a row missed frames or mixed two frames in a pair";

  const std::string out = (work / "out").string(), txt = (work / "report.txt").string();
  ASSERT_EQ(runShell("'" + report + "' --relations-only '" + out + "' '" + txt + "' > '" + (work / "rel.txt").string() + "'"), 0);
  const std::vector<Line> lines = parseLines(readText((work / "rel.txt").string()));

  std::set<std::string> got;
  std::map<std::string, Line> byKey;
  for (const Line& l : lines) {
    const std::string key = l.kind + " " + l.target + " " + l.source;
    got.insert(key);
    byKey[key] = l;
    EXPECT_EQ(l.params.count("trivial"), 0u) << key;
  }
  const std::set<std::string> expected = {
      "equal f20 raw",
      "equal cbrgb rgb",
      "equal b05 ref",
      "equal e0buf ref",
      "equal b06 b01",
      "equal smo b07",
      "affine ref e0acc",
      "lut gray raw",
      "palette rgb gray",
      "histogram hist raw",
      "equal win2.p47950 win.comp_off",
      "equal win2.comp_off win.comp_off",
      "equal win2.gain win.gain",
      "equal win2.t_now win2.p47944",
      "equal stream.2d78 cnt.globframe",
      "scalar-statistic win.comp_off raw",
      "scalar-statistic win2.p47954 raw",
      "scalar-statistic win.ref ref",
      "recursive b07 raw",
      "recursive smoacc raw",
      "counter cnt.f10 frames",
      "counter cnt.globframe frames",
      "counter win2.p47944 frames",
  };
  EXPECT_EQ(got, expected) << readText((work / "rel.txt").string());
  ASSERT_EQ(lines.size(), expected.size()) << "a relation reported twice";

  // Every per-pair relation holds in all six pairs; the temporal ones in the
  // three steps inside the phases.
  for (const Line& l : lines) {
    const bool temporal = l.kind == "recursive" || l.kind == "counter";
    EXPECT_EQ(l.tested, temporal ? 3 : 6) << l.kind << " " << l.target;
    EXPECT_EQ(l.holding, l.tested) << l.kind << " " << l.target;
  }

  const Line& aff = byKey["affine ref e0acc"];
  EXPECT_NEAR(num(aff, "a"), 0.25, 1e-3);
  EXPECT_GE(num(aff, "r2"), 0.999);
  EXPECT_LT(num(aff, "max_residual"), 1.0);
  const Line& lut = byKey["lut gray raw"];
  EXPECT_EQ(str(lut, "shift"), "0");
  EXPECT_EQ(str(lut, "consistency"), "1");
  EXPECT_EQ(str(lut, "index"), "window");
  EXPECT_GT(num(lut, "entries"), 100);
  EXPECT_EQ(str(lut, "agreement"), str(lut, "entries"));
  const Line& pal = byKey["palette rgb gray"];
  EXPECT_EQ(str(pal, "order"), "BGR");
  EXPECT_EQ(str(pal, "consistency"), "1");
  EXPECT_EQ(str(pal, "agreement"), str(pal, "entries"));
  const Line& hist = byKey["histogram hist raw"];
  EXPECT_EQ(str(hist, "shift"), "4");
  EXPECT_EQ(str(hist, "origin"), "min");
  EXPECT_EQ(str(hist, "lag"), "0");
  EXPECT_EQ(str(hist, "moved"), "0");
  EXPECT_EQ(str(byKey["scalar-statistic win.comp_off raw"], "statistic"), "min");
  EXPECT_EQ(str(byKey["scalar-statistic win2.p47954 raw"], "statistic"), "max");
  EXPECT_EQ(str(byKey["scalar-statistic win.ref ref"], "statistic"), "mean");
  const Line& smo = byKey["recursive b07 raw"];
  EXPECT_NEAR(num(smo, "alpha"), 0.875, 1e-3);
  EXPECT_NEAR(num(smo, "beta"), 0.125, 1e-3);
  EXPECT_LE(std::fabs(num(smo, "c")), 0.5);
  EXPECT_LT(num(smo, "max_residual"), 1.0);
  const Line& acc = byKey["recursive smoacc raw"];
  EXPECT_NEAR(num(acc, "alpha"), 1.0, 1e-6);
  EXPECT_NEAR(num(acc, "beta"), 1.0, 1e-6);
  EXPECT_NEAR(num(acc, "c"), 0.0, 1e-3);
  const Line& f10 = byKey["counter cnt.f10 frames"];
  EXPECT_EQ(str(f10, "rate"), "1");
  EXPECT_EQ(str(f10, "reset"), "true");
  const Line& glob = byKey["counter cnt.globframe frames"];
  EXPECT_EQ(str(glob, "rate"), "1");
  EXPECT_EQ(str(glob, "reset"), "false");
  const Line& clock = byKey["counter win2.p47944 frames"];
  EXPECT_GT(num(clock, "rate"), 190);
  EXPECT_LT(num(clock, "rate"), 215);
  EXPECT_EQ(str(clock, "reset"), "false");

  // The page and the JSON beside it carry the same list.
  ASSERT_EQ(runShell("'" + report + "' '" + out + "' '" + txt + "' -o '" + (work / "page.html").string() + "' > /dev/null"), 0);
  const std::string json = readText((work / "page.relations.json").string());
  const std::regex entry(R"re(\{"kind": "([a-z-]+)", "target": "([\w.]+)", "source": "([\w.]+)", "params": \{[^}]*\}, "pairs_tested": (\d+), "pairs_holding": (\d+)\})re");
  std::set<std::string> fromJson;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
    fromJson.insert((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  EXPECT_EQ(fromJson, expected) << json;
  EXPECT_EQ(json.rfind("{\"relations\": [", 0), 0u);
  const std::string page = readText((work / "page.html").string());
  EXPECT_NE(page.find("<section id=\"relations\" data-count=\"23\">"), std::string::npos);
  EXPECT_LT(page.find("id=\"relations\""), page.find("What changed from one pair"));
  EXPECT_NE(page.find("gray = T[raw &gt;&gt; 0] for 100.00% of pixels in 6 of 6 testable pairs; T matches `lut` through "
                      "the win.lo..win.hi window at "),
            std::string::npos);
  const std::regex figure("<figure class=\"density\"");
  EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), figure), std::sregex_iterator()), 9)
      << "density plots: the array relations but the colour images' equality";
  fs::remove_all(work);
}
