// The evidence of each relation.
#include "analysis/relation_evidence.h"

#include <algorithm>

namespace irreport::rel {

namespace {

constexpr int kDensityBins = 64;

void densityOf(RelationEvidence& e, const Values& y, const Values& x, const std::vector<uint32_t>* m) {
  e.bins = kDensityBins;
  e.density.assign(kDensityBins * kDensityBins, 0);
  e.x0 = static_cast<double>(x.min);
  e.x1 = static_cast<double>(x.max);
  e.y0 = static_cast<double>(y.min);
  e.y1 = static_cast<double>(y.max);
  auto bin = [&](int64_t v, int64_t lo, int64_t hi) {
    if (hi <= lo) return kDensityBins / 2;
    return std::min(kDensityBins - 1,
                    static_cast<int>(static_cast<double>(v - lo) * kDensityBins / static_cast<double>(hi - lo + 1)));
  };
  const bool mapped = m && !m->empty();
  for (size_t i = 0; i < y.v.size(); ++i) {
    const int64_t xv = x.v[mapped ? (*m)[i] : i];
    ++e.density[static_cast<size_t>(bin(y.v[i], y.min, y.max) * kDensityBins + bin(xv, x.min, x.max))];
  }
}

void setRange(Values& v) {
  const auto [lo, hi] = std::minmax_element(v.v.begin(), v.v.end());
  v.min = *lo;
  v.max = *hi;
}

// One number per holding pair, taken from its observation.
template <typename T, typename Get>
void seriesOf(RelationEvidence& e, const Tally& t, Get get) {
  for (size_t k = 0; k < t.holdingPairs.size(); ++k)
    if (const T* o = std::get_if<T>(&t.seen[k])) e.series[static_cast<size_t>(t.holdingPairs[k])] = get(*o);
}

// The pair as kept, else decoded again into `scratch`.
const PairData& pairFor(const Finder& f, int index, PairData& scratch) {
  if (!f.kept.empty()) return f.kept[static_cast<size_t>(index)];
  scratch = loadPair(f, static_cast<size_t>(index));
  return scratch;
}

// Array `a` of a pair: the kept values, else decoded into `scratch`; none
// for a colour image or an unusable file.
const Values* arrayAt(const Finder& f, int pair, size_t a, std::optional<Values>& scratch) {
  if (f.cat.arrays[a].role == Role::Colour) return nullptr;
  if (!f.kept.empty()) {
    const std::optional<Values>& kept = f.kept[static_cast<size_t>(pair)].arrays[a];
    return kept ? &*kept : nullptr;
  }
  scratch.reset();
  const Bytes bytes = usableFile(f.cap, static_cast<size_t>(pair), *f.cat.arrays[a].kind);
  Values v;
  if (bytes && decodeValues(bytes->data(), bytes->size(), f.cat.arrays[a].kind->elem, v)) scratch = std::move(v);
  return scratch ? &*scratch : nullptr;
}

// scalar-statistic: the statistic of the source in each pair where it is
// usable: the field where the tally saw them equal, else computed (of the
// statistic's forms, the mean rounded down or to nearest, the one equal to
// the field when one is).
void statisticEvidence(const Finder& f, Found& x, const Tally& t) {
  const auto* p = std::get_if<StatisticParams>(&x.r.params);
  const size_t sa = arrayIndexOf(f.cat, x.source);
  if (!p || sa >= f.cat.arrays.size()) return;
  uint64_t named = 0;  // the statistic's bits in a tally's mask
  for (size_t k = 0; k < kStatCount; ++k)
    if (p->statistic == kStatNames[k]) named |= uint64_t{1} << k;
  RelationEvidence& e = x.r.evidence;
  e.statisticName = p->statistic + "(" + x.r.source + ")";
  e.statistic.assign(f.cap.pairs.size(), std::nullopt);
  for (const auto* list : {&t.statistics, &t.setAside})
    for (const StatisticSeen& s : *list)
      if ((s.mask & named) && s.pair >= 0 && static_cast<size_t>(s.pair) < e.statistic.size())
        e.statistic[static_cast<size_t>(s.pair)] = static_cast<double>(s.value);
  for (size_t i = 0; i < f.cap.pairs.size(); ++i) {
    if (e.statistic[i]) continue;
    std::optional<Values> scratch;
    const Values* v = arrayAt(f, static_cast<int>(i), sa, scratch);
    if (!v) continue;
    const Stats st = computeStats(*v);
    if (!st.valid) continue;
    for (size_t k = 0; k < kStatCount; ++k)
      if ((named >> k & 1) && (!e.statistic[i] || e.series[i] == static_cast<double>(st.value[k])))
        e.statistic[i] = static_cast<double>(st.value[k]);
  }
}

// The temporal and scalar kinds: a value per pair.
void seriesEvidence(const Finder& f, Found& x, const Tally& t) {
  RelationEvidence& e = x.r.evidence;
  e.series.assign(f.cap.pairs.size(), std::nullopt);
  switch (x.kind) {
    case kRecursive:
      e.seriesName = "largest residual";
      seriesOf<RecursiveSeen>(e, t, [](const RecursiveSeen& o) { return o.maxResidual; });
      break;
    case kCounter:
      e.seriesName = "deviation from the rate";
      seriesOf<CounterSeen>(e, t, [](const CounterSeen& o) { return o.deviation; });
      break;
    case kCaptured:
      e.seriesName = "largest difference at the switch";
      seriesOf<CapturedSeen>(e, t, [](const CapturedSeen& o) { return o.maxDiff; });
      break;
    case kDiffFixed:
      e.seriesName = "elements whose difference moved";
      for (int p : t.holdingPairs) e.series[static_cast<size_t>(p)] = 0.0;
      break;
    default: {
      // A field against the statistic or the other field, pair by pair.
      e.seriesName = x.r.target;
      const auto k = static_cast<size_t>(x.target - kFieldBase);
      for (size_t i = 0; i < f.cap.pairs.size(); ++i)
        if (const auto v = f.fields[i][k]) e.series[i] = static_cast<double>(*v);
      if (x.kind == kStatistic) statisticEvidence(f, x, t);
    }
  }
}

// palette: the mean of the three bytes against the gray index.
void paletteEvidence(Found& x, const PairData& d, size_t ta, size_t sa) {
  if (!d.colour[ta] || !d.arrays[sa]) return;
  Values mean;
  const auto& rgb = *d.colour[ta];
  mean.v.resize(rgb.size() / 3);
  for (size_t i = 0; i < mean.v.size(); ++i) mean.v[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3;
  setRange(mean);
  densityOf(x.r.evidence, mean, *d.arrays[sa], nullptr);
  x.r.evidence.yLabel = x.r.target + " (mean of the 3 bytes)";
}

// histogram: the table against a recount of the source as the fit bins it.
void histogramEvidence(Found& x, const Values& table, const Values& s) {
  const HistogramFit h = testHistogram(table, s);
  Values recount;
  recount.v.assign(table.v.size(), 0);
  const int64_t origin = h.originMin ? s.min : 0;
  for (int64_t v : s.v) {
    const int64_t b = (v - origin) >> std::max(0, h.shift);
    if (b >= 0 && b < static_cast<int64_t>(recount.v.size())) ++recount.v[static_cast<size_t>(b)];
  }
  setRange(recount);
  densityOf(x.r.evidence, table, recount, nullptr);
  x.r.evidence.xLabel = "recount of " + x.r.source;
}

// Whether a colour image holds more than one colour.
bool colourVaries(const std::vector<uint8_t>& rgb) {
  for (size_t i = 3; i + 2 < rgb.size(); i += 3)
    if (rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2]) return true;
  return false;
}

// Whether array `a` takes more than one value in a pair.
bool arrayVaries(const Finder& f, int pair, size_t a) {
  if (pair < 0) return false;
  if (f.cat.arrays[a].role == Role::Colour) {
    const Bytes bytes = usableFile(f.cap, static_cast<size_t>(pair), *f.cat.arrays[a].kind);
    return bytes && colourVaries(*bytes);
  }
  std::optional<Values> scratch;
  const Values* v = arrayAt(f, pair, a, scratch);
  return v && !isConstant(*v);
}

// The pair the density is drawn in: the first holding pair where target and
// source both vary (the source of the pair before for a lag), else the
// first holding pair.
int densityPair(const Finder& f, const Found& x, const Tally& t, size_t ta, size_t sa) {
  const int lag = x.kind == kHistogramLag1 ? 1 : 0;
  for (int p : t.holdingPairs)
    if (arrayVaries(f, p, ta) && arrayVaries(f, p - lag, sa)) return p;
  return t.firstPair;
}

// The density of target against source in the first holding pair where both vary.
void densityEvidence(const Finder& f, Found& x, const Tally& t) {
  if (t.firstPair < 0) return;
  const size_t ta = arrayIndexOf(f.cat, x.target), sa = arrayIndexOf(f.cat, x.source);
  if (ta >= f.cat.arrays.size() || sa >= f.cat.arrays.size()) return;
  const int pair = densityPair(f, x, t, ta, sa);
  x.r.evidence.pair = pair;
  PairData loaded;
  const PairData& d = pairFor(f, pair, loaded);
  if (x.kind == kPalette) return paletteEvidence(x, d, ta, sa);
  if (x.kind == kEqual && (d.colour[ta] || d.colour[sa])) return;  // colour images: nothing to plot beyond "equal"
  if (!d.arrays[ta] || !d.arrays[sa]) return;
  if (x.kind == kHistogram) return histogramEvidence(x, *d.arrays[ta], *d.arrays[sa]);
  if (x.kind == kHistogramLag1) {
    PairData before;
    const PairData& src = pairFor(f, pair - 1, before);
    if (src.arrays[sa]) histogramEvidence(x, *d.arrays[ta], *src.arrays[sa]);
    return;
  }
  const bool mapped = f.cat.arrays[ta].role == Role::Display && f.cat.arrays[sa].role == Role::Sensor;
  if (mapped && d.arrays[ta]->v.size() != f.map.size()) return;
  if (!mapped && d.arrays[ta]->v.size() != d.arrays[sa]->v.size()) return;
  densityOf(x.r.evidence, *d.arrays[ta], *d.arrays[sa], mapped ? &f.map : nullptr);
}

// ---- The pairs where a per-pair relation is not tested -------------------------------

// An item's value in a pair when it has one value there: a field, or an
// array that is constant.
std::optional<int64_t> constantAt(const Finder& f, int pair, int id) {
  if (id >= kFieldBase) return f.fields[static_cast<size_t>(pair)][static_cast<size_t>(id - kFieldBase)];
  const size_t a = arrayIndexOf(f.cat, id);
  if (a >= f.cat.arrays.size()) return std::nullopt;
  std::optional<Values> scratch;
  const Values* v = arrayAt(f, pair, a, scratch);
  if (!v || !isConstant(*v)) return std::nullopt;
  return v->min;
}

// Whether the item is constant in each of the pairs (a field: takes one
// value in all of them), and its one value in all of them when it has one.
bool constantIn(const Finder& f, const std::vector<int>& pairs, int id, std::optional<int64_t>& value) {
  value.reset();
  std::vector<int64_t> seen;
  for (int p : pairs) {
    const std::optional<int64_t> v = constantAt(f, p, id);
    if (!v) return false;
    seen.push_back(*v);
  }
  if (std::all_of(seen.begin(), seen.end(), [&](int64_t v) { return v == seen.front(); })) value = seen.front();
  return value || id < kFieldBase;  // a field has one value in each pair: only one value over them all says something
}

// The FFC phase the tested pairs are part of when no untested pair is, or -1.
int testedPhase(const Finder& f, const UntestedPairs& u) {
  if (u.tested.empty()) return -1;
  const int phase = f.phase[static_cast<size_t>(u.tested.front())];
  auto in = [&](int p) { return f.phase[static_cast<size_t>(p)] == phase; };
  if (!std::all_of(u.tested.begin(), u.tested.end(), in) || std::any_of(u.pairs.begin(), u.pairs.end(), in)) return -1;
  return phase;
}

// The pairs neither holding nor failing, nor missing, flagged or mixing
// frames for the relation's files, and which side is constant there.
void untestedEvidence(const Finder& f, const Integrity& in, Found& x, const Tally& t) {
  const size_t n = f.cap.pairs.size();
  std::vector<char> tested(n, 0), excluded(n, 0);
  auto mark = [&](std::vector<char>& list, int p) {
    if (p >= 0 && static_cast<size_t>(p) < n) list[static_cast<size_t>(p)] = 1;
  };
  for (int p : t.holdingPairs) mark(tested, p);
  for (int p : t.failingPairs) mark(tested, p);
  for (const auto* list : {&t.statistics, &t.setAside})
    for (const StatisticSeen& s : *list) mark(tested, s.pair);
  for (const FailingPair& fp : x.r.failing) mark(excluded, fp.pair);
  UntestedPairs& u = x.r.evidence.untested;
  for (size_t p = 0; p < n; ++p) {
    const int pair = static_cast<int>(p);
    if (tested[p]) u.tested.push_back(pair);
    else if (!excluded[p] && !mixesFor(in, f.cat, pair, x.kind, x.target, x.source)) u.pairs.push_back(pair);
  }
  if (u.pairs.empty()) return;
  u.testedPhase = testedPhase(f, u);
  if (constantIn(f, u.pairs, x.target, u.value))
    u.constant = ConstantSide::Target;
  else if (constantIn(f, u.pairs, x.source, u.value))
    u.constant = ConstantSide::Source;
}

}  // namespace

void addEvidence(const Finder& f, const Integrity& in, Found& x, const Tally& t) {
  RelationEvidence& e = x.r.evidence;
  e.xLabel = x.r.source;
  e.yLabel = x.r.target;
  if (!isTemporal(x.kind)) untestedEvidence(f, in, x, t);
  if (x.kind == kStatistic || x.kind == kFieldEqual || isTemporal(x.kind)) return seriesEvidence(f, x, t);
  densityEvidence(f, x, t);
}

}  // namespace irreport::rel
