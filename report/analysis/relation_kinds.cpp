// The relation tests on typed arrays: equal/offset, affine, look-up,
// palette, histogram, statistics and the temporal kinds' per-step checks.
#include "analysis/relation_kinds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace irreport::rel {

namespace {

// Elements agreeing with their key's majority must reach this many of n.
size_t neededAgreement(size_t n) {
  // The lut and palette tests share this count; there, n minus this count is how many vote
  // decrements a test may take before it stops early.
  return static_cast<size_t>(needed(static_cast<int64_t>(n), kLutMinConsistency));
}

// The allowance is the larger of a fixed count and a share of the range, so the fixed count
// governs narrow ranges and the share governs wide ones. The affine, recursive and close-value
// checks all size their residual limit with it.
double residualAllowance(double range) { return std::max(kResidualCounts, kResidualShare * range); }

// The bytes are copied into a T, so they need no alignment; they are read in host byte order, and
// widening to int64_t sign- or zero-extends according to T.
template <typename T>
int64_t loadAs(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<int64_t>(v);
}

}  // namespace

// ---- Typed arrays ------------------------------------------------------------

namespace {

// The thread_local buffer only grows, so each thread reuses its own storage across calls.
// Assigning from it widens each element to int64_t with the sign rule of T.
template <typename T>
void decodeAs(const uint8_t* bytes, size_t n, std::vector<int64_t>& out) {
  // Through a buffer of the element type: the 64-bit array is built from it
  // directly, without being zeroed first.
  thread_local std::vector<T> typed;
  if (typed.size() < n) typed.resize(n);
  std::memcpy(typed.data(), bytes, n * sizeof(T));
  out.assign(typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// On any refusal, out is left as it was. For example, 6 bytes of U16 give n = 3 and bits = 16, and
// min and max come from one pass over the three values.
bool decodeValues(const uint8_t* bytes, size_t size, capfmt::Elem elem, Values& out) {
  using capfmt::Elem;
  // Floating-point elements have no integer reading here, so they are refused.
  if (elem == Elem::F32 || elem == Elem::F64) return false;
  const size_t w = capfmt::elemBytes(elem);
  // An empty buffer or a trailing partial element refuses the whole file. This also guarantees n
  // >= 1, which the read of out.v[0] below relies on.
  if (size == 0 || size % w != 0) return false;
  const size_t n = size / w;
  out.bits = static_cast<int>(w * 8);
  switch (elem) {
    case Elem::U8: decodeAs<uint8_t>(bytes, n, out.v); break;
    case Elem::U16: decodeAs<uint16_t>(bytes, n, out.v); break;
    case Elem::S16: decodeAs<int16_t>(bytes, n, out.v); break;
    case Elem::U32: decodeAs<uint32_t>(bytes, n, out.v); break;
    // Every element kind not named above is decoded as 32-bit signed.
    default: decodeAs<int32_t>(bytes, n, out.v); break;
  }
  int64_t lo = out.v[0], hi = out.v[0];
  for (int64_t x : out.v) {
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  out.min = lo;
  out.max = hi;
  return true;
}

// Each display pixel maps to the sensor pixel at half its coordinates, clamped to the last sensor
// row and column. For example, with a 640x480 display and a 320x240 sensor, display (5, 7) maps to
// sensor row 3, column 2, giving index 3*320+2 = 962. Any non-positive dimension gives an empty
// map, and validPairing and forPairs treat an empty map as a direct one-to-one pairing.
std::vector<uint32_t> displayToSensor(int dispW, int dispH, int sensW, int sensH) {
  std::vector<uint32_t> map;
  if (dispW <= 0 || dispH <= 0 || sensW <= 0 || sensH <= 0) return map;
  map.resize(static_cast<size_t>(dispW) * static_cast<size_t>(dispH));
  for (int y = 0; y < dispH; ++y) {
    const int sy = std::min(y / 2, sensH - 1);
    for (int x = 0; x < dispW; ++x)
      map[static_cast<size_t>(y) * dispW + x] = static_cast<uint32_t>(sy * sensW + std::min(x / 2, sensW - 1));
  }
  return map;
}

// With a mapped pairing, the map must hold one source index per target element. Without one, both
// arrays must have the same length.
bool validPairing(const Pairing& p) {
  if (!p.target || !p.source || p.target->v.empty() || p.source->v.empty()) return false;
  if (p.map && !p.map->empty()) return p.map->size() == p.target->v.size();
  return p.target->v.size() == p.source->v.size();
}

// ---- equal / offset --------------------------------------------------------

OffsetFit testOffset(const Pairing& p) {
  // Any early return leaves testable and holds false. Once the sides are known to be both constant
  // or both varying, testable stays true even when the offset then fails.
  OffsetFit f;
  if (!validPairing(p)) return f;
  const Values& t = *p.target;
  const Values& s = *p.source;
  // When exactly one side is constant, no offset can be judged, so the pair is not testable. When
  // both are constant, the pair is testable but marked trivial.
  if (isConstant(t) != isConstant(s)) return f;
  f.out.testable = true;
  f.out.trivial = isConstant(t);
  // Differences are compared modulo 2^bits of the target, so an offset that wraps at the element
  // width still counts as one offset.
  const uint64_t mask = t.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << t.bits) - 1;
  const uint64_t c0 = static_cast<uint64_t>(t.v[0] - s.v[sourceOf(p, 0)]) & mask;
  // The first residue is read as a signed number. For example, with bits = 8 a residue of 250
  // becomes 250 - 256 = -6, and a residue of 11 stays 11.
  const int64_t half = t.bits >= 64 ? 0 : int64_t{1} << (t.bits - 1);
  const int64_t c = t.bits < 64 && static_cast<int64_t>(c0) >= half ? static_cast<int64_t>(c0) - 2 * half
                                                                      : static_cast<int64_t>(c0);
  bool wrapped = false;
  for (size_t i = 0; i < t.v.size(); ++i) {
    const int64_t d = t.v[i] - s.v[sourceOf(p, i)];
    // Every element must give the same residue. With bits = 8, t = 5 and s = 250 give d = -245,
    // whose residue is 11, so this pair matches t = 20 and s = 9, which give d = 11.
    if ((static_cast<uint64_t>(d) & mask) != c0) return f;
    // In that example, the raw difference -245 is not c = 11, so the offset is marked as needing
    // the wrap.
    wrapped |= d != c;
  }
  f.out.holds = true;
  f.c = c;
  f.wrapped = wrapped;
  // Only a zero offset that never wrapped counts as equality.
  f.equal = c == 0 && !wrapped;
  return f;
}

// ---- affine ----------------------------------------------------------------

namespace {

// Calls body(i, j) for every target element i and its source element j.
template <typename Body>
void forPairs(const Pairing& p, Body body) {
  // With a map, target element i is paired with source element m[i]; otherwise i is paired with i.
  const size_t n = p.target->v.size();
  if (p.map && !p.map->empty()) {
    const uint32_t* m = p.map->data();
    for (size_t i = 0; i < n; ++i) body(i, static_cast<size_t>(m[i]));
  } else {
    for (size_t i = 0; i < n; ++i) body(i, i);
  }
}

}  // namespace

// For each sensor element, collapse counts the display elements that map to it and sums their
// target values. It also keeps the total and the sum of squares over all target elements. On a
// length mismatch, count stays empty, and testAffine then declines the collapsed path. Every map
// entry must be below sensorCount.
Collapsed collapse(const Values& target, const std::vector<uint32_t>& map, size_t sensorCount) {
  Collapsed c;
  if (map.size() != target.v.size()) return c;
  c.count.assign(sensorCount, 0);
  c.sum.assign(sensorCount, 0);
  for (size_t i = 0; i < map.size(); ++i) {
    const int64_t y = target.v[i];
    ++c.count[map[i]];
    c.sum[map[i]] += y;
    c.total += y;
    c.squares += y * y;
  }
  return c;
}

// The pair counts as testable once neither side is constant. The fit then goes through centred
// sums, R^2 and a worst-residual check. If R^2 falls below the threshold, the fit returns with a,
// b and r2 filled in, holds false and maxResidual 0.
AffineFit testAffine(const Pairing& p) {
  AffineFit f;
  if (!validPairing(p) || isConstant(*p.target) || isConstant(*p.source)) return f;
  f.out.testable = true;
  const int64_t* t = p.target->v.data();
  const int64_t* s = p.source->v.data();
  const double n = static_cast<double>(p.target->v.size());
  // Sums of the values less the first pair's: one pass, and no cancellation
  // worth speaking of (the shift is within the range of the data).
  const double kx = static_cast<double>(s[sourceOf(p, 0)]), ky = static_cast<double>(t[0]);
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  // The exact-integer paths need both sides to be at most 16 bits wide and the target to have at
  // most 2^20 elements, which keeps every product and sum within the exact range.
  const bool narrow = p.target->bits <= 16 && p.source->bits <= 16 && p.target->v.size() <= (size_t{1} << 20);
  // The collapsed sums are used only when they have one bin per source element. Each bin then
  // stands for count[j] display elements that share the same x.
  if (narrow && p.collapsed && p.collapsed->count.size() == p.source->v.size()) {
    // Sums over the display through the sensor: x is the same for every
    // display element of a sensor element (exact integers, as below).
    const Collapsed& c = *p.collapsed;
    int64_t ax = 0, axx = 0, axy = 0;
    for (size_t j = 0; j < c.count.size(); ++j) {
      const int64_t x = s[j] - s[sourceOf(p, 0)];
      ax += c.count[j] * x;
      axx += c.count[j] * x * x;
      // The sum of (y - t0) over a bin is sum[j] - count[j]*t0, so each bin contributes x times
      // that sum.
      axy += x * (c.sum[j] - c.count[j] * t[0]);
    }
    const int64_t ay = c.total - static_cast<int64_t>(n) * t[0];
    sx = static_cast<double>(ax);
    sy = static_cast<double>(ay);
    sxx = static_cast<double>(axx);
    sxy = static_cast<double>(axy);
    // Sum of (y - t0)^2 = squares - 2 t0 total + n t0^2.
    syy = static_cast<double>(c.squares - 2 * t[0] * c.total + static_cast<int64_t>(n) * t[0] * t[0]);
  } else if (narrow) {
    // Narrow values: exact integer sums (a square is below 2^32, a million of
    // them below 2^52, so every sum is also exact as a double).
    const int64_t ix = s[sourceOf(p, 0)], iy = t[0];
    int64_t ax = 0, ay = 0, axx = 0, ayy = 0, axy = 0;
    forPairs(p, [&](size_t i, size_t j) {
      const int64_t x = s[j] - ix, y = t[i] - iy;
      ax += x;
      ay += y;
      axx += x * x;
      ayy += y * y;
      axy += x * y;
    });
    sx = static_cast<double>(ax);
    sy = static_cast<double>(ay);
    sxx = static_cast<double>(axx);
    syy = static_cast<double>(ayy);
    sxy = static_cast<double>(axy);
  } else {
    // Wider values are summed as doubles around the first pair's values kx and ky.
    forPairs(p, [&](size_t i, size_t j) {
      const double x = static_cast<double>(s[j]) - kx, y = static_cast<double>(t[i]) - ky;
      sx += x;
      sy += y;
      sxx += x * x;
      syy += y * y;
      sxy += x * y;
    });
  }
  // These are n times the variances and the covariance, taken from the shifted sums; the shift
  // cancels out of each one.
  const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n, cxy = sxy - sx * sy / n;
  // A zero variance, or a NaN, leaves the fit testable but not holding.
  if (!(vx > 0) || !(vy > 0)) return f;
  f.a = cxy / vx;
  // The means are restored by adding the shifts back. For example, data with t = 2s + 3 exactly
  // give a = 2 and b = 3.
  f.b = (ky + sy / n) - f.a * (kx + sx / n);
  // Rounding could push the ratio just above 1, so it is clamped to 1.
  f.r2 = std::min(1.0, cxy * cxy / (vx * vy));
  if (f.r2 < kAffineMinR2) return f;
  const double allowed = residualAllowance(rangeOf(*p.target));
  double worst = 0;
  forPairs(p, [&](size_t i, size_t j) {
    worst = std::max(worst, std::fabs(static_cast<double>(t[i]) - (f.a * static_cast<double>(s[j]) + f.b)));
  });
  f.maxResidual = worst;
  // The worst residual is measured over every element, not a sample, and it must stay within the
  // allowance set by the target's range.
  f.out.holds = worst <= allowed;
  return f;
}

// ---- lut ---------------------------------------------------------------------

void prepareScratch(LutScratch& s, size_t size) {
  // An entry counts as used only when its stamp equals now. Bumping now therefore forgets every
  // key in one step, with no clearing pass. Growing the arrays resets all stamps to 0, and the
  // increment below then starts now at 1. The arrays never shrink.
  if (s.stamp.size() < size) {
    s.stamp.assign(size, 0);
    s.cand.resize(size);
    s.votes.resize(size);
    s.now = 0;
  }
  if (++s.now == 0) {  // the stamp wrapped: forget every entry once
    std::fill(s.stamp.begin(), s.stamp.end(), 0u);
    s.now = 1;
  }
  s.keys.clear();
}

// This counts the distinct values of v >> shift for every shift from 0 to kMaxShift. For example,
// {4, 5, 6, 9} give 4 at shift 0, 3 at shift 1 (2, 2, 3, 4) and 2 at shift 2 (1, 1, 1, 2).
DistinctCounts distinctPerShift(const Values& v) {
  DistinctCounts out{};
  if (v.v.empty()) return out;
  std::vector<int64_t> sorted;
  const uint64_t range = static_cast<uint64_t>(v.max - v.min) + 1;
  // For ranges up to 2^24, a bitmap of at most 2 MiB replaces the sort. Reading its set bits from
  // the lowest up yields the distinct values already in ascending order.
  if (range <= (uint64_t{1} << 24)) {
    std::vector<uint64_t> seen((range + 63) / 64, 0);
    for (int64_t x : v.v) {
      const uint64_t k = static_cast<uint64_t>(x - v.min);
      seen[k >> 6] |= uint64_t{1} << (k & 63);
    }
    for (size_t w = 0; w < seen.size(); ++w)
      for (uint64_t bits = seen[w]; bits; bits &= bits - 1)
        sorted.push_back(v.min + static_cast<int64_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
  } else {
    sorted = v.v;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  }
  for (int shift = 0; shift <= kMaxShift; ++shift) {
    size_t count = 0;
    // A right shift keeps sorted order, so at every shift equal keys stay adjacent, and comparing
    // neighbours counts them.
    for (size_t i = 0; i < sorted.size(); ++i) count += i == 0 || (sorted[i] >> shift) != (sorted[i - 1] >> shift) ? 1 : 0;
    out[static_cast<size_t>(shift)] = count;
  }
  return out;
}

// Shifts are tried from 0 upward, and the first shift that passes is the one reported. The fit is
// marked testable only if some shift gets past both of the skips below.
LutFit testLut(const Pairing& p, const DistinctCounts& sourceDistinct, size_t sourceCount, LutScratch& s) {
  LutFit f;
  if (!validPairing(p) || isConstant(*p.target) || isConstant(*p.source)) return f;
  const Values& t = *p.target;
  const Values& src = *p.source;
  const size_t n = t.v.size();
  const size_t need = neededAgreement(n);
  for (int shift = 0; shift <= kMaxShift; ++shift) {
    // A shift is skipped when its keys outnumber half of sourceCount, so a table must have on
    // average at least two source elements per key.
    if (sourceDistinct[static_cast<size_t>(shift)] * 2 > sourceCount) continue;
    const int64_t keyLo = src.min >> shift;
    const uint64_t keyRange = static_cast<uint64_t>((src.max >> shift) - keyLo) + 1;
    if (keyRange > kMaxKeys) continue;
    f.out.testable = true;
    prepareScratch(s, static_cast<size_t>(keyRange));
    // Majority vote per key; every decrement pairs off at least one element
    // that disagrees with the key's majority, so too many of them end the test.
    size_t decrements = 0;
    bool failed = false;
    for (size_t i = 0; i < n; ++i) {
      // The key is made relative to the lowest key, so it indexes the scratch arrays from 0. The
      // arithmetic shift keeps negative sources in key order.
      const size_t k = static_cast<size_t>((src.v[sourceOf(p, i)] >> shift) - keyLo);
      const int64_t y = t.v[i];
      // A stale stamp means this key has not yet appeared under this shift, so it starts a fresh
      // vote and is recorded in keys.
      if (s.stamp[k] != s.now) {
        s.stamp[k] = s.now;
        s.cand[k] = y;
        s.votes[k] = 1;
        s.keys.push_back(static_cast<int64_t>(k));
      } else if (s.votes[k] == 0) {
        s.cand[k] = y;
        s.votes[k] = 1;
      } else if (s.cand[k] == y) {
        ++s.votes[k];
      } else {
        --s.votes[k];
        if (++decrements > n - need) {
          failed = true;
          break;
        }
      }
    }
    // A vote that ran out of its disagreement budget moves on to the next, coarser shift.
    if (failed) continue;
    size_t agree = 0;
    // The votes give only candidates, so a second pass counts the elements that really equal their
    // key's candidate.
    for (size_t i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>((src.v[sourceOf(p, i)] >> shift) - keyLo);
      agree += t.v[i] == s.cand[k] ? 1 : 0;
    }
    if (agree < need) continue;
    f.out.holds = true;
    f.shift = shift;
    f.consistency = static_cast<double>(agree) / static_cast<double>(n);
    f.table.reserve(s.keys.size());
    // The table holds absolute keys (source >> shift) with their values, sorted by key.
    for (int64_t k : s.keys) f.table.emplace_back(k + keyLo, s.cand[static_cast<size_t>(k)]);
    std::sort(f.table.begin(), f.table.end());
    return f;
  }
  return f;
}

// Without a 1024-byte table, the result stays "direct" with 0 matches out of the fitted table's
// size.
LutAgreement compareWithLut(const LutFit& fit, const std::vector<uint8_t>& lut, bool haveWindow, int64_t lo,
                            int64_t hi) {
  LutAgreement best{"direct", 0, fit.table.size()};
  if (lut.size() != 1024 || fit.shift < 0) return best;
  size_t direct = 0, window = 0;
  for (const auto& [key, value] : fit.table) {
    // Direct reading uses the key itself as the table index.
    if (key >= 0 && key < 1024 && lut[static_cast<size_t>(key)] == value) ++direct;
    if (haveWindow && hi > lo) {
      // Window reading takes the lowest source value of the key's block, clamps it to [lo, hi] and
      // scales it onto 0..1023. For example, with lo = 1000, hi = 2023 and a block start of 1500,
      // the index is 500*1023/1023 = 500.
      const int64_t v = std::clamp(key << fit.shift, lo, hi);
      const int64_t idx = (v - lo) * 1023 / (hi - lo);
      if (lut[static_cast<size_t>(idx)] == value) ++window;
    }
  }
  best.matching = direct;
  // The window reading wins only with strictly more matches, so a tie reports direct.
  if (window > direct) {
    best.index = "window";
    best.matching = window;
  }
  return best;
}

// ---- palette -----------------------------------------------------------------

PaletteFit testPalette(const uint8_t* rgb, size_t rgbBytes, const Values& gray, const std::vector<uint8_t>& pal) {
  // The gray values must lie in 0..255 and the colour data must hold exactly three bytes per gray
  // element. Each gray level then votes for one colour, packed as byte0 | byte1<<8 | byte2<<16 in
  // file order.
  PaletteFit f;
  const size_t n = gray.v.size();
  if (n == 0 || rgbBytes != n * 3 || gray.min < 0 || gray.max > 255 || isConstant(gray)) return f;
  f.out.testable = true;
  std::array<uint32_t, 256> cand{}, votes{};
  std::array<bool, 256> seen{};
  const size_t need = neededAgreement(n);
  size_t decrements = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto g = static_cast<size_t>(gray.v[i]);
    const uint32_t c = uint32_t{rgb[3 * i]} | uint32_t{rgb[3 * i + 1]} << 8 | uint32_t{rgb[3 * i + 2]} << 16;
    // A gray level not yet seen, or one whose votes are spent, takes the current colour as its
    // candidate.
    if (!seen[g] || votes[g] == 0) {
      seen[g] = true;
      cand[g] = c;
      votes[g] = 1;
    } else if (cand[g] == c) {
      ++votes[g];
    } else {
      --votes[g];
      if (++decrements > n - need) return f;
    }
  }
  size_t agree = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = uint32_t{rgb[3 * i]} | uint32_t{rgb[3 * i + 1]} << 8 | uint32_t{rgb[3 * i + 2]} << 16;
    agree += cand[static_cast<size_t>(gray.v[i])] == c ? 1 : 0;
  }
  if (agree < need) return f;
  f.out.holds = true;
  f.consistency = static_cast<double>(agree) / static_cast<double>(n);
  // The entries count is the number of distinct gray levels present.
  for (size_t g = 0; g < 256; ++g) f.entries += seen[g] ? 1 : 0;
  if (pal.size() != 1024) return f;
  static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // All six byte orders are tried against the 4-byte palette entries, and the first order with the
  // most matches is kept. The string gives, for each colour byte in file order, the palette slot
  // it matched, where slot 0 is B, slot 1 is G and slot 2 is R. For example, {2, 1, 0} gives
  // "RGB".
  for (const auto& order : kOrders) {
    size_t match = 0;
    for (size_t g = 0; g < 256; ++g) {
      if (!seen[g]) continue;
      bool all = true;
      for (int k = 0; k < 3; ++k)
        all &= ((cand[g] >> (8 * k)) & 0xff) == pal[4 * g + static_cast<size_t>(order[k])];
      match += all ? 1 : 0;
    }
    if (match > f.matching || f.order.empty()) {
      f.matching = match;
      f.order.clear();
      for (int k = 0; k < 3; ++k) f.order += "BGR"[order[k]];
    }
  }
  return f;
}

// ---- histogram ---------------------------------------------------------------

HistogramFit testHistogram(const Values& table, const Values& source) {
  HistogramFit f;
  if (table.v.empty() || source.v.empty() || isConstant(source) || isConstant(table)) return f;
  f.out.testable = true;
  const double n = static_cast<double>(source.v.size());
  int64_t sum = 0;
  for (int64_t c : table.v) sum += c;
  // Moving a share m of n elements to other bins changes the L1 distance by 2mn, so the allowance
  // matches a moved share of kHistogramMaxMoved.
  const double allowed = 2.0 * kHistogramMaxMoved * n;  // the L1 distance of a share moved
  if (std::fabs(static_cast<double>(sum) - n) > allowed) return f;
  const size_t bins = table.v.size();
  std::vector<int64_t> counts;
  for (int originMin = 0; originMin < 2; ++originMin) {
    const int64_t origin = originMin ? source.min : 0;
    // An origin of 0 cannot bin negative values, so that origin is skipped for them. The minimum
    // origin is always tried.
    if (source.min < origin) continue;
    const uint64_t top = static_cast<uint64_t>(source.max - origin);
    int shift = 0;
    while (shift <= kMaxShift && (top >> shift) >= bins) ++shift;
    if (shift > kMaxShift) continue;
    // Counts at the smallest shift where every element has a bin; each
    // larger shift merges neighbouring bins.
    counts.assign(bins, 0);
    for (int64_t x : source.v) ++counts[static_cast<size_t>(static_cast<uint64_t>(x - origin) >> shift)];
    for (;; ++shift) {
      double l1 = 0;
      for (size_t b = 0; b < bins && l1 <= allowed; ++b) l1 += std::fabs(static_cast<double>(table.v[b] - counts[b]));
      if (l1 <= allowed) {
        f.out.holds = true;
        f.shift = shift;
        f.originMin = originMin != 0;
        f.moved = l1 / (2.0 * n);
        return f;
      }
      if (shift == kMaxShift) break;
      // Since (x >> s) >> 1 equals x >> (s + 1), summing bins 2b and 2b+1 gives the histogram at
      // the next shift, and the upper half becomes empty. Working upward in place is sound because
      // bin b is written only after bins 2b and 2b+1 are read, and those indexes are never below
      // b.
      for (size_t b = 0; b < bins; ++b) counts[b] = 2 * b + 1 < bins ? counts[2 * b] + counts[2 * b + 1] : 2 * b < bins ? counts[2 * b] : 0;
    }
  }
  return f;
}

// ---- statistics ----------------------------------------------------------------

const char* const kStatNames[kStatCount] = {"min", "max", "mean", "mean", "sum", "p1",  "p5",     "p10",
                                            "p25", "p50", "p75",  "p90",  "p95", "p99", "nonzero"};

// An empty array yields stats marked not valid. When percentiles are not requested, their slots
// keep their defaults and percentiles stays false.
Stats computeStats(const Values& v, bool withPercentiles) {
  Stats s;
  const size_t n = v.v.size();
  if (n == 0) return s;
  s.valid = true;
  int64_t sum = 0;
  size_t nonzero = 0;
  for (int64_t x : v.v) {
    sum += x;
    nonzero += x != 0 ? 1 : 0;
  }
  const auto count = static_cast<int64_t>(n);
  int64_t floorMean = sum / count;
  // Integer division truncates toward zero, so negative sums are moved down by one. For example,
  // -7 / 2 gives -3, corrected to -4.
  if (sum % count != 0 && sum < 0) --floorMean;
  s.value[kStatMin] = v.min;
  s.value[kStatMax] = v.max;
  s.value[kStatMeanFloor] = floorMean;
  // llround sends halves away from zero. For example, a sum of 5 over 2 elements gives 3.
  s.value[kStatMeanNearest] = static_cast<int64_t>(std::llround(static_cast<double>(sum) / static_cast<double>(n)));
  // Only the low 32 bits of the sum are kept, as unsigned. For example, a sum of 2^32+5 is stored
  // as 5, and a sum of -1 as 4294967295.
  s.value[kStatSum] = static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  s.value[kStatNonzero] = static_cast<int64_t>(nonzero);
  if (!withPercentiles) return s;
  s.percentiles = true;
  static const int kPercent[kPercentileCount] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
  // Nearest rank: the ceil(p * n / 100)-th smallest element.
  size_t ranks[kPercentileCount];
  // For example, with n = 10 the 25th percentile takes rank (250+99)/100 = 3, the third smallest
  // element, and the 1st percentile takes rank 1.
  for (size_t k = 0; k < kPercentileCount; ++k) ranks[k] = std::max<size_t>(1, (static_cast<size_t>(kPercent[k]) * n + 99) / 100);
  const uint64_t range = static_cast<uint64_t>(v.max - v.min) + 1;
  // When the range is at most four times n, a count per value is cheap. The nine ranks are then
  // met in ascending order while walking the counts once.
  if (range <= 4 * static_cast<uint64_t>(n)) {
    // Dense values: count them, then walk the counts once.
    std::vector<uint32_t> counts(static_cast<size_t>(range), 0);
    for (int64_t x : v.v) ++counts[static_cast<size_t>(x - v.min)];
    size_t seen = 0, k = 0;
    for (size_t b = 0; b < counts.size() && k < kPercentileCount; ++b) {
      seen += counts[b];
      while (k < kPercentileCount && seen >= ranks[k]) s.value[kStatFirstPercentile + k++] = v.min + static_cast<int64_t>(b);
    }
  } else {
    std::vector<int64_t> copy = v.v;
    auto from = copy.begin();
    for (size_t k = 0; k < kPercentileCount; ++k) {
      const auto at = copy.begin() + static_cast<std::ptrdiff_t>(ranks[k] - 1);
      // The ranks never decrease, and nth_element leaves no smaller element after position at. So
      // each later search can start from the previous position.
      std::nth_element(from, at, copy.end());
      s.value[kStatFirstPercentile + k] = *at;
      from = at;
    }
  }
  return s;
}

// This returns the first statistic equal to the field, or -1 when there is none or the stats are
// not valid. mask collects every statistic that matches.
int matchStatistic(const Stats& s, int64_t field, uint64_t& mask) {
  mask = 0;
  if (!s.valid) return -1;
  int first = -1;
  for (size_t k = 0; k < kStatCount; ++k) {
    const bool percentile = k >= kStatFirstPercentile && k < kStatFirstPercentile + kPercentileCount;
    if (percentile && !s.percentiles) continue;
    // The sum is stored as its low 32 bits, so the field matches it only when the field itself
    // lies in 0..2^32-1 and has those same bits.
    const bool same = k == kStatSum ? static_cast<uint32_t>(field) == static_cast<uint32_t>(s.value[k]) && field >= 0 &&
                                   field <= 0xffffffffll
                             : s.value[k] == field;
    if (!same) continue;
    mask |= uint64_t{1} << k;
    if (first < 0) first = static_cast<int>(k);
  }
  // The two means are one statistic: report either as the first.
  if (mask & (uint64_t{1} << kStatMeanNearest)) mask |= uint64_t{1} << kStatMeanFloor;
  // Whenever the nearest mean matches, the floor mean's bit is also set. A match found first at
  // the nearest mean is reported as the floor mean.
  return first == static_cast<int>(kStatMeanNearest) ? static_cast<int>(kStatMeanFloor) : first;
}

// ---- temporal ----------------------------------------------------------------

bool sameValues(const Values& a, const Values& b) { return a.v == b.v; }

// This tests one step, from the earlier pair (t0, s0) to the later one (t1, s1): each element's
// target-minus-source difference must stay the same. If the source did not change, this would only
// test that the target stays unchanged, so such steps are not testable.
Outcome testDifferenceFixed(const Values& t0, const Values& s0, const Values& t1, const Values& s1) {
  Outcome o;
  const size_t n = t1.v.size();
  if (n == 0 || t0.v.size() != n || s0.v.size() != n || s1.v.size() != n) return o;
  if (isConstant(t1) || isConstant(s1) || sameValues(s0, s1)) return o;
  o.testable = true;
  for (size_t i = 0; i < n; ++i)
    if (t1.v[i] - s1.v[i] != t0.v[i] - s0.v[i]) return o;
  o.holds = true;
  return o;
}

// This accumulates the sums for fitting t1 from t0 and s1, using every stride-th element. For
// example, n = 10 with stride 3 uses elements 0, 3, 6 and 9. The first call fixes the centres at
// that sample's means, and later calls add to those same centres.
void addRecursive(RecursiveSums& sums, const Values& t0, const Values& s1, const Values& t1, size_t stride) {
  const size_t n = t1.v.size();
  if (stride == 0) stride = 1;
  if (!sums.centred) {
    double ax = 0, ay = 0, az = 0, used = 0;
    for (size_t i = 0; i < n; i += stride, ++used) {
      ax += static_cast<double>(t0.v[i]);
      ay += static_cast<double>(s1.v[i]);
      az += static_cast<double>(t1.v[i]);
    }
    sums.cx = ax / used;
    sums.cy = ay / used;
    sums.cz = az / used;
    sums.centred = true;
  }
  auto& m = sums.m;
  // Under the same width limits as the affine fit, the sums are taken exactly around whole-number
  // centres. mergeRecursive then moves them onto the real centres.
  if (t0.bits <= 16 && s1.bits <= 16 && t1.bits <= 16 && n <= (size_t{1} << 20)) {
    // Narrow values: exact integer sums around integer centres, then moved
    // to the real centres (every sum stays below 2^53).
    const auto kx = static_cast<int64_t>(std::floor(sums.cx)), ky = static_cast<int64_t>(std::floor(sums.cy)),
               kz = static_cast<int64_t>(std::floor(sums.cz));
    std::array<int64_t, 9> a{};
    size_t used = 0;
    for (size_t i = 0; i < n; i += stride, ++used) {
      const int64_t x = t0.v[i] - kx, y = s1.v[i] - ky, z = t1.v[i] - kz;
      a[0] += x;
      a[1] += y;
      a[2] += z;
      a[3] += x * x;
      a[4] += x * y;
      a[5] += x * z;
      a[6] += y * y;
      a[7] += y * z;
      a[8] += z * z;
    }
    RecursiveSums part;
    part.centred = true;
    part.cx = static_cast<double>(kx);
    part.cy = static_cast<double>(ky);
    part.cz = static_cast<double>(kz);
    part.n = static_cast<double>(used);
    for (size_t k = 0; k < 9; ++k) part.m[k] = static_cast<double>(a[k]);
    mergeRecursive(sums, part);
    return;
  }
  size_t used = 0;
  // Wider values are added as doubles straight around the existing centres. The order of m is x,
  // y, z, xx, xy, xz, yy, yz, zz.
  for (size_t i = 0; i < n; i += stride, ++used) {
    const double x = static_cast<double>(t0.v[i]) - sums.cx;
    const double y = static_cast<double>(s1.v[i]) - sums.cy;
    const double z = static_cast<double>(t1.v[i]) - sums.cz;
    m[0] += x;
    m[1] += y;
    m[2] += z;
    m[3] += x * x;
    m[4] += x * y;
    m[5] += x * z;
    m[6] += y * y;
    m[7] += y * z;
    m[8] += z * z;
  }
  sums.n += static_cast<double>(used);
}

// This shifts part's moments from its own centres to into's centres before adding them. With x' =
// x + dx: the sum of x' is the sum of x plus n*dx, and the sum of x'^2 is the sum of x^2 plus 2*dx
// times the sum of x plus n*dx^2. The cross terms shift the same way. An uncentred part adds
// nothing, and an uncentred into simply takes part whole.
void mergeRecursive(RecursiveSums& into, const RecursiveSums& part) {
  if (!part.centred) return;
  if (!into.centred) {
    into = part;
    return;
  }
  const double dx = part.cx - into.cx, dy = part.cy - into.cy, dz = part.cz - into.cz, n = part.n;
  const auto& p = part.m;
  auto& m = into.m;
  m[0] += p[0] + n * dx;
  m[1] += p[1] + n * dy;
  m[2] += p[2] + n * dz;
  m[3] += p[3] + 2 * dx * p[0] + n * dx * dx;
  m[4] += p[4] + dx * p[1] + dy * p[0] + n * dx * dy;
  m[5] += p[5] + dx * p[2] + dz * p[0] + n * dx * dz;
  m[6] += p[6] + 2 * dy * p[1] + n * dy * dy;
  m[7] += p[7] + dy * p[2] + dz * p[1] + n * dy * dz;
  m[8] += p[8] + 2 * dz * p[2] + n * dz * dz;
  into.n += n;
}

RecursiveFit solveRecursive(const RecursiveSums& s) {
  RecursiveFit f;
  if (s.n < 3) return f;
  const auto& m = s.m;
  const double n = s.n;
  const double cxx = m[3] - m[0] * m[0] / n, cxy = m[4] - m[0] * m[1] / n, cxz = m[5] - m[0] * m[2] / n;
  const double cyy = m[6] - m[1] * m[1] / n, cyz = m[7] - m[1] * m[2] / n;
  const double det = cxx * cyy - cxy * cxy;
  // Fewer than three samples, a constant regressor, or regressors so collinear that det/(cxx*cyy)
  // = 1 - r^2 falls to 1e-9 or below, leave the fit not valid.
  if (!(cxx > 0) || !(cyy > 0) || det <= 1e-9 * cxx * cyy) return f;
  // This solves the 2x2 normal equations by Cramer's rule on the centred covariances.
  f.alpha = (cxz * cyy - cyz * cxy) / det;
  f.beta = (cyz * cxx - cxz * cxy) / det;
  const double mx = s.cx + m[0] / n, my = s.cy + m[1] / n, mz = s.cz + m[2] / n;
  f.c = mz - f.alpha * mx - f.beta * my;
  // A fit counts only when both coefficients reach kMinCoefficient in size.
  f.valid = std::fabs(f.alpha) >= kMinCoefficient && std::fabs(f.beta) >= kMinCoefficient;
  return f;
}

Outcome checkRecursive(const RecursiveFit& fit, const Values& t0, const Values& s1, const Values& t1,
                       double& maxResidual) {
  Outcome o;
  maxResidual = 0;
  const size_t n = t1.v.size();
  if (!fit.valid || n == 0 || t0.v.size() != n || s1.v.size() != n) return o;
  o.testable = true;
  int64_t dLo = t1.v[0] - t0.v[0], dHi = dLo;
  for (size_t i = 0; i < n; ++i) {
    const int64_t d = t1.v[i] - t0.v[i];
    dLo = std::min(dLo, d);
    dHi = std::max(dHi, d);
  }
  // The allowance is sized by the range of the step change t1 - t0, not by the target's own range.
  // For example, changes running from -3 to 5 give a range of 8.
  const double allowed = residualAllowance(static_cast<double>(dHi - dLo));
  for (size_t i = 0; i < n; ++i) {
    const double r = static_cast<double>(t1.v[i]) -
                     (fit.alpha * static_cast<double>(t0.v[i]) + fit.beta * static_cast<double>(s1.v[i]) + fit.c);
    maxResidual = std::max(maxResidual, std::fabs(r));
    if (maxResidual > allowed) return o;  // the largest residual is at least this
  }
  o.holds = true;
  return o;
}

// This reports whether every element lies within the allowance of its counterpart, using the
// target's range. Stopping at the first element that exceeds it means maxDiff is the largest
// difference only up to that element.
bool closeValues(const Values& target, const Values& source, double& maxDiff) {
  maxDiff = 0;
  if (target.v.empty() || target.v.size() != source.v.size()) return false;
  const double allowed = residualAllowance(rangeOf(target));
  for (size_t i = 0; i < target.v.size(); ++i) {
    maxDiff = std::max(maxDiff, std::fabs(static_cast<double>(target.v[i] - source.v[i])));
    if (maxDiff > allowed) return false;
  }
  return true;
}

}  // namespace irreport::rel
