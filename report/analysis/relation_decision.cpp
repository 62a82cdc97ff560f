// The relation finder's decisions and the typed parameters of each kind.
#include "analysis/relation_decision.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace irreport::rel {

namespace {

// ---- Parameters from the holding pairs' observations ------------------------------

// One number of every holding pair's observation of type T.
template <typename T, typename Get>
std::vector<double> column(const Tally& t, Get get) {
  std::vector<double> out;
  for (const Observation& o : t.seen)
    if (const T* x = std::get_if<T>(&o)) out.push_back(static_cast<double>(get(*x)));
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double smallest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

template <typename T>
const T* firstSeen(const Tally& t) {
  return t.seen.empty() ? nullptr : std::get_if<T>(&t.seen.front());
}

OffsetParams offsetParams(const Tally& t) {
  OffsetParams p;
  const auto c = column<OffsetSeen>(t, [](const OffsetSeen& o) { return o.c; });
  p.c = median(c);
  if (smallest(c) != largest(c)) {
    p.cMin = smallest(c);
    p.cMax = largest(c);
  }
  p.modulo = largest(column<OffsetSeen>(t, [](const OffsetSeen& o) { return o.wrapped ? 1.0 : 0.0; })) != 0;
  return p;
}

AffineParams affineParams(const Tally& t) {
  AffineParams p;
  p.a = median(column<AffineFit>(t, [](const AffineFit& o) { return o.a; }));
  p.b = median(column<AffineFit>(t, [](const AffineFit& o) { return o.b; }));
  p.r2 = smallest(column<AffineFit>(t, [](const AffineFit& o) { return o.r2; }));
  p.maxResidual = largest(column<AffineFit>(t, [](const AffineFit& o) { return o.maxResidual; }));
  return p;
}

LutParams lutParams(const Tally& t) {
  LutParams p;
  p.shift = median(column<LutSeen>(t, [](const LutSeen& o) { return o.shift; }));
  p.consistency = smallest(column<LutSeen>(t, [](const LutSeen& o) { return o.consistency; }));
  // The worst pair's agreement with the dumped lut, when compared.
  double worst = 2;
  for (const Observation& o : t.seen) {
    const LutSeen* x = std::get_if<LutSeen>(&o);
    if (!x || !x->dumped || x->dumped->entries == 0) continue;
    const double share = static_cast<double>(x->dumped->matching) / static_cast<double>(x->dumped->entries);
    if (share >= worst) continue;
    worst = share;
    p.dumped = TableAgreement{static_cast<double>(x->dumped->matching), static_cast<double>(x->dumped->entries),
                              x->dumped->index};
  }
  return p;
}

PaletteParams paletteParams(const Tally& t) {
  PaletteParams p;
  if (const PaletteSeen* first = firstSeen<PaletteSeen>(t)) p.order = first->order;
  p.consistency = smallest(column<PaletteSeen>(t, [](const PaletteSeen& o) { return o.consistency; }));
  // The worst pair's agreement with the dumped pal (the first pair when none compared).
  const PaletteSeen* at = firstSeen<PaletteSeen>(t);
  double worst = 2;
  for (const Observation& o : t.seen) {
    const PaletteSeen* x = std::get_if<PaletteSeen>(&o);
    if (!x || x->entries == 0) continue;
    const double share = static_cast<double>(x->matching) / static_cast<double>(x->entries);
    if (share < worst) {
      worst = share;
      at = x;
    }
  }
  if (at) p.dumped = TableAgreement{static_cast<double>(at->matching), static_cast<double>(at->entries), ""};
  return p;
}

HistogramParams histogramParams(const Tally& t, int kind) {
  HistogramParams p;
  p.shift = median(column<HistogramSeen>(t, [](const HistogramSeen& o) { return o.shift; }));
  p.originMin = median(column<HistogramSeen>(t, [](const HistogramSeen& o) { return o.originMin ? 1.0 : 0.0; })) > 0.5;
  p.lag = kind == kHistogram ? 0 : 1;
  p.moved = largest(column<HistogramSeen>(t, [](const HistogramSeen& o) { return o.moved; }));
  p.tolerance = kHistogramMaxMoved;
  return p;
}

RecursiveParams recursiveParams(const Tally& t) {
  RecursiveParams p;
  if (const RecursiveSeen* first = firstSeen<RecursiveSeen>(t)) {
    p.alpha = first->alpha;
    p.beta = first->beta;
    p.c = first->c;
  }
  p.maxResidual = largest(column<RecursiveSeen>(t, [](const RecursiveSeen& o) { return o.maxResidual; }));
  return p;
}

CapturedParams capturedParams(const Tally& t) {
  CapturedParams p;
  p.lag = median(column<CapturedSeen>(t, [](const CapturedSeen& o) { return o.lag; }));
  p.maxDiff = largest(column<CapturedSeen>(t, [](const CapturedSeen& o) { return o.maxDiff; }));
  return p;
}

CounterParams counterParams(const Tally& t, int source) {
  CounterParams p;
  if (const CounterSeen* first = firstSeen<CounterSeen>(t)) p.rate = first->rate;
  p.perFrame = source == kFramesId;
  p.reset = t.reset;
  p.maxDeviation = largest(column<CounterSeen>(t, [](const CounterSeen& o) { return o.deviation; }));
  p.tolerance = kCounterTolerance;
  return p;
}

RelationParams paramsOf(int kind, int source, const Tally& t) {
  switch (kind) {
    case kOffset: return offsetParams(t);
    case kAffine: return affineParams(t);
    case kLut: return lutParams(t);
    case kPalette: return paletteParams(t);
    case kHistogram:
    case kHistogramLag1: return histogramParams(t, kind);
    case kRecursive: return recursiveParams(t);
    case kCaptured: return capturedParams(t);
    case kCounter: return counterParams(t, source);
    default: return NoParams{};
  }
}

const char* kindName(int kind) {
  switch (kind) {
    case kEqual:
    case kFieldEqual: return "equal";
    case kOffset: return "offset";
    case kAffine: return "affine";
    case kLut: return "lut";
    case kPalette: return "palette";
    case kHistogram:
    case kHistogramLag1: return "histogram";
    case kStatistic: return "scalar-statistic";
    case kDiffFixed: return "difference-fixed";
    case kRecursive: return "recursive";
    case kCaptured: return "captured";
    default: return "counter";
  }
}

Found makeFound(const Finder& f, int kind, int target, int source, const Tally& t) {
  Relation r;
  r.kind = kindName(kind);
  r.target = itemName(f.cat, target);
  r.source = itemName(f.cat, source);
  r.pairsTested = t.tested;
  r.pairsHolding = t.holding;
  r.constantPairs = t.constantHolding;
  r.trivial = t.holding > 0 && t.constantHolding == t.holding;
  r.evidence.pair = t.firstPair;
  for (int p : t.failingPairs) r.failing.push_back({p, FailureCause::Unexplained});
  r.params = paramsOf(kind, source, t);
  return {std::move(r), kind, target, source};
}

// ---- Which tests become relations ---------------------------------------------------

std::pair<int, int> unordered(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

struct Decision {
  const Finder& f;
  Share share;
  std::vector<Found> found;
  std::set<std::pair<int, int>> related;  // unordered array pairs with a per-pair finding
};

void add(Decision& d, int kind, int target, int source, const Tally& t) {
  d.found.push_back(makeFound(d.f, kind, target, source, t));
  d.related.insert(unordered(target, source));
}

// Array pairs: the simplest of equal, offset, affine either way, else the
// look-up maps that hold.
void arrayPairs(Decision& d) {
  std::set<std::pair<int, int>> seen;
  for (const auto& [key, t] : d.f.tallies) {
    const auto [kind, target, source] = key;
    if (kind != kEqual && kind != kOffset && kind != kAffine && kind != kLut) continue;
    const std::pair<int, int> u = unordered(target, source);
    if (!seen.insert(u).second) continue;
    const std::pair<int, int> ways[] = {{u.first, u.second}, {u.second, u.first}};
    bool done = false;
    for (int k : {kEqual, kOffset, kAffine})
      for (const auto& [tt, ss] : ways) {
        const Tally* x = findTally(d.f, k, tt, ss);
        if (done || !x || !meets(*x, d.share)) continue;
        add(d, k, tt, ss, *x);
        done = true;
      }
    if (done) continue;
    for (const auto& [tt, ss] : ways)
      if (const Tally* x = findTally(d.f, kLut, tt, ss); x && meets(*x, d.share)) add(d, kLut, tt, ss, *x);
  }
}

// Palettes, equal fields and histograms (of the previous pair only when
// not of the same pair).
void otherPairKinds(Decision& d) {
  for (const auto& [key, t] : d.f.tallies) {
    const auto [kind, target, source] = key;
    if (!meets(t, d.share)) continue;
    if (kind == kPalette || kind == kFieldEqual || kind == kHistogram) add(d, kind, target, source, t);
    if (kind == kHistogramLag1) {
      const Tally* lag0 = findTally(d.f, kHistogram, target, source);
      if (!lag0 || !meets(*lag0, d.share)) add(d, kind, target, source, t);
    }
  }
}

// The statistic that holds in the most pairs (first in the list on a tie),
// with the field taking two values there.
int bestStatistic(const Tally& t, Share share, int& bestHolding) {
  int best = -1;
  bestHolding = 0;
  for (size_t k = 0; k < kStatCount; ++k) {
    if (k == kStatMeanNearest) continue;  // counted with the mean
    std::set<int64_t> values;
    int holding = 0;
    for (const StatisticSeen& s : t.statistics)
      if (s.mask & (uint64_t{1} << k)) {
        ++holding;
        values.insert(s.value);
      }
    if (values.size() < 2 || !meets(t.tested, holding, share)) continue;
    if (holding > bestHolding) {
      best = static_cast<int>(k);
      bestHolding = holding;
    }
  }
  return best;
}

void statistics(Decision& d) {
  for (const auto& [key, t] : d.f.tallies) {
    const auto [kind, target, source] = key;
    if (kind != kStatistic) continue;
    int holding = 0;
    const int best = bestStatistic(t, d.share, holding);
    if (best < 0) continue;
    Tally shown = t;
    shown.holding = holding;
    shown.failingPairs.clear();
    for (const auto* list : {&t.statistics, &t.setAside})
      for (const StatisticSeen& s : *list)
        if (!(s.mask & (uint64_t{1} << best))) shown.failingPairs.push_back(s.pair);
    std::sort(shown.failingPairs.begin(), shown.failingPairs.end());
    for (const StatisticSeen& s : t.statistics)
      if (s.mask & (uint64_t{1} << best)) {
        shown.firstPair = s.pair;
        break;
      }
    Found x = makeFound(d.f, kind, target, source, shown);
    x.r.params = StatisticParams{kStatNames[best]};
    d.found.push_back(std::move(x));
  }
}

// The temporal kinds, between arrays without a per-pair relation (counters
// always).
void temporal(Decision& d) {
  for (const auto& [key, t] : d.f.tallies) {
    const auto [kind, target, source] = key;
    if (!isTemporal(kind) || !meets(t, d.share)) continue;
    if (kind != kCounter && d.related.count(unordered(target, source))) continue;
    add(d, kind, target, source, t);
  }
}

// ---- Folding -------------------------------------------------------------------------

// Members of an equality class map to the class's first member: a file
// written in every pair first, then the earlier file or field.
struct Classes {
  std::map<int, int> rep;  // item id -> representative id
};

int classOf(const Classes& c, int id) {
  const auto it = c.rep.find(id);
  return it == c.rep.end() ? id : it->second;
}

bool alwaysWritten(int id) {
  return id >= 0 && id < kFieldBase && capfmt::kFileKinds[static_cast<size_t>(id)].when == capfmt::When::Always;
}

bool before(int a, int b) {
  if (a < kFieldBase && b < kFieldBase && alwaysWritten(a) != alwaysWritten(b)) return alwaysWritten(a);
  return a < b;
}

Classes equalityClasses(const std::vector<std::tuple<int, int>>& edges) {
  std::map<int, int> parent;
  auto find = [&](int x) {
    while (parent.count(x) && parent[x] != x) x = parent[x];
    return x;
  };
  for (const auto& [a, b] : edges) {
    if (!parent.count(a)) parent[a] = a;
    if (!parent.count(b)) parent[b] = b;
    const int ra = find(a), rb = find(b);
    if (ra == rb) continue;
    if (before(ra, rb))
      parent[rb] = ra;
    else
      parent[ra] = rb;
  }
  Classes c;
  for (const auto& [x, unused] : parent) c.rep[x] = find(x);
  return c;
}

bool isEqual(const Found& x) { return x.kind == kEqual || x.kind == kFieldEqual; }

// An offset, or an affine map without residual: an exact invertible image.
bool isExactImage(const Found& x) {
  if (x.kind == kOffset) return true;
  const auto* affine = std::get_if<AffineParams>(&x.r.params);
  return x.kind == kAffine && affine && std::fabs(affine->maxResidual) < kExactResidual;
}

// The form a relation is stated in: each side by its equality class, a
// look-up map's source also by its class of exact images, the two sides of
// an offset or affine map in either order (each is the other's inverse).
using Form = std::tuple<int, int, int>;
Form formOf(const Found& x, const Classes& equal, const Classes& images) {
  const int t = classOf(equal, x.target), s = x.source >= 0 ? classOf(equal, x.source) : x.source;
  if (x.kind == kOffset || x.kind == kAffine) return {x.kind, std::min(t, s), std::max(t, s)};
  return {x.kind, t, x.kind == kLut ? classOf(images, s) : s};
}

// Whether `y` is written through the first members of form `f`.
bool throughFirst(const Found& y, const Form& f) {
  const auto& [kind, t, s] = f;
  return (y.target == t && y.source == s) || ((kind == kOffset || kind == kAffine) && y.target == s && y.source == t);
}

// Of the relations of one form only one is stated: the one through the
// classes' first members when it was found, else the first found. The
// choice depends on what holds, never on the order the tests ran in.
std::map<Form, size_t> statedForms(const std::vector<Found>& found, const Classes& equal, const Classes& images) {
  std::map<Form, size_t> stated;
  for (size_t k = 0; k < found.size(); ++k) {
    if (isEqual(found[k])) continue;
    const Form f = formOf(found[k], equal, images);
    const auto [it, fresh] = stated.emplace(f, k);
    if (!fresh && !throughFirst(found[it->second], f) && throughFirst(found[k], f)) it->second = k;
  }
  return stated;
}

// Whether the member is stated equal to its class's first member.
bool statedAgainstFirst(int id, const std::vector<Found>& found, const Classes& equal) {
  const int rep = classOf(equal, id);
  return std::any_of(found.begin(), found.end(), [&](const Found& y) {
    return isEqual(y) && !y.r.trivial && ((y.target == id && y.source == rep) || (y.source == id && y.target == rep));
  });
}

// An equality is stated as member = first member; one between two other
// members only when one of them is not stated against the first. False when
// `x` is not stated.
bool stateEquality(Found& x, const std::vector<Found>& found, const Classes& equal) {
  if (x.r.trivial) return true;
  const int rt = classOf(equal, x.target);
  if (x.target == rt) {
    std::swap(x.r.target, x.r.source);
    std::swap(x.target, x.source);
    return true;
  }
  return x.source == rt || !statedAgainstFirst(x.target, found, equal) || !statedAgainstFirst(x.source, found, equal);
}

}  // namespace

std::vector<Found> decideRelations(const Finder& f, Share share) {
  Decision d{f, share, {}, {}};
  arrayPairs(d);
  otherPairKinds(d);
  statistics(d);
  temporal(d);
  return std::move(d.found);
}

std::vector<Found> foldRelations(std::vector<Found> found) {
  std::vector<std::tuple<int, int>> edges;
  for (const Found& x : found)
    if (isEqual(x) && !x.r.trivial) edges.emplace_back(x.target, x.source);
  const Classes equal = equalityClasses(edges);
  std::vector<std::tuple<int, int>> exact;
  for (const Found& x : found)
    if (!x.r.trivial && isExactImage(x)) exact.emplace_back(classOf(equal, x.target), classOf(equal, x.source));
  const Classes images = equalityClasses(exact);
  const std::map<Form, size_t> stated = statedForms(found, equal, images);
  std::vector<Found> out;
  for (size_t k = 0; k < found.size(); ++k) {
    Found& x = found[k];
    // A look-up map within one class of exact images is implied by them.
    if (x.kind == kLut && !images.rep.empty() &&
        classOf(images, classOf(equal, x.target)) == classOf(images, classOf(equal, x.source)))
      continue;
    const bool keep = isEqual(x) ? stateEquality(x, found, equal) : stated.at(formOf(x, equal, images)) == k;
    if (keep) out.push_back(std::move(x));
  }
  return out;
}

}  // namespace irreport::rel
