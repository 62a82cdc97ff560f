// Unit tests of the relation tests on small hand-made arrays, with each
// threshold's boundary: R^2 at 0.999, the largest residual at 1% of the
// range, 99.9% look-up consistency, the support rule, 0.1% of a histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "analysis/relation_kinds.h"

using namespace irreport::rel;

namespace {

Values vals(std::vector<int64_t> v, int bits = 16) {
  Values out;
  out.v = std::move(v);
  out.bits = bits;
  const auto [lo, hi] = std::minmax_element(out.v.begin(), out.v.end());
  out.min = *lo;
  out.max = *hi;
  return out;
}

std::vector<int64_t> ramp(size_t n, int64_t step = 1, int64_t from = 0) {
  std::vector<int64_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + step * static_cast<int64_t>(i);
  return v;
}

}  // namespace

TEST(RelationKinds, DecodesEveryIntegerTypeAndRefusesFloats) {
  const uint8_t bytes[] = {0xff, 0xff, 0x01, 0x00};
  Values v;
  ASSERT_TRUE(decodeValues(bytes, 4, capfmt::Elem::U16, v));
  EXPECT_EQ(v.v, (std::vector<int64_t>{65535, 1}));
  ASSERT_TRUE(decodeValues(bytes, 4, capfmt::Elem::S16, v));
  EXPECT_EQ(v.v, (std::vector<int64_t>{-1, 1}));
  ASSERT_TRUE(decodeValues(bytes, 4, capfmt::Elem::U32, v));
  EXPECT_EQ(v.v, (std::vector<int64_t>{0x1ffff}));
  EXPECT_FALSE(decodeValues(bytes, 3, capfmt::Elem::U16, v)) << "half an element";
  EXPECT_FALSE(decodeValues(bytes, 0, capfmt::Elem::U8, v)) << "empty";
  EXPECT_FALSE(decodeValues(bytes, 4, capfmt::Elem::F32, v));
}

TEST(RelationKinds, DisplayMapsToSensorByHalving) {
  const auto m = displayToSensor(5, 3, 2, 1);
  // Odd display sizes clamp to the last sensor row and column.
  EXPECT_EQ(m, (std::vector<uint32_t>{0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1}));
  EXPECT_TRUE(displayToSensor(4, 4, 0, 2).empty());
}

TEST(RelationKinds, EqualAndOffsetIncludingWrapAndConstants) {
  struct Case {
    const char* name;
    std::vector<int64_t> t, s;
    bool testable, holds, equal, trivial;
    int64_t c;
  };
  const Case cases[] = {
      {"equal", {1, 5, 9}, {1, 5, 9}, true, true, true, false, 0},
      {"offset", {11, 15, 19}, {1, 5, 9}, true, true, false, false, 10},
      {"negative offset wraps in u16", {65531, 0, 4}, {0, 5, 9}, true, true, false, false, -5},
      {"one element off", {11, 15, 20}, {1, 5, 9}, true, false, false, false, 0},
      {"both constant: trivial", {7, 7, 7}, {3, 3, 3}, true, true, false, true, 4},
      {"one constant: not testable", {7, 7, 7}, {1, 2, 3}, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    const Values t = vals(c.t), s = vals(c.s);
    const OffsetFit f = testOffset({&t, &s, nullptr});
    EXPECT_EQ(f.out.testable, c.testable) << c.name;
    EXPECT_EQ(f.out.holds, c.holds) << c.name;
    EXPECT_EQ(f.equal, c.equal) << c.name;
    EXPECT_EQ(f.out.trivial, c.trivial) << c.name;
    if (c.holds) {
      EXPECT_EQ(f.c, c.c) << c.name;
    }
  }
}

TEST(RelationKinds, OffsetThroughTheDisplayMapping) {
  const Values s = vals({10, 20});                 // sensor 2 x 1
  const Values t = vals({13, 13, 23, 23}, 8);      // display 4 x 1
  const auto m = displayToSensor(4, 1, 2, 1);      // 2 rows needed for a sensor row: clamped
  const OffsetFit f = testOffset({&t, &s, &m});
  EXPECT_TRUE(f.out.holds);
  EXPECT_EQ(f.c, 3);
}

TEST(RelationKinds, AffineHoldsFromRSquared0999) {
  // y = x +- d alternating over x = 0, 10, ..., 9990: R^2 = 0.99901 at d = 91,
  // 0.99898 at d = 92; the residual stays under 1% of the range either way.
  for (const auto& [d, holds] : {std::pair{91, true}, std::pair{92, false}}) {
    std::vector<int64_t> x = ramp(1000, 10), y(1000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = x[i] + (i % 2 ? -d : d);
    const Values t = vals(y, 32), s = vals(x, 32);
    const AffineFit f = testAffine({&t, &s, nullptr});
    EXPECT_TRUE(f.out.testable);
    EXPECT_EQ(f.out.holds, holds) << d << " r2 " << f.r2;
    EXPECT_EQ(f.r2 >= 0.999, holds) << f.r2;
    EXPECT_NEAR(f.a, 1.0, 0.01);
  }
}

TEST(RelationKinds, AffineLargestResidualAgainstOnePercentOfTheRange) {
  // y = 3x + 7 over a range of 29970, with one element off in the middle:
  // 290 stays under 1% (299.7) of the range, 310 does not.
  for (const auto& [off, holds] : {std::pair{290, true}, std::pair{310, false}}) {
    std::vector<int64_t> x = ramp(1000, 10), y(1000);
    for (size_t i = 0; i < y.size(); ++i) y[i] = 3 * x[i] + 7;
    y[500] += off;
    const Values t = vals(y, 32), s = vals(x, 32);
    const AffineFit f = testAffine({&t, &s, nullptr});
    EXPECT_GE(f.r2, 0.999);
    EXPECT_EQ(f.out.holds, holds) << off << " residual " << f.maxResidual;
    EXPECT_NEAR(f.a, 3.0, 0.01);
  }
  const Values c = vals({4, 4, 4}), s = vals({1, 2, 3});
  EXPECT_FALSE(testAffine({&c, &s, nullptr}).out.testable) << "a constant target fits any source";
}

TEST(RelationKinds, AffineThroughTheMappingSumsPerSensorElement) {
  // A 9 x 5 display over a 4 x 2 sensor (odd sizes clamp): the collapsed sums
  // give the same fit as the element by element ones.
  const auto m = displayToSensor(9, 5, 4, 2);
  std::vector<int64_t> src = {900, 1200, 700, 4000, 2500, 3100, 50, 60000};
  std::vector<int64_t> dst(m.size());
  for (size_t i = 0; i < m.size(); ++i) dst[i] = src[m[i]] / 300 + static_cast<int64_t>(i % 3);
  const Values t = vals(dst, 8), s = vals(src);
  const Collapsed c = collapse(t, m, src.size());
  const AffineFit plain = testAffine({&t, &s, &m, nullptr});
  const AffineFit summed = testAffine({&t, &s, &m, &c});
  EXPECT_NEAR(plain.a, summed.a, 1e-12);
  EXPECT_NEAR(plain.b, summed.b, 1e-9);
  EXPECT_NEAR(plain.r2, summed.r2, 1e-12);
  EXPECT_EQ(plain.out.holds, summed.out.holds);
  EXPECT_GT(summed.r2, 0.99);
}

TEST(RelationKinds, LutHoldsFrom999PerMille) {
  // 1000 elements over 10 inputs; the map y = 7 * key; k elements disagree.
  for (const auto& [wrong, holds] : {std::pair{1, true}, std::pair{2, false}}) {
    std::vector<int64_t> x(1000), y(1000);
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = static_cast<int64_t>(i % 10);
      y[i] = 7 * x[i];
    }
    for (int k = 0; k < wrong; ++k) y[static_cast<size_t>(100 * k + 3)] += 1;
    const Values t = vals(y, 8), s = vals(x);
    LutScratch scratch;
    const LutFit f = testLut({&t, &s, nullptr}, distinctPerShift(s), s.v.size(), scratch);
    EXPECT_TRUE(f.out.testable);
    EXPECT_EQ(f.out.holds, holds) << wrong;
    if (holds) {
      EXPECT_EQ(f.shift, 0);
      EXPECT_DOUBLE_EQ(f.consistency, 0.999);
      ASSERT_EQ(f.table.size(), 10u);
      EXPECT_EQ(f.table[3], (std::pair<int64_t, int64_t>{3, 21}));
    }
  }
}

TEST(RelationKinds, LutNeedsRepeatedInputsAndTakesTheSmallestShift) {
  // Every input once: no evidence at shift 0; at shift 1 each key has two
  // elements (distinct inputs = half the elements: testable), and y depends
  // on x >> 4, so shift 1 already holds.
  std::vector<int64_t> x = ramp(1000), y(1000);
  for (size_t i = 0; i < y.size(); ++i) y[i] = (x[i] >> 4) * 3 % 251;
  const Values t = vals(y, 8), s = vals(x);
  LutScratch scratch;
  const LutFit f = testLut({&t, &s, nullptr}, distinctPerShift(s), s.v.size(), scratch);
  EXPECT_TRUE(f.out.holds);
  EXPECT_EQ(f.shift, 1);
  // 1001 elements, 501 distinct at shift 1: the support rule rejects shift 1.
  std::vector<int64_t> x2 = ramp(1001), y2(1001, 0);
  for (size_t i = 0; i < y2.size(); ++i) y2[i] = (x2[i] >> 3) % 2;
  const Values t2 = vals(y2, 8), s2 = vals(x2);
  const LutFit f2 = testLut({&t2, &s2, nullptr}, distinctPerShift(s2), s2.v.size(), scratch);
  EXPECT_TRUE(f2.out.holds);
  EXPECT_EQ(f2.shift, 2);
  // A random-looking target of a unique input: never a function of x >> s.
  std::vector<int64_t> y3(1000);
  for (size_t i = 0; i < y3.size(); ++i) y3[i] = static_cast<int64_t>((i * 2654435761u) >> 7 & 0xff);
  const Values t3 = vals(y3, 8);
  EXPECT_FALSE(testLut({&t3, &s, nullptr}, distinctPerShift(s), s.v.size(), scratch).out.holds);
}

TEST(RelationKinds, LutMapComparedWithTheDumpedTableDirectlyAndThroughTheWindow) {
  LutFit fit;
  fit.shift = 0;
  std::vector<uint8_t> lut(1024);
  for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i / 4);
  fit.table = {{0, 0}, {4, 1}, {8, 2}, {1023, 255}};
  LutAgreement a = compareWithLut(fit, lut, false, 0, 0);
  EXPECT_EQ(a.index, "direct");
  EXPECT_EQ(a.matching, 4u);
  // Inputs 1000..2023 through the window lo = 1000, hi = 2023: index = v - 1000.
  fit.table = {{1000, 0}, {1004, 1}, {2023, 255}, {900, 0}, {3000, 255}, {1500, 99}};
  a = compareWithLut(fit, lut, true, 1000, 2023);
  EXPECT_EQ(a.index, "window");
  EXPECT_EQ(a.matching, 5u) << "1500 maps to entry 500 = 125, not 99";
  EXPECT_EQ(a.entries, 6u);
}

TEST(RelationKinds, PaletteFindsTheByteOrder) {
  std::vector<uint8_t> pal(1024);
  for (size_t g = 0; g < 256; ++g) {
    pal[4 * g] = static_cast<uint8_t>(g);            // B
    pal[4 * g + 1] = static_cast<uint8_t>(255 - g);  // G
    pal[4 * g + 2] = static_cast<uint8_t>(g / 2);    // R
  }
  std::vector<int64_t> gray(600);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<int64_t>(i % 200);
  const Values gv = vals(gray, 8);
  for (const auto& [order, perm] : {std::pair{"BGR", std::array<int, 3>{0, 1, 2}},
                                    std::pair{"RGB", std::array<int, 3>{2, 1, 0}}}) {
    std::vector<uint8_t> rgb(gray.size() * 3);
    for (size_t i = 0; i < gray.size(); ++i)
      for (int k = 0; k < 3; ++k) rgb[3 * i + static_cast<size_t>(k)] = pal[4 * static_cast<size_t>(gray[i]) + static_cast<size_t>(perm[static_cast<size_t>(k)])];
    const PaletteFit f = testPalette(rgb.data(), rgb.size(), gv, pal);
    EXPECT_TRUE(f.out.holds) << order;
    EXPECT_EQ(f.order, order);
    EXPECT_EQ(f.matching, 200u);
    EXPECT_EQ(f.entries, 200u);
  }
  const Values flat = vals(std::vector<int64_t>(600, 9), 8);
  std::vector<uint8_t> rgb(1800, 1);
  EXPECT_FALSE(testPalette(rgb.data(), rgb.size(), flat, pal).out.testable) << "a constant gray image";
}

TEST(RelationKinds, HistogramOfShiftedValuesWithinOnePerMille) {
  // 1000 values 5000..5999; the table bins (v - min) >> 2 into 250 bins.
  std::vector<int64_t> src = ramp(1000, 1, 5000);
  std::vector<int64_t> table(256, 0);
  for (int64_t v : src) ++table[static_cast<size_t>((v - 5000) >> 2)];
  HistogramFit f = testHistogram(vals(table, 32), vals(src));
  EXPECT_TRUE(f.out.holds);
  EXPECT_EQ(f.shift, 2);
  EXPECT_TRUE(f.originMin);
  EXPECT_EQ(f.moved, 0.0);
  // One element in another bin: 0.1% moved still holds; two do not.
  for (const auto& [moved, holds] : {std::pair{1, true}, std::pair{2, false}}) {
    std::vector<int64_t> t2 = table;
    t2[0] -= moved;
    t2[100] += moved;
    f = testHistogram(vals(t2, 32), vals(src));
    EXPECT_EQ(f.out.holds, holds) << moved;
  }
  // Values from 0: origin 0 with shift 3 (125 bins).
  std::vector<int64_t> low = ramp(1000);
  std::vector<int64_t> t3(256, 0);
  for (int64_t v : low) ++t3[static_cast<size_t>(v >> 3)];
  f = testHistogram(vals(t3, 32), vals(low));
  EXPECT_TRUE(f.out.holds);
  EXPECT_FALSE(f.originMin);
  EXPECT_EQ(f.shift, 3) << "shift 2 fits too (250 bins) but counts other bins";
}

TEST(RelationKinds, StatisticsByNearestRank) {
  const Stats s = computeStats(vals(ramp(100, 1, 1)));  // 1..100
  ASSERT_TRUE(s.valid);
  uint64_t mask = 0;
  EXPECT_EQ(matchStatistic(s, 1, mask), 0);    // min (and p1)
  EXPECT_TRUE(mask & (1u << 5));
  EXPECT_EQ(matchStatistic(s, 100, mask), 1);  // max
  EXPECT_EQ(matchStatistic(s, 50, mask), 2);   // mean 50.5 rounded down, and p50
  EXPECT_EQ(matchStatistic(s, 51, mask), 2);   // mean to nearest
  EXPECT_EQ(matchStatistic(s, 5050, mask), 4);
  EXPECT_EQ(matchStatistic(s, 99, mask), 13);  // p99
  EXPECT_EQ(matchStatistic(s, 25, mask), 8);   // p25
  EXPECT_EQ(matchStatistic(s, 101, mask), -1);
  const Stats basic = computeStats(vals(ramp(100, 1, 1)), false);
  EXPECT_FALSE(basic.percentiles);
  EXPECT_EQ(matchStatistic(basic, 25, mask), -1) << "percentiles left out";
  EXPECT_EQ(matchStatistic(basic, 100, mask), 1);
  const Stats z = computeStats(vals({0, 0, 3, 0x7fffffff, 0x7fffffff}, 32));
  EXPECT_EQ(matchStatistic(z, 3, mask), 9) << "p50 comes first";
  EXPECT_TRUE(mask & (uint64_t{1} << 14)) << "3 is also the count of non-zero elements";
  EXPECT_EQ(matchStatistic(z, 0x2, mask), -1);
  EXPECT_EQ(matchStatistic(z, 0x00000001, mask), 4) << "sum modulo 2^32: 3 + 2 * 0x7fffffff = 0x1 (mod 2^32)";
}

TEST(RelationKinds, DifferenceFixedOnlyWhereTheSourceMoves) {
  const Values s0 = vals({1, 2, 3}), s1 = vals({4, 6, 5});
  const Values t0 = vals({11, 22, 33}), t1 = vals({14, 26, 35});
  Outcome o = testDifferenceFixed(t0, s0, t1, s1);
  EXPECT_TRUE(o.testable);
  EXPECT_TRUE(o.holds);
  const Values t1bad = vals({14, 26, 36});
  EXPECT_FALSE(testDifferenceFixed(t0, s0, t1bad, s1).holds);
  o = testDifferenceFixed(t0, s0, t0, s0);
  EXPECT_FALSE(o.testable) << "a source holding still proves nothing";
}

TEST(RelationKinds, RecursiveFitRecoversTheFilter) {
  // t1 = (3 * t0 + s1) / 4 exactly, on values chosen so no rounding happens.
  std::vector<int64_t> t0(400), s1(400), t1(400);
  for (size_t i = 0; i < t0.size(); ++i) {
    t0[i] = static_cast<int64_t>(4 * (i % 37));
    s1[i] = static_cast<int64_t>(4 * ((i * 7) % 53));
    t1[i] = (3 * t0[i] + s1[i]) / 4;
  }
  RecursiveSums sums;
  addRecursive(sums, vals(t0), vals(s1), vals(t1));
  const RecursiveFit fit = solveRecursive(sums);
  ASSERT_TRUE(fit.valid);
  EXPECT_NEAR(fit.alpha, 0.75, 1e-9);
  EXPECT_NEAR(fit.beta, 0.25, 1e-9);
  EXPECT_NEAR(fit.c, 0.0, 1e-6);
  double worst = 1;
  EXPECT_TRUE(checkRecursive(fit, vals(t0), vals(s1), vals(t1), worst).holds);
  EXPECT_LT(worst, 1e-6);
  // Sums gathered in two parts around other centres merge to the same fit.
  auto half = [&](size_t from, size_t to, std::vector<int64_t>& v) {
    return vals(std::vector<int64_t>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)));
  };
  RecursiveSums a, b;
  addRecursive(a, half(0, 150, t0), half(0, 150, s1), half(0, 150, t1));
  addRecursive(b, half(150, 400, t0), half(150, 400, s1), half(150, 400, t1));
  mergeRecursive(a, b);
  const RecursiveFit merged = solveRecursive(a);
  ASSERT_TRUE(merged.valid);
  EXPECT_NEAR(merged.alpha, 0.75, 1e-9);
  EXPECT_NEAR(merged.beta, 0.25, 1e-9);
  EXPECT_NEAR(merged.c, 0.0, 1e-6);
  // A copy of the source is no filter: alpha 0.
  RecursiveSums copy;
  addRecursive(copy, vals(t0), vals(s1), vals(s1));
  EXPECT_FALSE(solveRecursive(copy).valid);
}

TEST(RelationKinds, CapturedWithinOneCountOrOnePercent) {
  double d = 0;
  EXPECT_TRUE(closeValues(vals({100, 200, 300}), vals({101, 199, 300}), d));
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(closeValues(vals({0, 1000}), vals({10, 1000}), d)) << "10 = 1% of 1000";
  EXPECT_FALSE(closeValues(vals({0, 1000}), vals({11, 1000}), d));
}
