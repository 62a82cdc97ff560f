// The relation finder over whole captures in memory: the 90% rule, three
// testable pairs, files missing or of the wrong size, constant arrays,
// temporal kinds only where the source moves, counters, the negative control
// on random data, the text and JSON forms; and the whole analysis of a
// capture read from disk in bounded memory against the in-memory one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "analysis/analysis.h"
#include "analysis/relation_finder.h"
#include "capture_dir.h"
#include "output/field_classes_json.h"
#include "relation_fixture.h"
#include "output/relation_text.h"

namespace fs = std::filesystem;

using irreport::Relation;

namespace {

std::vector<int64_t> noise(std::mt19937& rng, size_t n, uint32_t mod = 60000) {
  std::vector<int64_t> v(n);
  for (auto& x : v) x = static_cast<int64_t>(rng() % mod);
  return v;
}

std::vector<std::string> lines(const std::vector<Relation>& rs) {
  std::vector<std::string> out;
  for (const Relation& r : rs) out.push_back(irreport::relationLine(r));
  return out;
}

// raw random in every pair of an 8 x 6 capture; f20 a copy of it.
irreport::Capture copies(int pairs) {
  irreport::Capture cap = relfx::emptyCapture(pairs, 8, 6);
  std::mt19937 rng(11);
  for (int i = 0; i < pairs; ++i) {
    const auto raw = noise(rng, 12);
    relfx::put(cap, i, "raw", relfx::u16s(raw));
    relfx::put(cap, i, "f20", relfx::u16s(raw));
  }
  return cap;
}

// Spoils f20 in a pair: one element far off, so no looser kind holds either.
void spoil(irreport::Capture& cap, int pair) {
  auto& file = cap.pairs[static_cast<size_t>(pair)].files["f20"];
  std::vector<uint8_t> b = *file.held;
  b[1] = static_cast<uint8_t>(b[1] ^ 0x80);
  file = irreport::heldFile(std::move(b));
}

}  // namespace

TEST(RelationFinder, HoldsInNinetyPercentOfTheTestablePairs) {
  struct Case {
    int pairs, spoiled;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {10, 1, {"equal f20 raw pairs=9/10 failing=1"}},
      {10, 2, {}},
      {20, 2, {"equal f20 raw pairs=18/20 failing=1,4"}},
      {20, 3, {}},
  };
  for (const Case& c : cases) {
    irreport::Capture cap = copies(c.pairs);
    for (int k = 0; k < c.spoiled; ++k) spoil(cap, 1 + 3 * k);
    EXPECT_EQ(lines(irreport::findRelations(cap)), c.expected) << c.pairs << " pairs, " << c.spoiled << " spoiled";
  }
}

TEST(RelationFinder, NothingFromFewerThanThreeTestablePairs) {
  struct Case {
    const char* name;
    int pairs;
    std::vector<std::pair<int, size_t>> f20Sizes;  // pair, byte count (0: no file)
    std::vector<int> flagged;                      // pairs whose f20 the loader flagged
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"three pairs", 3, {}, {}, {"equal f20 raw pairs=3/3"}},
      {"two pairs", 2, {}, {}, {}},
      {"one pair", 1, {}, {}, {}},
      {"missing in two of five", 5, {{0, 0}, {3, 0}}, {}, {"equal f20 raw pairs=3/3 failing=0x,3x"}},
      {"missing in three of five", 5, {{0, 0}, {3, 0}, {4, 0}}, {}, {}},
      {"truncated and oversized in two of five", 5, {{1, 22}, {2, 26}}, {}, {"equal f20 raw pairs=3/3 failing=1f,2f"}},
      {"truncated, oversized and flagged in three of five", 5, {{1, 22}, {2, 26}}, {4}, {}},
  };
  for (const Case& c : cases) {
    irreport::Capture cap = copies(c.pairs);
    for (const auto& [pair, size] : c.f20Sizes) {
      auto& files = cap.pairs[static_cast<size_t>(pair)].files;
      if (size == 0)
        files.erase("f20");
      else
      {
        std::vector<uint8_t> b = *files["f20"].held;
        b.resize(size, 0);
        files["f20"] = irreport::heldFile(std::move(b));
      }
    }
    for (int pair : c.flagged) cap.fileIssues[{pair, "f20"}] = "is 4 seconds older than the rest of its pair";
    EXPECT_EQ(lines(irreport::findRelations(cap)), c.expected) << c.name;
  }
  irreport::Capture none = relfx::emptyCapture(0, 8, 6);
  EXPECT_TRUE(irreport::findRelations(none).empty());
  irreport::Capture bare = relfx::emptyCapture(6, 8, 6);
  EXPECT_TRUE(irreport::findRelations(bare).empty()) << "pairs without files";
}

TEST(RelationFinder, ConstantArraysOnlyEqualOrOffsetEachOtherAndSaySo) {
  const irreport::Capture cap = relfx::constantArraysCapture();
  const auto rs = irreport::findRelations(cap);
  // Every pair of the four constant arrays, and nothing with e0acc or the
  // moving field.
  EXPECT_EQ(lines(rs), (std::vector<std::string>{
                           "offset f20 ref c=-9 pairs=4/4 trivial", "offset gray ref c=-6 pairs=4/4 trivial",
                           "offset gray f20 c=3 pairs=4/4 trivial", "offset gray raw c=3 pairs=4/4 trivial",
                           "offset raw ref c=-9 pairs=4/4 trivial", "equal raw f20 pairs=4/4 trivial"}));
  ASSERT_EQ(rs.size(), 6u);
  EXPECT_NE(irreport::relationSentence(rs[5]).find("trivial: both constant"), std::string::npos);
  EXPECT_NE(irreport::relationsJson({rs, {}, {}}).find("\"trivial\": true"), std::string::npos);
}

TEST(RelationFinder, ConstantWideArraysOffsetEachOtherButMapNothing) {
  // Values above 255: an offset between them is no look-up map either.
  irreport::Capture cap = relfx::emptyCapture(4, 8, 6);
  for (int i = 0; i < 4; ++i) {
    relfx::put(cap, i, "b00", relfx::u16s(std::vector<int64_t>(12, 0)));
    relfx::put(cap, i, "b01", relfx::u16s(std::vector<int64_t>(12, 16384)));
  }
  EXPECT_EQ(lines(irreport::findRelations(cap)), std::vector<std::string>{"offset b01 b00 c=16384 pairs=4/4 trivial"});
}

TEST(RelationFinder, MapsFromExactImagesOfASourceAreStatedOnce) {
  // b00 = ref + 5 (an exact image of ref); b02 a function of ref, hence of
  // b00 too: only the map from ref is stated.
  irreport::Capture cap = relfx::emptyCapture(4, 8, 6);
  for (int i = 0; i < 4; ++i) {
    std::vector<int64_t> ref(12), b00(12), b02(12);
    for (size_t k = 0; k < 12; ++k) {
      ref[k] = 100 * i + static_cast<int64_t>((k * 7 + static_cast<size_t>(i)) % 4);
      b00[k] = ref[k] + 5;
      b02[k] = ref[k] % 2 ? 900 : 300;
    }
    relfx::put(cap, i, "ref", relfx::u16s(ref));
    relfx::put(cap, i, "b00", relfx::u16s(b00));
    relfx::put(cap, i, "b02", relfx::u16s(b02));
  }
  const auto got = lines(irreport::findRelations(cap));
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
            (std::set<std::string>{"offset b00 ref c=5 pairs=4/4", "lut b02 ref shift=0 consistency=1 pairs=4/4"}));
}

// Folding states a relation through one member of a class of equal arrays
// (or exact images) only when that form holds; a relation that holds only
// through another member is stated through that one.
TEST(RelationFinder, FoldingNeverDropsARelationNotStatedThroughAnotherMember) {
  struct Case {
    const char* name;
    int pairs;
    std::vector<int> rawMoved;  // pairs where raw differs from f20 and gray follows f20
    std::vector<int> grayOff;   // pairs where gray follows neither
    bool exactImages;           // b00 = ref + 5 in every pair
    std::vector<std::string> expected;  // the lines that name gray
  };
  const Case cases[] = {
      {"look-up from the first of two equal arrays", 6, {}, {}, false, {"lut gray raw shift=0 consistency=1 pairs=6/6"}},
      {"the same beside an exact image of another array", 6, {}, {}, true,
       {"lut gray raw shift=0 consistency=1 pairs=6/6"}},
      {"only through the later member", 20, {3, 9}, {14}, true, {"lut gray f20 shift=0 consistency=1 pairs=19/20 failing=14"}},
  };
  const int64_t levels[4] = {100, 200, 300, 400};
  const int64_t gray[4] = {7, 50, 51, 3};  // not affine in the level
  for (const Case& c : cases) {
    irreport::Capture cap = relfx::emptyCapture(c.pairs, 8, 6);
    std::mt19937 rng(3);
    for (int i = 0; i < c.pairs; ++i) {
      std::vector<int64_t> f20(12), raw(12);
      std::vector<uint8_t> g(48);
      for (size_t k = 0; k < 12; ++k) f20[k] = static_cast<int64_t>(rng() % 4);
      const bool moved = std::count(c.rawMoved.begin(), c.rawMoved.end(), i) > 0;
      for (size_t k = 0; k < 12; ++k) raw[k] = levels[moved ? 3 - f20[(k + 1) % 12] : f20[k]];
      for (size_t k = 0; k < 48; ++k) g[k] = static_cast<uint8_t>(gray[f20[(k / 16) * 4 + (k % 8) / 2]]);
      for (auto& v : f20) v = levels[v];
      if (std::count(c.grayOff.begin(), c.grayOff.end(), i)) g[0] = static_cast<uint8_t>(g[0] + 1);
      relfx::put(cap, i, "raw", relfx::u16s(raw));
      relfx::put(cap, i, "f20", relfx::u16s(f20));
      relfx::put(cap, i, "gray", g);
      if (c.exactImages) {
        auto ref = noise(rng, 12);
        relfx::put(cap, i, "ref", relfx::u16s(ref));
        for (auto& v : ref) v += 5;
        relfx::put(cap, i, "b00", relfx::u16s(ref));
      }
    }
    std::vector<std::string> named;
    for (const std::string& l : lines(irreport::findRelations(cap)))
      if (l.find(" gray ") != std::string::npos) named.push_back(l);
    EXPECT_EQ(named, c.expected) << c.name;
  }
}

TEST(RelationFinder, TemporalKindsOnlyWhereTheSourceMovesWithinAPhase) {
  // Six pairs, FFC before pairs 2 and 4. ref and e0buf hold still in each
  // phase and jump at the switches: between them every temporal relation
  // would be trivially true. ref takes raw of the pair before each switch.
  irreport::Capture cap = relfx::emptyCapture(6, 8, 6);
  std::mt19937 rng(3);
  std::vector<int64_t> raw = noise(rng, 12), ref = noise(rng, 12), e0buf = noise(rng, 12);
  for (int i = 0; i < 6; ++i) {
    if (i == 2 || i == 4) {
      ref = raw;  // the previous pair's raw
      e0buf = noise(rng, 12);
    }
    raw = noise(rng, 12);
    relfx::put(cap, i, "raw", relfx::u16s(raw));
    relfx::put(cap, i, "ref", relfx::u16s(ref));
    relfx::put(cap, i, "e0buf", relfx::u16s(e0buf));
    relfx::put(cap, i, "cnt", relfx::u32s({i < 2 ? 0 : 1, 3 * (i % 2 + 1), 5 + 2 * i, i >= 2 && i < 4 ? 1 : 0}));
  }
  EXPECT_EQ(lines(irreport::findRelations(cap)),
            (std::vector<std::string>{"captured ref raw lag=1 max_diff=0 pairs=4/4",
                                      "counter cnt.f10 pair rate=3 per=pair reset=true max_deviation=0 tolerance=0.1 pairs=3/3",
                                      "counter cnt.globframe pair rate=2 per=pair reset=false max_deviation=0 tolerance=0.1 pairs=3/3"}));
}

TEST(RelationFinder, PipelineCaptureGivesItsRelations) {
  const irreport::Capture cap = relfx::pipelineCapture(1, 6, 160, 120);
  std::set<std::string> got;
  for (const Relation& r : irreport::findRelations(cap)) got.insert(r.kind + " " + r.target + " " + r.source);
  for (const char* want : {"equal f20 raw", "equal cbrgb rgb", "lut gray raw", "palette rgb gray", "histogram hist raw",
                           "recursive smoacc raw", "recursive b07 raw", "scalar-statistic win.comp_off raw",
                           "affine ref e0acc", "counter cnt.globframe pair"})
    EXPECT_TRUE(got.count(want)) << want;
}

namespace {

// Everything a relation states and shows, evidence included.
std::string fully(const Relation& r) {
  const irreport::RelationEvidence& e = r.evidence;
  std::string out = irreport::relationLine(r) + " | " + irreport::relationSentence(r) + " | " + std::to_string(e.pair) +
                    " " + e.xLabel + " " + e.yLabel + " " + std::to_string(e.x0) + ".." + std::to_string(e.x1) + " " +
                    std::to_string(e.y0) + ".." + std::to_string(e.y1) + " " + std::to_string(e.bins) + " " + e.seriesName;
  for (uint32_t c : e.density) out += " " + std::to_string(c);
  for (const auto& v : e.series) out += v ? " " + std::to_string(*v) : " -";
  return out;
}

// The analysis as one text: the writers' JSON, every relation with its
// evidence, the change cells and the FFC summary's rows, numbers exact.
std::string analysisText(const irreport::Analysis& a) {
  std::ostringstream out;
  out << std::hexfloat << irreport::relationsJson(a.relations) << irreport::fieldClassesJson(a.fields);
  for (const auto* list : {&a.relations.relations, &a.relations.inPart})
    for (const Relation& r : *list) out << fully(r) << "\n";
  for (const irreport::TableChanges& t : a.changes) {
    out << t.table << " " << t.everPresent << t.everChanges;
    for (const irreport::ChangeCell& c : t.cells)
      out << " " << static_cast<int>(c.state) << "," << c.diff.differing << "," << c.diff.span << ","
          << c.diff.firstOffset << "," << c.size;
    out << "\n";
  }
  for (int p : a.ffc.mixedPairs) out << "mixed " << p << "\n";
  for (const irreport::FfcRow& r : a.ffc.rows) {
    out << r.kind->ext << "." << r.field << " " << r.offset << " " << r.elements << " " << static_cast<int>(r.cls);
    for (uint64_t c : r.counts) out << " " << c;
    for (const irreport::PhaseValues& v : r.phases) out << " " << v.pairs << "," << v.min << "," << v.max << "," << v.mean;
    for (const auto& st : r.steps) out << " " << (st ? *st : -0.0) << (st ? "" : "-");
    out << " " << r.spread << " " << r.score << " " << r.plotOffset << "\n";
  }
  return out.str();
}

// The analysis of the capture in `dir` loaded with the loader's and the
// finder's budgets; `held` says whether the files were held in memory.
std::string analysisOf(const fs::path& dir, uint64_t holdBudget, size_t decodedBudget, bool& held) {
  std::string error;
  const auto cap = irreport::loadCapture(dir, nullptr, error, irreport::LoadOptions{holdBudget});
  if (!cap) return "cannot load: " + error;
  held = cap->held;
  return analysisText(irreport::analyseCapture(*cap, irreport::FinderOptions{decodedBudget}));
}

// The first line where two texts differ, from each.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(ia, la)), gb = static_cast<bool>(std::getline(ib, lb));
    if (!ga && !gb) return "none";
    if (!ga || !gb || la != lb) return "in memory: " + (ga ? la : "(end)") + "\nbounded:   " + (gb ? lb : "(end)");
  }
}

void damage(const fs::path& dir) {
  fs::resize_file(dir / "pair_002.raw", fs::file_size(dir / "pair_002.raw") / 2);  // truncated
  fs::remove(dir / "pair_004.gray");                                               // missing
  std::ofstream(dir / "pair_006.win", std::ios::binary | std::ios::app) << std::string(40, '\x7f');  // another size
  fs::resize_file(dir / "pair_007.hist", fs::file_size(dir / "pair_007.hist") + 3);  // not whole elements
}

}  // namespace

TEST(RelationFinder, LowMemoryPathFindsTheSameAsKeepingEveryPair) {
  // A budget of nothing keeps no pair decoded: every pass decodes the pairs
  // again (the path a capture too large for the default budget takes).
  for (const auto& [seed, pairs] : {std::pair{1u, 6}, std::pair{3u, 9}}) {
    const irreport::Capture cap = relfx::pipelineCapture(seed, pairs, 160, 120);
    std::vector<std::string> kept, redecoded;
    for (const Relation& r : irreport::findRelations(cap)) kept.push_back(fully(r));
    for (const Relation& r : irreport::findRelations(cap, irreport::FinderOptions{0})) redecoded.push_back(fully(r));
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept, redecoded) << "seed " << seed << ", " << pairs << " pairs";
  }
  // The whole analysis of a capture on disk: held in memory with every pair
  // kept decoded, against read file by file with none kept; also on a copy
  // with a truncated file, a missing one and ones of other sizes.
  const fs::path work = fs::temp_directory_path() / ("irprobe_memory_paths_" + std::to_string(std::random_device{}()));
  capdir::writeCaptureDir(relfx::pipelineCapture(5, 9, 160, 120), work / "whole");
  fs::copy(work / "whole", work / "damaged");
  damage(work / "damaged");
  for (const char* name : {"whole", "damaged"}) {
    bool held = false, streamed = true;
    const std::string inMemory = analysisOf(work / name, UINT64_MAX, irreport::kDefaultDecodedBudget, held);
    const std::string bounded = analysisOf(work / name, 0, 0, streamed);
    EXPECT_TRUE(held && !streamed) << name;
    EXPECT_NE(inMemory.find("\"kind\": \"lut\""), std::string::npos) << name << "\n" << inMemory;
    EXPECT_TRUE(inMemory == bounded) << name << ": first difference\n" << firstDifference(inMemory, bounded);
  }
  fs::remove_all(work);
}

TEST(RelationFinder, NegativeControlRandomCapturesGiveNothing) {
  // Independent random data of the real shapes, three pairs each, fixed seeds
  // (the full 1000 run in irprobe_relation_control).
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const irreport::Capture cap = relfx::randomCapture(seed, 3, 320, 240);
    EXPECT_EQ(lines(irreport::findRelations(cap)), std::vector<std::string>{}) << "seed " << seed;
  }
}

TEST(RelationFinder, JsonHasTheIssueShape) {
  Relation r;
  r.kind = "lut";
  r.target = "gray";
  r.source = "raw";
  r.params = irreport::LutParams{4, 1, irreport::TableAgreement{250, 256, "window"}};
  r.pairsTested = 24;
  r.pairsHolding = 24;
  EXPECT_EQ(irreport::relationsJson({{r}, {}, {}}),
            "{\"relations\": [\n  {\"kind\": \"lut\", \"target\": \"gray\", \"source\": \"raw\", \"params\": {\"shift\": 4, "
            "\"consistency\": 1, \"agreement\": 250, \"entries\": 256, \"index\": \"window\"}, \"pairs_tested\": 24, "
            "\"pairs_holding\": 24, \"failing\": []}\n],\n\"in_part\": [],\n\"pairs\": []}\n");
  EXPECT_EQ(irreport::relationsJson({}), "{\"relations\": [],\n\"in_part\": [],\n\"pairs\": []}\n");
  EXPECT_EQ(irreport::relationLine(r), "lut gray raw shift=4 consistency=1 agreement=250 entries=256 index=window pairs=24/24");
  // Failing pairs, each with its cause; pairs that mix frames after the lists.
  r.pairsTested = 22;
  r.pairsHolding = 21;
  r.failing = {{5, irreport::FailureCause::Mixed}, {9, irreport::FailureCause::Unexplained},
               {12, irreport::FailureCause::Missing}, {13, irreport::FailureCause::Flagged}};
  Relation part = r;
  part.pairsHolding = 15;
  const irreport::RelationFindings found{{r}, {part}, {{5, {"gray", "cbrgb"}, "gray: lut gray raw fails \"here\""}}};
  EXPECT_EQ(irreport::relationLine(r),
            "lut gray raw shift=4 consistency=1 agreement=250 entries=256 index=window pairs=21/22 failing=5m,9,12x,13f");
  EXPECT_EQ(irreport::relationLines(found),
            (std::vector<std::string>{
                "lut gray raw shift=4 consistency=1 agreement=250 entries=256 index=window pairs=21/22 failing=5m,9,12x,13f",
                "in-part lut gray raw shift=4 consistency=1 agreement=250 entries=256 index=window pairs=15/22 "
                "failing=5m,9,12x,13f",
                "mixed 5 gray,cbrgb"}));
  const std::string failing = ", \"failing\": [{\"pair\": 5, \"explained\": \"mixed\"}, {\"pair\": 9, \"explained\": null}, "
                              "{\"pair\": 12, \"explained\": \"missing\"}, {\"pair\": 13, \"explained\": \"flagged\"}]}";
  const std::string params = "\"params\": {\"shift\": 4, \"consistency\": 1, \"agreement\": 250, \"entries\": 256, "
                             "\"index\": \"window\"}, \"pairs_tested\": 22, ";
  EXPECT_EQ(irreport::relationsJson(found),
            "{\"relations\": [\n  {\"kind\": \"lut\", \"target\": \"gray\", \"source\": \"raw\", " + params +
                "\"pairs_holding\": 21" + failing + "\n],\n\"in_part\": [\n  {\"kind\": \"lut\", \"target\": \"gray\", "
                "\"source\": \"raw\", " + params + "\"pairs_holding\": 15" + failing +
                "\n],\n\"pairs\": [\n  {\"pair\": 5, \"mixed\": [\"gray\", \"cbrgb\"], \"evidence\": \"gray: lut gray raw "
                "fails \\\"here\\\"\"}\n]}\n");
}

namespace {

// The pipeline capture with gray (and, when `callback`, cbrgb) of the pairs
// in `stale` taken from the pair before: those pairs mix two frames.
irreport::Capture staleGray(int pairs, const std::vector<int>& stale, bool callback) {
  irreport::Capture cap = relfx::pipelineCapture(2, pairs, 160, 120);
  for (int p : stale) {
    auto& files = cap.pairs[static_cast<size_t>(p)].files;
    const auto& before = cap.pairs[static_cast<size_t>(p - 1)].files;
    files["gray"] = before.at("gray");
    if (callback) files["cbrgb"] = before.at("cbrgb");
  }
  return cap;
}

std::string lineOf(const std::vector<Relation>& rs, const std::string& kindTargetSource) {
  for (const Relation& r : rs)
    if (r.kind + " " + r.target + " " + r.source == kindTargetSource) return irreport::relationLine(r);
  return "";
}

}  // namespace

TEST(PairIntegrity, AStaleGrayIsToldApartAndItsRelationsAreJudgedOverWholePairs) {
  struct Case {
    const char* name;
    std::vector<int> stale;
    bool callback;
    std::vector<std::string> mixed;  // "mixed PAIR FILES" lines
    std::string lut, palette;        // the lines of the two relations through gray
  };
  const Case cases[] = {
      {"one pair of ten", {5}, false, {"mixed 5 gray"},
       "lut gray raw shift=0 consistency=1 agreement=828 entries=828 index=window pairs=9/9 failing=5m",
       "palette rgb gray order=BGR consistency=1 agreement=226 entries=226 pairs=9/9 failing=5m"},
      {"with the callback image of gray's frame", {5}, true, {"mixed 5 gray,cbrgb"},
       "lut gray raw shift=0 consistency=1 agreement=828 entries=828 index=window pairs=9/9 failing=5m",
       "palette rgb gray order=BGR consistency=1 agreement=226 entries=226 pairs=9/9 failing=5m"},
      {"four pairs of ten: under 90% of all, every whole pair holds", {1, 4, 7, 9}, false,
       {"mixed 1 gray", "mixed 4 gray", "mixed 7 gray", "mixed 9 gray"},
       "lut gray raw shift=0 consistency=1 agreement=828 entries=828 index=window pairs=6/6 failing=1m,4m,7m,9m",
       "palette rgb gray order=BGR consistency=1 agreement=226 entries=226 pairs=6/6 failing=1m,4m,7m,9m"},
  };
  for (const Case& c : cases) {
    const irreport::RelationFindings found = irreport::findRelationFindings(staleGray(10, c.stale, c.callback));
    std::vector<std::string> mixed;
    for (const irreport::PairMix& m : found.mixedPairs) {
      mixed.push_back(irreport::mixedPairLine(m));
      EXPECT_NE(m.evidence.find("lut gray raw fails here"), std::string::npos) << c.name << ": " << m.evidence;
      EXPECT_NE(m.evidence.find("rgb read back through pal is a look-up of raw"), std::string::npos) << c.name;
    }
    EXPECT_EQ(mixed, c.mixed) << c.name;
    EXPECT_EQ(lineOf(found.relations, "lut gray raw"), c.lut) << c.name;
    EXPECT_EQ(lineOf(found.relations, "palette rgb gray"), c.palette) << c.name;
    EXPECT_EQ(lineOf(found.relations, "equal f20 raw"), "equal f20 raw pairs=10/10") << c.name << ": untouched by gray";
    // Decoding each pass anew tells the same pairs apart.
    EXPECT_EQ(irreport::relationLines(irreport::findRelationFindings(staleGray(10, c.stale, c.callback), irreport::FinderOptions{0})),
              irreport::relationLines(found)) << c.name;
  }
}

TEST(PairIntegrity, AFailureWithoutASecondWitnessIsNoMixAndHoldsInPart) {
  // f20 spoiled in four pairs of ten: only its relation to raw fails there,
  // which tells no frame apart. 6 of 10: holds in part, failures unexplained.
  irreport::Capture cap = copies(10);
  for (int p : {1, 3, 6, 8}) spoil(cap, p);
  const irreport::RelationFindings found = irreport::findRelationFindings(cap);
  EXPECT_TRUE(found.relations.empty());
  EXPECT_TRUE(found.mixedPairs.empty());
  ASSERT_EQ(found.inPart.size(), 1u);
  EXPECT_EQ(irreport::relationLine(found.inPart[0]), "equal raw f20 pairs=6/10 failing=1,3,6,8");
  spoil(cap, 9);
  EXPECT_EQ(irreport::findRelationFindings(cap).inPart.size(), 1u) << "5 of 10: half";
  spoil(cap, 0);
  EXPECT_TRUE(irreport::findRelationFindings(cap).inPart.empty()) << "4 of 10: under half";
}

TEST(PairIntegrity, RandomCapturesListNoPairAsMixed) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const irreport::RelationFindings found = irreport::findRelationFindings(relfx::randomCapture(seed, 3, 320, 240));
    EXPECT_TRUE(found.mixedPairs.empty()) << "seed " << seed;
    EXPECT_TRUE(found.inPart.empty()) << "seed " << seed;
  }
  // Twelve pairs of random data: more pairs to fail in, still nothing.
  const irreport::RelationFindings found = irreport::findRelationFindings(relfx::randomCapture(7, 12, 160, 120));
  EXPECT_TRUE(found.mixedPairs.empty());
  EXPECT_TRUE(found.relations.empty());
}
