// The relation finder: runs the catalogue of relation_kinds over every pair
// of a capture, tells the pairs that mix frames, keeps what holds in at least
// 90% of the pairs where it can be tested and that are whole for its files
// (and in at least three), in its simplest form, lists where it fails, and gathers the
// evidence the page shows for each finding. Each kind states its result as
// named numbers; output/relation_text writes them as lines, JSON and sentences.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/pair_integrity.h"
#include "load/capture_model.h"

namespace irreport {

// Which side of a relation is constant in every pair where it is not tested.
enum class ConstantSide { None, Target, Source };

// The pairs where a per-pair relation is not tested although its files are
// there and whole, and what they have in common.
struct UntestedPairs {
  std::vector<int> pairs;   // not tested
  std::vector<int> tested;  // tested (holding or failing)
  int testedPhase = -1;     // the FFC phase `tested` is part of and no untested pair is, or -1
  ConstantSide constant = ConstantSide::None;  // a side constant in each of `pairs`
  std::optional<int64_t> value;                // that side's one value in all of them
};

// What the page draws for one relation: a density of target against source
// in one pair (bins x bins counts, row 0 at the lowest target value), or a
// value per pair for the temporal and scalar kinds; and the pairs where it
// is not tested.
struct RelationEvidence {
  int pair = -1;  // the pair the density comes from: the first holding pair where both sides vary
  std::string xLabel, yLabel;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int bins = 0;
  std::vector<uint32_t> density;
  std::string seriesName;
  std::vector<std::optional<double>> series;  // one per pair
  // scalar-statistic: the statistic of the source, one per pair, beside the target's series.
  std::string statisticName;
  std::vector<std::optional<double>> statistic;
  UntestedPairs untested;
};

// ---- The fitted numbers of each kind ------------------------------------------

// equal, difference-fixed: nothing beyond the kind.
struct NoParams {};

// target = source + c (the median over the holding pairs; its range when it
// moves); `modulo`: some pair needed the wrap at the element width.
struct OffsetParams {
  double c = 0;
  std::optional<double> cMin, cMax;
  bool modulo = false;
};

// target ~ a*source + b: the medians of a and b, the smallest R^2 and the
// largest residual over the holding pairs.
struct AffineParams {
  double a = 0, b = 0, r2 = 0, maxResidual = 0;
};

// How a fitted map agrees with a dumped table in the pair that agrees least:
// entries that match, entries compared, and (for lut) how the table is read.
struct TableAgreement {
  double agreement = 0, entries = 0;
  std::string index;  // lut: "direct" or "window"; palette: none
};

// target = T[source >> shift]: the median shift, the smallest consistency.
struct LutParams {
  double shift = 0, consistency = 0;
  std::optional<TableAgreement> dumped;  // against the pair's lut file
};

// target = P[source] under a byte order, against the pair's pal file.
struct PaletteParams {
  std::string order;
  double consistency = 0;
  std::optional<TableAgreement> dumped;
};

// table = histogram of (source - origin) >> shift, of the same pair or the
// previous one (lag 1).
struct HistogramParams {
  double shift = 0;
  bool originMin = false;
  int lag = 0;
  double moved = 0;  // the largest share of elements in other bins
  double tolerance = 0;
};

// field = a statistic of an array (one of rel::kStatNames).
struct StatisticParams {
  std::string statistic;
};

// t_i = alpha*t_{i-1} + beta*s_i + c.
struct RecursiveParams {
  double alpha = 0, beta = 0, c = 0, maxResidual = 0;
};

// Frozen within each phase, taking the source at each switch.
struct CapturedParams {
  double lag = 0, maxDiff = 0;
};

// How a counter goes through the FFC switches.
enum class CounterReset { None, Resets, Continues, Mixed };  // None: no switch seen

// field advances by `rate` per frame (per pair without a report).
struct CounterParams {
  double rate = 0;
  bool perFrame = true;
  CounterReset reset = CounterReset::None;
  double maxDeviation = 0, tolerance = 0;
};

using RelationParams = std::variant<NoParams, OffsetParams, AffineParams, LutParams, PaletteParams, HistogramParams,
                                    StatisticParams, RecursiveParams, CapturedParams, CounterParams>;

// Why a relation fails in a pair: not explained, the pair mixes frames for
// one of its files, or one of its files is missing or has a noted issue.
enum class FailureCause { Unexplained, Mixed, Missing, Flagged };

struct FailingPair {
  int pair = -1;  // the later pair of a step for the temporal kinds
  FailureCause cause = FailureCause::Unexplained;
};

struct Relation {
  std::string kind;    // equal, offset, affine, difference-fixed, lut, palette, histogram, recursive,
                       // captured, scalar-statistic, counter
  std::string target;  // a file kind ("gray") or "file.field" ("win.hi")
  std::string source;  // a file kind, a field, or "frames" / "pair" for a counter
  RelationParams params;
  int pairsTested = 0, pairsHolding = 0;  // over the pairs whole for its files
  std::vector<FailingPair> failing;        // every pair where it fails, in pair order
  int constantPairs = 0;  // holding pairs where both arrays are constant
  bool trivial = false;   // every holding pair is one of them
  RelationEvidence evidence;
};

// Above this many bytes of decoded values (8 bytes per element) the finder
// keeps no pair decoded between its passes and decodes each pass anew.
constexpr size_t kDefaultDecodedBudget = size_t{256} << 20;

struct FinderOptions {
  size_t decodedBudget = kDefaultDecodedBudget;
};

// What the finder finds: the relations that hold in 90% of the pairs whole
// for their files, those that hold in at least half of them ("holds in
// part"), and the pairs that mix frames.
struct RelationFindings {
  std::vector<Relation> relations, inPart;
  std::vector<PairMix> mixedPairs;  // only pairs with findings, in pair order
};

RelationFindings findRelationFindings(const Capture& cap, const FinderOptions& options = {});

// The relations alone, in the catalogue's order.
std::vector<Relation> findRelations(const Capture& cap, const FinderOptions& options = {});

}  // namespace irreport
