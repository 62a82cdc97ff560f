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
      const FieldItem& fi = f.cat.fields[static_cast<size_t>(x.target - kFieldBase)];
      for (size_t i = 0; i < f.cap.pairs.size(); ++i)
        if (const auto v = fieldValue(f.cap, i, fi)) e.series[i] = static_cast<double>(*v);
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

// The pair as kept, else decoded again into `scratch`.
const PairData& pairFor(const Finder& f, int index, PairData& scratch) {
  if (!f.kept.empty()) return f.kept[static_cast<size_t>(index)];
  scratch = loadPair(f.cap, f.cat, static_cast<size_t>(index));
  return scratch;
}

// The density of target against source in the first holding pair.
void densityEvidence(const Finder& f, Found& x, const Tally& t) {
  if (t.firstPair < 0) return;
  PairData loaded;
  const PairData& d = pairFor(f, t.firstPair, loaded);
  const size_t ta = arrayIndexOf(f.cat, x.target), sa = arrayIndexOf(f.cat, x.source);
  if (ta >= f.cat.arrays.size() || sa >= f.cat.arrays.size()) return;
  if (x.kind == kPalette) return paletteEvidence(x, d, ta, sa);
  if (x.kind == kEqual && (d.colour[ta] || d.colour[sa])) return;  // colour images: nothing to plot beyond "equal"
  if (!d.arrays[ta] || !d.arrays[sa]) return;
  if (x.kind == kHistogram) return histogramEvidence(x, *d.arrays[ta], *d.arrays[sa]);
  if (x.kind == kHistogramLag1) {
    PairData before;
    const PairData& src = pairFor(f, t.firstPair - 1, before);
    if (src.arrays[sa]) histogramEvidence(x, *d.arrays[ta], *src.arrays[sa]);
    return;
  }
  const bool mapped = f.cat.arrays[ta].role == Role::Display && f.cat.arrays[sa].role == Role::Sensor;
  if (mapped && d.arrays[ta]->v.size() != f.map.size()) return;
  if (!mapped && d.arrays[ta]->v.size() != d.arrays[sa]->v.size()) return;
  densityOf(x.r.evidence, *d.arrays[ta], *d.arrays[sa], mapped ? &f.map : nullptr);
}

}  // namespace

void addEvidence(const Finder& f, Found& x, const Tally& t) {
  RelationEvidence& e = x.r.evidence;
  e.xLabel = x.r.source;
  e.yLabel = x.r.target;
  if (x.kind == kStatistic || x.kind == kFieldEqual || isTemporal(x.kind)) return seriesEvidence(f, x, t);
  densityEvidence(f, x, t);
}

}  // namespace irreport::rel
