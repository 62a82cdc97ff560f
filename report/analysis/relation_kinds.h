// The relation finder's catalogue of tests on typed arrays: each test looks
// at one pair's arrays (or two pairs' for the temporal kinds) and says
// whether the relation can be tested there, whether it holds, and with which
// fitted numbers. Plain functions over plain records; every test is linear
// in the number of elements (the look-up tests need a scratch table).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/capture_format.h"

namespace irreport::rel {

// ---- Thresholds ------------------------------------------------------------

// A share as an exact fraction: counts compare against it without rounding.
struct Share {
  int64_t num, den;
};
// `part` is at least the share `s` of `whole`.
constexpr bool reaches(int64_t part, int64_t whole, Share s) { return part * s.den >= whole * s.num; }
// The smallest count that reaches the share `s` of `whole`.
constexpr int64_t needed(int64_t whole, Share s) { return (whole * s.num + s.den - 1) / s.den; }

constexpr Share kHoldShare{9, 10};            // of the testable pairs
constexpr Share kPartShare{1, 2};             // "holds in part": of the testable pairs
constexpr int kMinTestable = 3;               // nothing from fewer testable pairs
constexpr double kAffineMinR2 = 0.999;
constexpr double kResidualShare = 0.01;       // largest residual against the target's range
constexpr double kResidualCounts = 1.0;       // ... or this many counts (integer rounding)
constexpr Share kLutMinConsistency{999, 1000};  // elements agreeing with their key's majority
constexpr int kMaxShift = 8;
constexpr size_t kMaxKeys = size_t{1} << 20;  // a look-up key range beyond this is not tested
constexpr double kHistogramMaxMoved = 0.001;  // share of elements in other bins
constexpr double kCounterTolerance = 0.1;     // per step, of the expected advance
constexpr double kMinCoefficient = 0.01;      // |alpha|, |beta| of a recursive filter
constexpr double kExactResidual = 1e-9;       // a largest residual below this: an exact image

// ---- Typed arrays ------------------------------------------------------------

// One single-channel array, every element widened to 64 bits.
struct Values {
  std::vector<int64_t> v;
  int64_t min = 0, max = 0;
  int bits = 0;  // width of the element type
};
inline bool isConstant(const Values& v) { return v.min == v.max; }
inline double rangeOf(const Values& v) { return static_cast<double>(v.max - v.min); }

// Decodes little-endian elements of an integer type; false for a float type,
// an empty array or a length that is not a whole number of elements.
bool decodeValues(const uint8_t* bytes, size_t size, capfmt::Elem elem, Values& out);

// For each display element (x, y), the sensor element (x / 2, y / 2), the
// mapping the tool uses for its sample points (clamped to the sensor).
std::vector<uint32_t> displayToSensor(int dispW, int dispH, int sensW, int sensH);

// The outcome of one test in one pair.
struct Outcome {
  bool testable = false;
  bool holds = false;
  bool trivial = false;  // both arrays constant
};

// A display-sized target summed per sensor element it maps to: the affine
// sums then take one step per sensor element.
struct Collapsed {
  std::vector<int64_t> count, sum;  // per sensor element
  int64_t total = 0, squares = 0;   // over the whole target
};
Collapsed collapse(const Values& target, const std::vector<uint32_t>& map, size_t sensorCount);

// An element pairing: target element i against source element at(i); with
// an empty map the two arrays have the same length and pair up directly.
struct Pairing {
  const Values* target = nullptr;
  const Values* source = nullptr;
  const std::vector<uint32_t>* map = nullptr;  // null or empty: identity
  const Collapsed* collapsed = nullptr;        // the target collapsed through `map`, when at hand
};
inline size_t sourceOf(const Pairing& p, size_t i) { return p.map && !p.map->empty() ? (*p.map)[i] : i; }
// Both arrays there, and their lengths fit the pairing.
bool validPairing(const Pairing& p);

// ---- Per-pair kinds ------------------------------------------------------

// equal / offset: target = source + c, c taken modulo 2^bits of the target
// (so a wrapping subtraction counts). Testable when both arrays are
// constant (trivial) or neither is.
struct OffsetFit {
  Outcome out;
  bool equal = false;
  int64_t c = 0;        // signed representative of the constant
  bool wrapped = false; // some element needed the modulo
};
OffsetFit testOffset(const Pairing& p);

// affine: least squares target = a*source + b; holds when R^2 >= 0.999 and
// the largest residual is at most 1% of the target's range or one count.
struct AffineFit {
  Outcome out;
  double a = 0, b = 0, r2 = 0, maxResidual = 0;
};
AffineFit testAffine(const Pairing& p);

// Scratch tables for the look-up tests, reused across calls (stamped
// entries, so nothing is cleared between tests).
struct LutScratch {
  std::vector<uint32_t> stamp;
  std::vector<int64_t> cand;
  std::vector<uint32_t> votes;
  std::vector<int64_t> keys;  // the keys of the last test, in first-seen order
  uint32_t now = 0;
};
// Readies the tables for keys 0..size-1 and starts a new test.
void prepareScratch(LutScratch& s, size_t size);

// The number of distinct values of (v >> shift) for each shift 0..8 (for
// the look-up tests' support rule: a map needs repeated inputs as evidence).
using DistinctCounts = std::array<size_t, kMaxShift + 1>;
DistinctCounts distinctPerShift(const Values& v);

// lut: target is a function of (source >> shift) for the smallest shift in
// 0..8 where it holds: the elements agreeing with the majority output of
// their input reach 99.9%. A shift is testable only when the distinct inputs
// are at most half the source elements; the test is testable when any shift
// is. On success `table` holds (key, value) for every input seen.
struct LutFit {
  Outcome out;
  int shift = -1;
  double consistency = 0;
  std::vector<std::pair<int64_t, int64_t>> table;
};
LutFit testLut(const Pairing& p, const DistinctCounts& sourceDistinct, size_t sourceCount, LutScratch& s);

// How a look-up map agrees with the dumped 1024-entry `lut`: "direct" reads
// lut[key], "window" reads lut[(clamp(v, lo, hi) - lo) * 1023 / (hi - lo)]
// for the input value v of each key (lo, hi from the win record).
struct LutAgreement {
  std::string index;  // "direct" or "window"
  size_t matching = 0, entries = 0;
};
LutAgreement compareWithLut(const LutFit& fit, const std::vector<uint8_t>& lut, bool haveWindow, int64_t lo,
                            int64_t hi);

// palette: each 3-byte target element is the palette entry of its gray
// index; the map is inferred from the data (99.9% consistency) and compared
// with `pal` (4-byte entries) under the six byte orders.
struct PaletteFit {
  Outcome out;
  double consistency = 0;
  std::string order;  // e.g. "BGR": target byte k is pal byte "BGR"[k] of the entry (B=0, G=1, R=2)
  size_t matching = 0, entries = 0;
};
PaletteFit testPalette(const uint8_t* rgb, size_t rgbBytes, const Values& gray, const std::vector<uint8_t>& pal);

// histogram: the u32 table equals the histogram of (source - origin) >>
// shift, origin 0 or the source's minimum, shift 0..8, all elements inside
// the table; holds when at most 0.1% of the elements sit in other bins.
struct HistogramFit {
  Outcome out;
  int shift = -1;
  bool originMin = false;
  double moved = 0;  // share of elements in other bins
};
HistogramFit testHistogram(const Values& table, const Values& source);

// scalar-statistic: the statistics a field is compared with, in this order.
constexpr size_t kStatCount = 15;
// Where each statistic sits in Stats::value (and bit in a match mask).
constexpr size_t kStatMin = 0, kStatMax = 1, kStatMeanFloor = 2, kStatMeanNearest = 3, kStatSum = 4;
constexpr size_t kStatFirstPercentile = 5, kPercentileCount = 9;  // p1 p5 p10 p25 p50 p75 p90 p95 p99
constexpr size_t kStatNonzero = 14;
extern const char* const kStatNames[kStatCount];  // min max mean sum p1 .. p99 nonzero (mean twice: floor, nearest)
struct Stats {
  std::array<int64_t, kStatCount> value{};
  bool valid = false;
  bool percentiles = false;  // the percentiles computed
};
// The percentiles only when asked: a value outside [min, max] is none of them.
Stats computeStats(const Values& v, bool withPercentiles = true);
// Index of the first statistic equal to `field` (mean: rounded down or to
// nearest; sum modulo 2^32), or -1.
int matchStatistic(const Stats& s, int64_t field, uint64_t& mask);

// ---- Temporal kinds (two consecutive pairs of one phase) -----------------

// difference-fixed: target_i - source_i == target_{i-1} - source_{i-1}
// element by element (exactly). Testable when the source changed.
Outcome testDifferenceFixed(const Values& t0, const Values& s0, const Values& t1, const Values& s1);

// recursive: sums for the least-squares fit of t1 = alpha*t0 + beta*s1 + c,
// pooled over the transitions, then the residual check per transition.
struct RecursiveSums {
  double n = 0;
  std::array<double, 9> m{};  // sums of x, y, z, xx, xy, xz, yy, yz, zz over (x=t0, y=s1, z=t1), centred
  double cx = 0, cy = 0, cz = 0;  // the centres
  bool centred = false;
};
// Every `stride`-th element enters the fit (checkRecursive then looks at
// every element).
void addRecursive(RecursiveSums& sums, const Values& t0, const Values& s1, const Values& t1, size_t stride = 1);
// Adds sums gathered around another centre.
void mergeRecursive(RecursiveSums& into, const RecursiveSums& part);
struct RecursiveFit {
  bool valid = false;
  double alpha = 0, beta = 0, c = 0;
};
RecursiveFit solveRecursive(const RecursiveSums& sums);
// Largest |t1 - (alpha*t0 + beta*s1 + c)| and whether it is within one count
// or 1% of the range of t1 - t0.
Outcome checkRecursive(const RecursiveFit& fit, const Values& t0, const Values& s1, const Values& t1,
                       double& maxResidual);

// captured: target frozen over the phase and, at the switch, within one count
// or 1% of its range of the source.
bool sameValues(const Values& a, const Values& b);
bool closeValues(const Values& target, const Values& source, double& maxDiff);

}  // namespace irreport::rel
