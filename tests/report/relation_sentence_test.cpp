// The relation sentences as the page shows them: R² as a bound unless it is
// 1, no shift when it is 0, table names without marks (the page sets them as
// code), and the pairs where a relation is not tested.
#include <gtest/gtest.h>

#include "analysis/relation_finder.h"
#include "output/relation_text.h"

using irreport::ConstantSide;
using irreport::Relation;
using irreport::UntestedPairs;

namespace {

// Every tested pair is counted as holding, so each expected sentence below reads "N of N testable
// pairs". The default of 6 pairs matches most of the cases.
Relation make(const std::string& kind, const std::string& target, const std::string& source, irreport::RelationParams p,
              int pairs = 6) {
  Relation r;
  r.kind = kind;
  r.target = target;
  r.source = source;
  r.params = std::move(p);
  // Both counts are set to the same value, and the sentence's "X of Y testable pairs" comes from
  // these two fields.
  r.pairsTested = r.pairsHolding = pairs;
  return r;
}

// Takes the relation by value and returns a copy that carries the untested-pairs evidence, so each
// case in the table below can be built in one expression.
Relation untested(Relation r, UntestedPairs u) {
  r.evidence.untested = std::move(u);
  return r;
}

}  // namespace

// Each case's numbers show in its sentence as follows. The intercept −5 prints with a true minus
// sign as "− 5". A shift of 0 gives T[raw], while a shift of 4 gives T[raw >> 4]. A consistency of
// 0.995 prints as 99.50%. A window agreement names the win.lo..win.hi range, while a direct
// agreement names no range.
TEST(RelationSentence, FormulasAsTheyRead) {
  using irreport::AffineParams;
  using irreport::HistogramParams;
  using irreport::LutParams;
  using irreport::OffsetParams;
  using irreport::TableAgreement;
  // The offset case with 8 pairs has untested pairs 0–7 and 16–23 and tested pairs 8–15. Its
  // target side is constant at 0 there, so the sentence ends "elsewhere b00 is 0". The equal case
  // has ConstantSide::None, so it reads "not testable elsewhere".
  const struct {
    Relation r;
    std::string sentence;
  } cases[] = {
      {make("affine", "ref", "e0acc", AffineParams{2, 5, 1, 0}),
       "ref \u2248 2\u00b7e0acc + 5 (R\u00b2 = 1, largest residual 0) in 6 of 6 testable pairs"},
      {make("affine", "ref", "e0acc", AffineParams{2, -5, 0.9991, 3}),
       "ref \u2248 2\u00b7e0acc \u2212 5 (R\u00b2 \u2265 0.9991, largest residual 3) in 6 of 6 testable pairs"},
      {make("lut", "gray", "raw", LutParams{0, 1, TableAgreement{250, 256, "window"}}),
       "gray = T[raw] for 100.00% of pixels in 6 of 6 testable pairs; T matches lut through the win.lo..win.hi window "
       "at 250 of 256 entries"},
      {make("lut", "gray", "raw", LutParams{4, 0.995, TableAgreement{256, 256, "direct"}}),
       "gray = T[raw >> 4] for 99.50% of pixels in 6 of 6 testable pairs; T matches lut at 256 of 256 entries"},
      {make("palette", "rgb", "gray", irreport::PaletteParams{"bgr", 1, TableAgreement{256, 256, ""}}),
       "rgb = P[gray] (byte order bgr) for 100.00% of pixels in 6 of 6 testable pairs; P matches pal at 256 of 256 entries"},
      {make("histogram", "hist", "raw", HistogramParams{0, false, 0, 0, 0.01}),
       "hist = histogram of raw of the same pair, exactly, in 6 of 6 testable pairs"},
      {make("histogram", "hist", "raw", HistogramParams{3, true, 1, 0, 0.01}),
       "hist = histogram of (raw \u2212 min) >> 3 of the previous pair, exactly, in 6 of 6 testable pairs"},
      // The pairs where it is not tested: a phase, and what the target or the source is there.
      {untested(make("offset", "b00", "ref", OffsetParams{-8800, {}, {}, false}, 8),
                {{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23}, {8, 9, 10, 11, 12, 13, 14, 15}, 1,
                 ConstantSide::Target, 0}),
       "b00 = ref \u2212 8800 in 8 of 8 testable pairs (tested in pairs 8\u201315, the FFC-on phase; elsewhere b00 is 0)"},
      {untested(make("offset", "b00", "ref", OffsetParams{3, {}, {}, false}, 4), {{3, 4, 5}, {0, 1, 2, 9}, -1, ConstantSide::Source, {}}),
       "b00 = ref + 3 in 4 of 4 testable pairs (tested in pairs 0\u20132, 9; elsewhere ref is constant)"},
      {untested(make("equal", "b06", "b01", irreport::NoParams{}, 3), {{1}, {0, 2, 4}, 0, ConstantSide::None, {}}),
       "b06 = b01 in 3 of 3 testable pairs (tested in pairs 0, 2, 4, the phase before FFC on; not testable elsewhere)"},
  };
  // Each case is checked three ways: the whole sentence, then the before, code and after parts
  // joined back together (so splitting the sentence neither drops nor reorders text), then the
  // absence of backticks.
  for (const auto& c : cases) {
    EXPECT_EQ(irreport::relationSentence(c.r), c.sentence);
    const irreport::SentenceParts parts = irreport::relationSentenceParts(c.r);
    EXPECT_EQ(parts.before + parts.code + parts.after, c.sentence);
    EXPECT_EQ(c.sentence.find('`'), std::string::npos);
  }
  // The table's name is the part the page sets as code.
  EXPECT_EQ(irreport::relationSentenceParts(cases[2].r).code, "lut");
  // cases[4] is the palette case, so its table name pal is the part set as code.
  EXPECT_EQ(irreport::relationSentenceParts(cases[4].r).code, "pal");
  // cases[0] is an affine relation and names no table, so its code part is empty and the whole
  // sentence lies in before and after.
  EXPECT_EQ(irreport::relationSentenceParts(cases[0].r).code, "");
}

// The untested pairs set on r do not reach relationLine or relationsJson: both outputs hold only
// kind, target, source, params and the pair counts.
TEST(RelationSentence, TheScriptLinesKeepTheirForm) {
  // The sentence changes, the --relations-only line does not.
  const Relation r = untested(make("lut", "gray", "raw", irreport::LutParams{0, 1, {}}),
                              {{0}, {1, 2, 3, 4, 5, 6}, -1, ConstantSide::Target, 0});
  // LutParams{0, 1, {}} prints as shift=0 consistency=1. Then 6/6 is pairsHolding over
  // pairsTested, from make's default of 6.
  EXPECT_EQ(irreport::relationLine(r), "lut gray raw shift=0 consistency=1 pairs=6/6");
  // Only the first of the three lists holds r, and the two empty ones come out as the empty
  // in_part and pairs arrays. "failing" is empty because make sets no failing pairs.
  EXPECT_EQ(irreport::relationsJson({{r}, {}, {}}),
            "{\"relations\": [\n  {\"kind\": \"lut\", \"target\": \"gray\", \"source\": \"raw\", \"params\": {\"shift\": 0, "
            "\"consistency\": 1}, \"pairs_tested\": 6, \"pairs_holding\": 6, \"failing\": []}\n],\n\"in_part\": [],\n\"pairs\": []}\n");
}

// The failing pairs after a sentence: grouped by cause, the unexplained
// first, runs of pairs as ranges.
TEST(RelationSentence, FailingPairsByCause) {
  using irreport::FailureCause;
  // With no failing pairs the failure sentence is empty, so nothing follows the relation sentence.
  Relation r = make("equal", "f20", "raw", irreport::NoParams{});
  EXPECT_EQ(irreport::failureSentence(r), "");
  // Pairs 3, 4 and 5 are consecutive Mixed pairs and print as the range "3–5". Pair 12 is not
  // adjacent to them, so it joins the same group after a comma.
  r.failing = {{3, FailureCause::Mixed}, {4, FailureCause::Mixed}, {5, FailureCause::Mixed}, {7, FailureCause::Unexplained},
               {9, FailureCause::Missing}, {12, FailureCause::Mixed}};
  // The single Unexplained pair 7 comes first even though 3 is a smaller pair number. Each cause
  // is followed by its own wording in parentheses.
  EXPECT_EQ(irreport::failureSentence(r),
            "; fails in pair 7 (unexplained), in pairs 3\u20135, 12 (the pair mixes two frames), in pair 9 (a file is "
            "missing)");
}
