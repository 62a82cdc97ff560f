// The evidence the page shows: the density in the first pair where both
// sides vary, the statistic beside the field that equals it, and the pairs
// where a relation is not tested with what its sides are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "analysis/relation_finder.h"
#include "output/relation_text.h"
#include "relation_fixture.h"

using irreport::ConstantSide;
using irreport::Relation;

namespace {

std::vector<int64_t> noise(std::mt19937& rng, size_t n) {
  std::vector<int64_t> v(n);
  for (auto& x : v) x = static_cast<int64_t>(1000 + rng() % 50000);
  return v;
}

const Relation* find(const std::vector<Relation>& rs, const std::string& kind, const std::string& target,
                     const std::string& source) {
  for (const Relation& r : rs)
    if (r.kind == kind && r.target == target && r.source == source) return &r;
  return nullptr;
}

size_t filledBins(const irreport::RelationEvidence& e) {
  return static_cast<size_t>(std::count_if(e.density.begin(), e.density.end(), [](uint32_t c) { return c > 0; }));
}

}  // namespace

TEST(RelationEvidence, DensityIsDrawnWhereBothSidesVary) {
  // raw and f20 equal in every pair, constant in pairs 0 and 1.
  irreport::Capture cap = relfx::emptyCapture(6, 8, 6);
  std::mt19937 rng(7);
  for (int i = 0; i < 6; ++i) {
    const auto raw = i < 2 ? std::vector<int64_t>(12, 40) : noise(rng, 12);
    relfx::put(cap, i, "raw", relfx::u16s(raw));
    relfx::put(cap, i, "f20", relfx::u16s(raw));
  }
  for (const size_t budget : {irreport::kDefaultDecodedBudget, size_t{0}}) {
    const auto rs = irreport::findRelations(cap, irreport::FinderOptions{budget});
    const Relation* r = find(rs, "equal", "f20", "raw");
    ASSERT_NE(r, nullptr) << "budget " << budget;
    EXPECT_EQ(r->evidence.pair, 2) << "budget " << budget;
    EXPECT_GT(filledBins(r->evidence), 1u) << "budget " << budget;
    EXPECT_TRUE(r->evidence.untested.pairs.empty()) << "constant pairs are tested";
  }
}

TEST(RelationEvidence, UntestedPairsAndWhatTheSidesAreThere) {
  // 9 pairs, FFC on from pair 3 and off from 6: ref = raw + 100 in the
  // FFC-on phase; elsewhere one side is constant, which leaves the offset
  // untestable there.
  const struct {
    const char* name;
    bool refConstant;     // else raw is constant outside the phase
    bool oneValue;        // the constant side has one value in all those pairs
    ConstantSide side;
    std::optional<int64_t> value;
  } cases[] = {
      {"ref 0 elsewhere", true, true, ConstantSide::Source, 0},
      {"ref constant per pair", true, false, ConstantSide::Source, std::nullopt},
      {"raw 0 elsewhere", false, true, ConstantSide::Target, 0},
  };
  for (const auto& c : cases) {
    irreport::Capture cap = relfx::emptyCapture(9, 8, 6);
    std::mt19937 rng(9);
    for (int i = 0; i < 9; ++i) {
      const bool on = i >= 3 && i < 6;
      const int64_t level = c.oneValue ? 0 : 10 * i;
      std::vector<int64_t> raw = noise(rng, 12), ref = noise(rng, 12);
      if (on) std::transform(raw.begin(), raw.end(), ref.begin(), [](int64_t v) { return v + 100; });
      else if (c.refConstant) ref.assign(12, level);
      else raw.assign(12, level);
      relfx::put(cap, i, "raw", relfx::u16s(raw));
      relfx::put(cap, i, "ref", relfx::u16s(ref));
    }
    const auto rs = irreport::findRelations(cap);
    const Relation* r = find(rs, "offset", "raw", "ref");  // raw = ref - 100
    std::string found;
    for (const Relation& x : rs) found += "\n" + irreport::relationLine(x);
    ASSERT_NE(r, nullptr) << c.name << found;
    const irreport::UntestedPairs& u = r->evidence.untested;
    EXPECT_EQ(u.tested, (std::vector<int>{3, 4, 5})) << c.name;
    EXPECT_EQ(u.pairs, (std::vector<int>{0, 1, 2, 6, 7, 8})) << c.name;
    EXPECT_EQ(u.testedPhase, 1) << c.name;
    EXPECT_EQ(u.constant, c.side) << c.name;
    EXPECT_EQ(u.value, c.value) << c.name;
  }
}

TEST(RelationEvidence, StatisticIsPlottedBesideTheField) {
  const irreport::Capture cap = relfx::pipelineCapture(1, 6, 160, 120);
  const auto rs = irreport::findRelations(cap);
  const Relation* r = find(rs, "scalar-statistic", "win.comp_off", "raw");
  ASSERT_NE(r, nullptr);
  const irreport::RelationEvidence& e = r->evidence;
  EXPECT_EQ(e.statisticName, std::get<irreport::StatisticParams>(r->params).statistic + "(raw)");
  ASSERT_EQ(e.statistic.size(), cap.pairs.size());
  ASSERT_EQ(e.series.size(), cap.pairs.size());
  int equal = 0;
  for (size_t i = 0; i < cap.pairs.size(); ++i) {
    ASSERT_TRUE(e.statistic[i] && e.series[i]) << "pair " << i;
    equal += *e.statistic[i] == *e.series[i];
  }
  EXPECT_EQ(equal, r->pairsHolding);
}
