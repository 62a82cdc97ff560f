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

#include "format/capture_format.h"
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
    // Relations that hold in part and the pairs that mix frames follow the relations.
    if (l.kind == "in-part" || l.kind == "mixed") continue;
    std::string w;
    while (words >> w) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
      if (key == "failing") continue;  // the pairs where it fails (relation_rates_e2e checks the mixed ones)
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

// The report's frames= and fcnt= per pair.
struct PairCounts {
  long frames = 0, fcnt = 0;
};
std::map<int, PairCounts> pairCounts(const std::string& report) {
  const std::regex pairLine(R"(\[(\d+)\] frames=(\d+) fcnt=(\d+))");
  std::map<int, PairCounts> out;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), pairLine); it != std::sregex_iterator(); ++it)
    out[std::stoi((*it)[1])] = {std::stol((*it)[2]), std::stol((*it)[3])};
  return out;
}

std::string pairFile(const std::string& dir, int i, const char* ext) {
  char name[capfmt::kPairNameCap];
  return dir + "/" + capfmt::pairName(name, sizeof name, i) + "." + ext;
}

// The steps inside the phases of the 6-pair run (FFC on before pair 2, off
// before pair 4): pair i - 1 to pair i.
constexpr int kStepPairs[] = {1, 3, 5};

// Pairs inside each phase are consecutive frames (the report's fcnt), as the
// recursive relations need; a busy machine may miss a frame between them.
bool consecutive(const std::map<int, PairCounts>& counts) {
  if (counts.size() != 6) return false;
  for (int i : kStepPairs)
    if (counts.at(i).fcnt != counts.at(i - 1).fcnt + 1) return false;
  return true;
}

// The millisecond clock win2.p47944 against the frame count, as the finder
// judges a counter: one rate over the steps inside the phases, every step
// within 10% of it. Its steps follow the machine's scheduling, so whether it
// is a counter is read off the capture, not assumed. Returns the rate, or
// NAN when the steps do not all keep it.
double clockRate(const std::string& outDir, const std::map<int, PairCounts>& counts) {
  double sf = 0, sx = 0;
  std::vector<std::pair<double, double>> steps;
  for (int i : kStepPairs) {
    const std::vector<unsigned char> a = readFile(pairFile(outDir, i - 1, "win2")),
                                     b = readFile(pairFile(outDir, i, "win2"));
    if (a.size() < 4 || b.size() < 4 || !counts.count(i) || !counts.count(i - 1)) return NAN;
    const auto word = [](const std::vector<unsigned char>& v) {
      return static_cast<double>(v[0] | v[1] << 8 | v[2] << 16 | static_cast<uint32_t>(v[3]) << 24);
    };
    const double df = word(b) - word(a), dx = static_cast<double>(counts.at(i).frames - counts.at(i - 1).frames);
    if (dx <= 0) return NAN;
    steps.emplace_back(df, dx);
    sf += df;
    sx += dx;
  }
  const double rate = sf / sx;
  for (const auto& [df, dx] : steps)
    if (std::fabs(df - rate * dx) > 0.1 * std::fabs(rate * dx)) return NAN;
  return rate;
}

}  // namespace

TEST(RelationFinder, SimulatedCaptureGivesExactlyTheReadmeList) {
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty()) << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT";
  const fs::path work = fs::temp_directory_path() / ("irprobe_relation_e2e_" + std::to_string(std::random_device{}()));
  fs::remove_all(work);
  fs::create_directories(work / "out");
  std::ofstream(work / "scenario.txt") << "scenario=default\nfps=5\n";

  // A busy machine may miss frames between the pairs, or mix two frames in a
  // pair (the call log shows which): up to three captures, and the
  // expectations below follow from the one kept.
  std::map<int, PairCounts> counts;
  std::vector<frametruth::PairTruth> truth;
  auto whole = [&] {
    return std::all_of(truth.begin(), truth.end(), [](const frametruth::PairTruth& t) { return t.whole; });
  };
  for (int attempt = 0; attempt < 3 && !(consecutive(counts) && whole()); ++attempt) {
    fs::remove(work / "calls.log");
    ASSERT_EQ(runShell("cd '" + work.string() + "' && IRSIM_SCENARIO='" + (work / "scenario.txt").string() +
                  "' IRSIM_LOG='" + (work / "calls.log").string() + "' LD_LIBRARY_PATH='" + simlib + "/default' '" +
                  tool + "' out 6 0 > report.txt"),
              0);
    counts = pairCounts(readText((work / "report.txt").string()));
    truth = frametruth::pairTruth(readText((work / "calls.log").string()), 6);
  }
  ASSERT_EQ(counts.size(), 6u) << readText((work / "report.txt").string());
  const bool framesConsecutive = consecutive(counts);
  // Files that may hold another frame than raw in some pair: the relations
  // through them may miss a pair, so they are allowed but not required.
  std::set<std::string> mayMix;
  for (const frametruth::PairTruth& t : truth) {
    if (!t.rawKnown) mayMix.insert("*");
    mayMix.insert(t.mayDiffer.begin(), t.mayDiffer.end());
  }

  const std::string out = (work / "out").string(), txt = (work / "report.txt").string();
  ASSERT_EQ(runShell("'" + report + "' --relations-only '" + out + "' '" + txt + "' > '" + (work / "rel.txt").string() + "'"), 0);
  const std::vector<Line> lines = parseLines(readText((work / "rel.txt").string()));
  // Read file by file with no pair kept decoded, the capture gives the same
  // relations, and the same page and files beside it.
  ASSERT_EQ(runShell("'" + report + "' --relations-only '" + out + "' '" + txt + "' --memory-budget 0 > '" +
                     (work / "rel0.txt").string() + "'"),
            0);
  EXPECT_EQ(readText((work / "rel0.txt").string()), readText((work / "rel.txt").string()));
  for (const char* run : {"held", "low"}) {
    fs::create_directories(work / run);
    ASSERT_EQ(runShell("'" + report + "' '" + out + "' '" + txt + "' -o '" + (work / run / "page.html").string() + "'" +
                       (std::string(run) == "low" ? " --memory-budget 0" : "") + " > /dev/null"),
              0);
  }
  for (const char* file : {"page.html", "page.fields.json", "page.relations.json"})
    EXPECT_TRUE(readText((work / "held" / file).string()) == readText((work / "low" / file).string()))
        << file << " differs with --memory-budget 0";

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
  // What depends on the machine's timing is settled from the capture itself:
  // the recursive relations need consecutive frames inside the phases (when
  // a frame was missed they may or may not hold), and the millisecond clock
  // is a counter exactly when its steps keep one rate within 10%.
  const std::set<std::string> recursive = {"recursive b07 raw", "recursive smoacc raw"};
  const double rate = clockRate(out, counts);
  std::set<std::string> required = expected, allowed = expected;
  if (!framesConsecutive)
    for (const std::string& k : recursive) required.erase(k);
  if (std::isnan(rate)) {
    required.erase("counter win2.p47944 frames");
    allowed.erase("counter win2.p47944 frames");
  }
  // A relation through a file that may hold another frame in some pair.
  auto throughMixed = [&](const std::string& key) {
    std::istringstream words(key);
    std::string kind, target, source;
    words >> kind >> target >> source;
    const auto file = [](const std::string& item) { return item.substr(0, item.find('.')); };
    return mayMix.count("*") || mayMix.count(file(target)) || mayMix.count(file(source));
  };
  for (const std::string& k : expected)
    if (throughMixed(k)) required.erase(k);
  const std::string listed = readText((work / "rel.txt").string());
  for (const std::string& k : required) EXPECT_EQ(got.count(k), 1u) << "missing: " << k << "\n" << listed;
  for (const std::string& k : got) EXPECT_EQ(allowed.count(k), 1u) << "unexpected: " << k << "\n" << listed;
  ASSERT_EQ(lines.size(), got.size()) << "a relation reported twice";

  // Every per-pair relation holds in all six pairs; the temporal ones in the
  // three steps inside the phases.
  for (const Line& l : lines) {
    const bool temporal = l.kind == "recursive" || l.kind == "counter";
    EXPECT_EQ(l.tested, temporal ? 3 : 6) << l.kind << " " << l.target;
    if ((framesConsecutive || l.kind != "recursive") && !throughMixed(l.kind + " " + l.target + " " + l.source)) {
      EXPECT_EQ(l.holding, l.tested) << l.kind << " " << l.target;
    }
  }

  // The parameters of every relation that was reported.
  if (got.count("affine ref e0acc")) {
    const Line& aff = byKey["affine ref e0acc"];
    EXPECT_NEAR(num(aff, "a"), 0.25, 1e-3);
    EXPECT_GE(num(aff, "r2"), 0.999);
    EXPECT_LT(num(aff, "max_residual"), 1.0);
  }
  if (got.count("lut gray raw")) {
    const Line& lut = byKey["lut gray raw"];
    EXPECT_EQ(str(lut, "shift"), "0");
    EXPECT_EQ(str(lut, "consistency"), "1");
    EXPECT_EQ(str(lut, "index"), "window");
    EXPECT_GT(num(lut, "entries"), 100);
    EXPECT_EQ(str(lut, "agreement"), str(lut, "entries"));
  }
  if (got.count("palette rgb gray")) {
    const Line& pal = byKey["palette rgb gray"];
    EXPECT_EQ(str(pal, "order"), "BGR");
    EXPECT_EQ(str(pal, "consistency"), "1");
    EXPECT_EQ(str(pal, "agreement"), str(pal, "entries"));
  }
  if (got.count("histogram hist raw")) {
    const Line& hist = byKey["histogram hist raw"];
    EXPECT_EQ(str(hist, "shift"), "4");
    EXPECT_EQ(str(hist, "origin"), "min");
    EXPECT_EQ(str(hist, "lag"), "0");
    EXPECT_EQ(str(hist, "moved"), "0");
  }
  for (const auto& [key, statistic] : {std::pair{"scalar-statistic win.comp_off raw", "min"},
                                       {"scalar-statistic win2.p47954 raw", "max"},
                                       {"scalar-statistic win.ref ref", "mean"}})
    if (got.count(key)) {
      EXPECT_EQ(str(byKey[key], "statistic"), statistic) << key;
    }
  if (got.count("recursive b07 raw") && got.count("recursive smoacc raw") && framesConsecutive) {
    const Line& smo = byKey["recursive b07 raw"];
    EXPECT_NEAR(num(smo, "alpha"), 0.875, 1e-3);
    EXPECT_NEAR(num(smo, "beta"), 0.125, 1e-3);
    EXPECT_LE(std::fabs(num(smo, "c")), 0.5);
    EXPECT_LT(num(smo, "max_residual"), 1.0);
    const Line& acc = byKey["recursive smoacc raw"];
    EXPECT_NEAR(num(acc, "alpha"), 1.0, 1e-6);
    EXPECT_NEAR(num(acc, "beta"), 1.0, 1e-6);
    EXPECT_NEAR(num(acc, "c"), 0.0, 1e-3);
  }
  for (const auto& [key, reset] : {std::pair{"counter cnt.f10 frames", "true"}, {"counter cnt.globframe frames", "false"}})
    if (got.count(key)) {
      EXPECT_EQ(str(byKey[key], "rate"), "1") << key;
      EXPECT_EQ(str(byKey[key], "reset"), reset) << key;
    }
  if (got.count("counter win2.p47944 frames")) {
    // The rate is the one the pairs' own clock values and frame counts give.
    const Line& clock = byKey["counter win2.p47944 frames"];
    EXPECT_NEAR(num(clock, "rate"), rate, std::fabs(rate) * 1e-5);
    EXPECT_EQ(str(clock, "reset"), "false");
  }

  // The page and the JSON beside it carry the same list.
  ASSERT_EQ(runShell("'" + report + "' '" + out + "' '" + txt + "' -o '" + (work / "page.html").string() + "' > /dev/null"), 0);
  const std::string json = readText((work / "page.relations.json").string());
  const std::regex entry(R"re(\{"kind": "([a-z-]+)", "target": "([\w.]+)", "source": "([\w.]+)", "params": \{[^}]*\}, "pairs_tested": (\d+), "pairs_holding": (\d+), "failing": \[[^\]]*\]\})re");
  std::set<std::string> fromJson;
  const std::string reportedPart = json.substr(0, json.find("\n\"in_part\": "));  // the relations, before those that hold in part
  for (auto it = std::sregex_iterator(reportedPart.begin(), reportedPart.end(), entry); it != std::sregex_iterator(); ++it)
    fromJson.insert((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  EXPECT_EQ(fromJson, got) << json;
  EXPECT_EQ(json.rfind("{\"relations\": [", 0), 0u);
  const std::string page = readText((work / "page.html").string());
  EXPECT_NE(page.find("<section id=\"relations\" data-count=\"" + std::to_string(got.size()) + "\">"), std::string::npos);
  EXPECT_LT(page.find("id=\"relations\""), page.find("What changed from one pair"));
  if (required == expected) {  // the whole list, as in most runs
    EXPECT_NE(page.find("gray = T[raw] for 100.00% of pixels in 6 of 6 testable pairs; T matches <code>lut</code> "
                        "through the win.lo..win.hi window at "),
              std::string::npos);
    const std::regex figure("<figure class=\"density\"");
    EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), figure), std::sregex_iterator()), 9)
        << "density plots: the array relations but the colour images' equality";
  }
  fs::remove_all(work);
}
