// What the relation finder's passes share: the pairs as they decode them,
// the tally of every test (what each holding pair observed, typed per kind),
// and the replay of tests between arrays that did not move.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "analysis/relation_catalogue.h"
#include "analysis/relation_finder.h"
#include "analysis/relation_kinds.h"
#include "load/capture_model.h"

namespace irreport::rel {

// ---- The pairs -----------------------------------------------------------------

// The file's bytes when it is there, was not flagged, and has its full size.
Bytes usableFile(const Capture& cap, size_t pairIndex, const capfmt::FileKind& kind);
// The value of every catalogue field in one pair (none where its file is
// missing, flagged or too short), each record file read once.
std::vector<std::optional<int64_t>> pairFieldValues(const Capture& cap, const Catalogue& cat, size_t pairIndex);

struct PairData {
  int index = -1;
  bool loaded = false;
  std::vector<std::optional<Values>> arrays;        // per catalogue array (not colour)
  std::vector<Bytes> colour;                           // per catalogue array (colour only)
  std::vector<std::optional<int64_t>> fields;       // per catalogue field
  std::vector<std::optional<DistinctCounts>> distinct;
  std::vector<std::optional<Stats>> stats;
  std::vector<size_t> uid;  // the first array with the same values (itself when none)
};

const DistinctCounts& distinctOf(PairData& d, size_t a);
// The array's statistics; the percentiles only once a field value falls
// inside the array's range.
const Stats& statsOf(PairData& d, size_t a, int64_t fieldValue);

// ---- What one holding pair observed, per kind -------------------------------------

struct OffsetSeen {
  double c = 0;
  bool wrapped = false;
};
struct LutSeen {
  int shift = -1;
  double consistency = 0;
  std::optional<LutAgreement> dumped;  // compared with the pair's lut file
};
struct PaletteSeen {
  double consistency = 0;
  size_t matching = 0, entries = 0;
  std::string order;
};
struct HistogramSeen {
  int shift = -1;
  bool originMin = false;
  double moved = 0;
};
struct RecursiveSeen {
  double alpha = 0, beta = 0, c = 0, maxResidual = 0;
};
struct CapturedSeen {
  int lag = 0;
  double maxDiff = 0;
};
struct CounterSeen {
  double rate = 0, deviation = 0;
};
using Observation = std::variant<std::monostate, OffsetSeen, AffineFit, LutSeen, PaletteSeen, HistogramSeen,
                                 RecursiveSeen, CapturedSeen, CounterSeen>;

// ---- Tallies -----------------------------------------------------------------

struct StatisticSeen {
  uint64_t mask = 0;  // the statistics the field equals (bits by kStatNames index)
  int64_t value = 0;  // the field
  int pair = -1;
};

struct Tally {
  int tested = 0, holding = 0, constantHolding = 0, firstPair = -1;
  std::vector<int> holdingPairs;
  std::vector<int> failingPairs;           // every tested pair where it fails (also those set aside)
  std::vector<Observation> seen;           // per holding pair
  std::vector<StatisticSeen> statistics;   // scalar-statistic: per tested pair
  std::vector<StatisticSeen> setAside;     // scalar-statistic: tested pairs that mix frames
  CounterReset reset = CounterReset::None; // counter: through the switches
};

using Key = std::tuple<int, int, int>;  // kind, target id, source id

struct Finder {
  const Capture& cap;
  Catalogue cat;
  std::vector<uint32_t> map;  // display -> sensor
  std::map<Key, Tally> tallies;
  std::vector<int> phase;      // per pair
  std::vector<bool> changing;  // per field: takes two values over the run
  std::vector<std::vector<std::optional<int64_t>>> fields;  // per pair: each catalogue field's value
  LutScratch scratch;
  std::vector<PairData> kept;  // every pair decoded once, when that fits the budget
  // The last outcome of each array-pair test, replayed for a pair whose two
  // arrays hold the same values as in the pair before.
  struct Last {
    int pair = -1;
    Outcome o;
    Observation seen;
  };
  std::map<Key, Last> last;
};

// Decodes pair `index` (only the sensor arrays when `sensorOnly`), its
// fields from f.fields; arrays whose bytes are those of `before` (the
// previous pair) share its values when the capture is held in memory.
PairData loadPair(const Finder& f, size_t index, bool sensorOnly = false, const PairData* before = nullptr);

void record(Tally& t, const Outcome& o, int pair, Observation seen = {});
// At least kMinTestable testable pairs, and holding in the share `s` of them.
bool meets(int tested, int holding, Share s);
inline bool meets(const Tally& t, Share s) { return meets(t.tested, t.holding, s); }
const Tally* findTally(const Finder& f, int kind, int target, int source);
// A test that already failed in more than half of the capture's pairs can
// never hold in half of the pairs where it is tested, nor tell a pair that
// mixes frames: it is not run again.
bool abandoned(const Finder& f, const Key& key);
// Records an array-pair outcome and keeps it for replay.
void note(Finder& f, const Key& key, const Outcome& o, int pair, Observation seen = {});
// Replays the previous pair's outcomes of tests between two arrays that did
// not move; false when there is nothing to replay.
bool replay(Finder& f, const std::vector<Key>& keys, int pair);

// The pairs as a pass walks them: the kept ones, else decoded anew into two
// slots (a pair and the one before it), sensor arrays only.
struct PairSlots {
  const Finder& f;
  PairData slot[2] = {};
};
const PairData& pairAt(PairSlots& s, size_t i);

// The passes.
void pairKinds(Finder& f, PairData& d, PairData* prev);
void temporalKinds(Finder& f);

// The pairs that mix frames (pair_integrity.cpp), from the tallies of the
// exact per-pair relations; per pair, the file kinds (indices into
// capfmt::kFileKinds) told apart from raw.
struct Integrity {
  std::vector<PairMix> pairs;
  std::vector<std::vector<int>> mixedKinds;  // per pair of the capture
};
Integrity findMixedPairs(Finder& f);
// The tallies over the pairs whole for each test's files: a pair that mixes
// frames for one of them is neither tested nor holding (its failure stays
// listed).
void judgeOverWholePairs(Finder& f, const Integrity& in);
// Whether the pair (and the one before it, for the temporal kinds) mixes
// frames for the files of a test.
bool mixesFor(const Integrity& in, const Catalogue& c, int pair, int kind, int target, int source);
// The file kind an item (array or field) is read from, or -1 (frames, pair).
int fileKindOf(const Catalogue& c, int id);

}  // namespace irreport::rel
