// The FFC summary on a hand-made capture of 9 pairs (FFC on before pair 3,
// off before 6): which fields get a row, their values per phase, the steps
// at the switches against the spread, the order, the element an array row
// plots, and pairs that mix two frames left out.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "analysis/ffc_summary.h"
#include "output/ffc_summary_section.h"
#include "report_fixture.h"

using reportfx::FakeCapture;
using reportfx::u32s;

namespace {

// win: hi 1000, 1001, 1000 | 1051, 800, 1050 | 1000, 1001, 1000 (noisy, a
// step of about 50 at each switch, an outlier at pair 4); lo one value per
// phase; pixels a counter; comp_off noisy by 1 with no larger step; the rest
// constant. smo1 (no named fields): element 2 steps by 30 at FFC on,
// element 0 by 5, the rest constant.
void fill(FakeCapture& fx) {
  const uint32_t wobble[9] = {0, 1, 0, 1, 0, 0, 0, 1, 0};
  for (int i = 0; i < 9; ++i) {
    const auto u = static_cast<uint32_t>(i);
    const uint32_t phase = u / 3;
    const uint32_t hi = i == 4 ? 800 : 1000 + wobble[i] + (phase == 1 ? 50 : 0);
    fx.pair(i).put("win", u32s({hi, 10 + phase, 7 + u, 4 + wobble[(i + 1) % 9], 48, 55, 8, 8600}));
    fx.pair(i).put("smo1", u32s({phase == 0 ? 0u : 5u, 9, phase == 0 ? 100u : 130u, 1, 0, 0, 0, 0}));
  }
  fx.write();
}

const irreport::FfcRow* rowOf(const irreport::FfcSummary& s, const std::string& ext, const std::string& field) {
  for (const auto& r : s.rows)
    if (r.kind->ext == ext && r.field == field) return &r;
  return nullptr;
}

}  // namespace

TEST(FfcSummary, RowsValuesStepsAndOrder) {
  FakeCapture fx(9);
  fill(fx);
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  const irreport::FieldClasses fields = irreport::classifyFields(*cap);

  // Pair 4's win and smo1 from another frame (the way the finder lists them).
  const std::set<std::string> allKinds = {"win", "smo1"};
  for (const irreport::MixedFiles& mixed : {irreport::MixedFiles{}, irreport::MixedFiles{{4, allKinds}}}) {
    SCOPED_TRACE(mixed.empty() ? "no mixed pair" : "pair 4 mixed");
    const irreport::FfcSummary s = irreport::summariseFfc(*cap, fields, mixed);
    std::vector<int> pairs;
    for (const auto& [pair, kinds] : mixed) pairs.push_back(pair);
    EXPECT_EQ(s.mixedPairs, pairs);
    for (const char* constant : {"shift", "gain", "sm", "ref"}) EXPECT_FALSE(rowOf(s, "win", constant)) << constant;
    const auto* lo = rowOf(s, "win", "lo");
    const auto* hi = rowOf(s, "win", "hi");
    const auto* pixels = rowOf(s, "win", "pixels");
    const auto* comp = rowOf(s, "win", "comp_off");
    const auto* smo1 = rowOf(s, "smo1", "");
    ASSERT_TRUE(lo && hi && pixels && comp && smo1);

    EXPECT_EQ(lo->cls, irreport::FieldClass::Phase);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(lo->phases[p].min, 10 + p);
      EXPECT_EQ(lo->phases[p].max, 10 + p);
    }
    EXPECT_EQ(lo->spread, 0);
    EXPECT_TRUE(std::isinf(lo->score));

    // hi: pair 4's 800 counts only when pair 4 is evidence; it alone makes the spread large.
    EXPECT_EQ(hi->cls, irreport::FieldClass::Noisy);
    EXPECT_EQ(hi->phases[0].min, 1000);
    EXPECT_EQ(hi->phases[0].max, 1001);
    EXPECT_DOUBLE_EQ(hi->phases[0].mean, 3001.0 / 3);
    EXPECT_EQ(hi->phases[1].min, mixed.empty() ? 800 : 1050);
    EXPECT_EQ(hi->phases[1].max, 1051);
    EXPECT_EQ(hi->phases[1].pairs, mixed.empty() ? 3 : 2);
    EXPECT_DOUBLE_EQ(hi->phases[2].mean, 3001.0 / 3);
    ASSERT_TRUE(hi->steps[0] && hi->steps[1]);
    EXPECT_EQ(*hi->steps[0], 51);   // pair 3 minus pair 2
    EXPECT_EQ(*hi->steps[1], -50);  // pair 6 minus pair 5
    EXPECT_DOUBLE_EQ(hi->spread, mixed.empty() ? 505.0 / 6 : 5.0 / 6);

    EXPECT_EQ(pixels->cls, irreport::FieldClass::Counter);
    EXPECT_EQ(*pixels->steps[0], 1);
    EXPECT_DOUBLE_EQ(pixels->spread, 1);

    // Whole-file row: the mean steps by (5 + 30) / 4; the element plotted is the one that steps most.
    EXPECT_EQ(smo1->elements, 8u);
    EXPECT_EQ(smo1->counts[static_cast<size_t>(irreport::FieldClass::Phase)], 2u);
    EXPECT_DOUBLE_EQ(*smo1->steps[0], 35.0 / 8);
    EXPECT_EQ(smo1->plotOffset, 8u);

    // Rows without spread first; hi, with pair 4 left out (a step of 51 against a spread of
    // 5/6), before the counter and the noise without a step; with pair 4, behind them.
    const auto at = [&](const irreport::FfcRow* r) { return r - s.rows.data(); };
    EXPECT_LT(at(lo), at(hi));
    EXPECT_LT(at(smo1), at(hi));
    EXPECT_LT(at(comp), at(pixels));  // a step of 1 against 0.5, against 1 for the counter
    if (mixed.empty()) {
      EXPECT_GT(at(hi), at(pixels));
    } else {
      EXPECT_LT(at(hi), at(comp));
    }

    const std::string html = irreport::ffcSummaryHtml(*cap, s);
    EXPECT_NE(html.find(R"(data-ext="win" data-field="lo" data-off="4" data-plot-off="4" data-type="u32" data-class="phase")"),
              std::string::npos);
    EXPECT_NE(html.find(R"(data-ext="smo1" data-field="" data-off="0" data-plot-off="8")"), std::string::npos);
    EXPECT_EQ(html.find("mix two frames") != std::string::npos, !mixed.empty());
    EXPECT_NE(html.find("id=\"class-legend\""), std::string::npos);
  }
}
