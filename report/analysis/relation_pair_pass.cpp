// The relation finder's per-pair pass: within one pair, arrays against
// arrays (equal, offset, affine, look-up maps), colour images against each
// other and against gray images (palette), tables against arrays
// (histogram, also of the previous pair), and scalar fields against each
// other and against the arrays' statistics.
#include <algorithm>
#include <map>
#include <tuple>

#include "analysis/relation_state.h"

namespace irreport::rel {

namespace {

// The pair's arrays by role, in catalogue order.
struct PairArrays {
  std::vector<size_t> sensors, displays, colours, tables;
};

PairArrays byRole(const Catalogue& cat, const PairData& d) {
  PairArrays out;
  for (size_t a = 0; a < cat.arrays.size(); ++a) {
    const Role r = cat.arrays[a].role;
    if (r == Role::Colour) {
      if (d.colour[a]) out.colours.push_back(a);
    } else if (d.arrays[a]) {
      (r == Role::Sensor ? out.sensors : r == Role::Display ? out.displays : out.tables).push_back(a);
    }
  }
  return out;
}

using ArrayPairKey = std::tuple<size_t, size_t, bool>;  // target uid, source uid, through the display map

// One pair's pass: the pair, the pair before it, and what its tests share.
struct PairPass {
  Finder& f;
  PairData& d;
  const PairData* prev;
  int pair;
  size_t sensorCount;
  std::vector<char> still;  // per array: the same values as in the pair before
  std::map<ArrayPairKey, AffineFit> affineSeen;
  std::map<ArrayPairKey, LutFit> lutSeen;
  std::map<size_t, Collapsed> collapsed;  // display arrays through the mapping
};

// Arrays holding the same values as in the previous pair: their tests give
// what they gave there, and their statistics are the same.
void markStill(PairPass& p) {
  p.still.assign(p.f.cat.arrays.size(), 0);
  const PairData* prev = p.prev;
  if (!prev || prev->index != p.pair - 1) return;
  for (size_t a = 0; a < p.still.size(); ++a) {
    const auto& now = p.d.arrays[a];
    if (!now || !prev->arrays[a] || prev->arrays[a]->bits != now->bits || !sameValues(*prev->arrays[a], *now)) continue;
    p.still[a] = 1;
    if (!p.d.stats[a]) p.d.stats[a] = prev->stats[a];
    if (!p.d.distinct[a]) p.d.distinct[a] = prev->distinct[a];
  }
}

const Collapsed* collapsedOf(PairPass& p, size_t t, const std::vector<uint32_t>* m) {
  if (!m) return nullptr;
  auto it = p.collapsed.find(t);
  if (it == p.collapsed.end()) it = p.collapsed.emplace(t, collapse(*p.d.arrays[t], *m, p.sensorCount)).first;
  return &it->second;
}

// affine: an exact offset is the affine map with slope one and no residual.
void affineKind(PairPass& p, const Pairing& q, size_t t, size_t s, const OffsetFit& off) {
  const Key key{kAffine, arrayId(p.f.cat, t), arrayId(p.f.cat, s)};
  if (off.out.holds) {
    const bool moves = !isConstant(*q.target);
    AffineFit exact;
    exact.out = {moves, moves, false};
    exact.a = 1.0;
    exact.b = static_cast<double>(off.c);
    exact.r2 = 1.0;
    exact.maxResidual = 0.0;
    note(p.f, key, exact.out, p.pair, exact);
    return;
  }
  const ArrayPairKey seenKey{p.d.uid[t], p.d.uid[s], q.map != nullptr};
  auto it = p.affineSeen.find(seenKey);
  if (it == p.affineSeen.end()) it = p.affineSeen.emplace(seenKey, testAffine(q)).first;
  note(p.f, key, it->second.out, p.pair, it->second);
}

// The look-up map from `from` to `to`; an exact offset between wide arrays
// is a function of its source already, without a vote.
const LutFit& lutFitOf(PairPass& p, size_t to, size_t from, const std::vector<uint32_t>* m, bool exact) {
  const Values& a = *p.d.arrays[to];
  const Values& b = *p.d.arrays[from];
  const ArrayPairKey key{p.d.uid[to], p.d.uid[from], m != nullptr};
  auto it = p.lutSeen.find(key);
  if (it != p.lutSeen.end()) return it->second;
  const DistinctCounts& distinct = distinctOf(p.d, p.d.uid[from]);
  const size_t count = m ? p.sensorCount : b.v.size();
  if (exact && !m && a.max > 255 && !isConstant(a) && !isConstant(b) && distinct[0] * 2 <= count) {
    LutFit known;
    known.out = {true, true, false};
    known.shift = 0;
    known.consistency = 1.0;
    return p.lutSeen.emplace(key, std::move(known)).first->second;
  }
  const Pairing q{&a, &b, m};
  return p.lutSeen.emplace(key, testLut(q, distinct, count, p.f.scratch)).first->second;
}

// The window's lo and hi from the pair's win record (0 when absent).
void windowBounds(const std::vector<uint8_t>* win, const capfmt::FileKind& kind, int64_t& lo, int64_t& hi) {
  lo = hi = 0;
  for (size_t k = 0; win && k < kind.fieldCount; ++k) {
    const capfmt::Field& fd = kind.fields[k];
    Values one;
    if (!decodeValues(win->data() + fd.offset, 4, fd.type, one)) continue;
    if (std::string(fd.name) == "hi") hi = one.v[0];
    if (std::string(fd.name) == "lo") lo = one.v[0];
  }
}

// A map onto 8-bit values compared with the pair's dumped lut through its
// window, when the pair has that file.
std::optional<LutAgreement> dumpedLutAgreement(const Finder& f, int pair, const LutFit& fit) {
  static const capfmt::FileKind* lutKind = capfmt::findFileKind("lut");
  static const capfmt::FileKind* winKind = capfmt::findFileKind("win");
  const size_t at = static_cast<size_t>(pair);
  const Bytes lutBytes = lutKind ? usableFile(f.cap, at, *lutKind) : nullptr;
  if (!lutBytes) return std::nullopt;
  const Bytes win = winKind ? usableFile(f.cap, at, *winKind) : nullptr;
  int64_t lo = 0, hi = 0;
  if (win) windowBounds(win.get(), *winKind, lo, hi);
  return compareWithLut(fit, *lutBytes, win != nullptr, lo, hi);
}

void lutKind(PairPass& p, size_t to, size_t from, const std::vector<uint32_t>* m, bool exact) {
  const LutFit& fit = lutFitOf(p, to, from, m, exact);
  const Values& target = *p.d.arrays[to];
  LutSeen seen{fit.shift, fit.consistency, std::nullopt};
  if (fit.out.holds && m && target.max <= 255 && target.min >= 0) seen.dumped = dumpedLutAgreement(p.f, p.pair, fit);
  note(p.f, {kLut, arrayId(p.f.cat, to), arrayId(p.f.cat, from)}, fit.out, p.pair, seen);
}

// The symmetric kinds and the look-up maps between two arrays (target
// through the display map `m` when given; both ways when `bothWays`).
void compareArrays(PairPass& p, size_t t, size_t s, const std::vector<uint32_t>* m, bool bothWays) {
  const Pairing q{&*p.d.arrays[t], &*p.d.arrays[s], m, collapsedOf(p, t, m)};
  if (!validPairing(q)) return;
  const int ti = arrayId(p.f.cat, t), si = arrayId(p.f.cat, s);
  const Key eqKey{kEqual, ti, si}, offKey{kOffset, ti, si}, affKey{kAffine, ti, si}, lutKey{kLut, ti, si},
      backKey{kLut, si, ti};
  std::vector<Key> keys;
  for (const Key& k : {eqKey, offKey, affKey, lutKey})
    if (!abandoned(p.f, k)) keys.push_back(k);
  if (bothWays && !abandoned(p.f, backKey)) keys.push_back(backKey);
  if (keys.empty()) return;
  if (p.still[t] && p.still[s] && replay(p.f, keys, p.pair)) return;
  auto live = [&](const Key& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  const OffsetFit off = testOffset(q);
  if (live(eqKey)) note(p.f, eqKey, {off.out.testable, off.out.holds && off.equal, off.out.trivial}, p.pair);
  if (live(offKey)) note(p.f, offKey, off.out, p.pair, OffsetSeen{static_cast<double>(off.c), off.wrapped});
  if (live(affKey)) affineKind(p, q, t, s, off);
  if (live(lutKey)) lutKind(p, t, s, m, off.out.holds);
  if (bothWays && live(backKey)) lutKind(p, s, t, m, off.out.holds);
}

void arrayKinds(PairPass& p, const PairArrays& r) {
  const auto& arrays = p.d.arrays;
  for (size_t i = 0; i < r.sensors.size(); ++i)
    for (size_t j = i + 1; j < r.sensors.size(); ++j) {
      const auto [t, s] = orient(p.f.cat, r.sensors[i], r.sensors[j]);
      if (arrays[t]->v.size() == arrays[s]->v.size()) compareArrays(p, t, s, nullptr, true);
    }
  for (size_t g : r.displays)
    for (size_t s : r.sensors)
      if (arrays[g]->v.size() == p.f.map.size() && arrays[s]->v.size() == p.sensorCount) compareArrays(p, g, s, &p.f.map, false);
}

bool allSame(const std::vector<uint8_t>& b) {
  return std::all_of(b.begin(), b.end(), [&](uint8_t x) { return x == b[0]; });
}

// Colour images: equal to each other.
void colourKinds(PairPass& p, const PairArrays& r) {
  for (size_t i = 0; i < r.colours.size(); ++i)
    for (size_t j = i + 1; j < r.colours.size(); ++j) {
      const auto [t, s] = orient(p.f.cat, r.colours[i], r.colours[j]);
      const std::vector<uint8_t>& a = *p.d.colour[t];
      const std::vector<uint8_t>& b = *p.d.colour[s];
      if (a.size() != b.size()) continue;
      const bool ca = allSame(a), cb = allSame(b);
      const Outcome o{ca == cb, ca == cb && a == b, ca && cb};
      record(p.f.tallies[{kEqual, arrayId(p.f.cat, t), arrayId(p.f.cat, s)}], o, p.pair);
    }
}

// Colour images as palette entries of a gray image, against the pair's pal.
void paletteKinds(PairPass& p, const PairArrays& r) {
  static const capfmt::FileKind* palKind = capfmt::findFileKind("pal");
  const Bytes pal = palKind ? usableFile(p.f.cap, static_cast<size_t>(p.pair), *palKind) : nullptr;
  std::map<std::pair<size_t, size_t>, PaletteFit> seen;  // by the first colour image with the same bytes
  for (size_t c : r.colours)
    for (size_t g : r.displays) {
      const Key key{kPalette, arrayId(p.f.cat, c), arrayId(p.f.cat, g)};
      if (abandoned(p.f, key)) continue;
      size_t same = c;
      for (size_t e : r.colours)
        if (e < c && *p.d.colour[e] == *p.d.colour[c]) {
          same = e;
          break;
        }
      auto it = seen.find({same, g});
      if (it == seen.end())
        it = seen.emplace(std::pair{same, g}, testPalette(p.d.colour[c]->data(), p.d.colour[c]->size(), *p.d.arrays[g],
                                                           pal ? *pal : std::vector<uint8_t>())).first;
      const PaletteFit& pf = it->second;
      record(p.f.tallies[key], pf.out, p.pair, PaletteSeen{pf.consistency, pf.matching, pf.entries, pf.order});
    }
}

HistogramSeen histogramSeen(const HistogramFit& h) { return {h.shift, h.originMin, h.moved}; }

// Tables as histograms of this pair's arrays, else of the previous pair's
// (inside one phase).
void histogramKinds(PairPass& p, const PairArrays& r, const std::vector<size_t>& sources) {
  std::map<std::pair<size_t, size_t>, HistogramFit> seen;
  const bool prevSamePhase = p.prev && p.f.phase[static_cast<size_t>(p.prev->index)] == p.f.phase[static_cast<size_t>(p.pair)];
  for (size_t t : r.tables)
    for (size_t s : sources) {
      const Key lag0{kHistogram, arrayId(p.f.cat, t), arrayId(p.f.cat, s)};
      const Key lag1{kHistogramLag1, arrayId(p.f.cat, t), arrayId(p.f.cat, s)};
      if (abandoned(p.f, lag0) && abandoned(p.f, lag1)) continue;
      auto it = seen.find({p.d.uid[t], p.d.uid[s]});
      if (it == seen.end()) it = seen.emplace(std::pair{p.d.uid[t], p.d.uid[s]}, testHistogram(*p.d.arrays[t], *p.d.arrays[s])).first;
      const HistogramFit h = it->second;
      record(p.f.tallies[lag0], h.out, p.pair, histogramSeen(h));
      if (h.out.holds || !prevSamePhase || !p.prev->arrays[s]) continue;
      const HistogramFit h1 = testHistogram(*p.d.arrays[t], *p.prev->arrays[s]);
      record(p.f.tallies[lag1], h1.out, p.pair, histogramSeen(h1));
    }
}

// Scalar fields that move: equal to one another, or a statistic of an array.
void scalarKinds(PairPass& p, const std::vector<size_t>& sources) {
  const auto& fields = p.d.fields;
  for (size_t a = 0; a < fields.size(); ++a) {
    if (!p.f.changing[a] || !fields[a]) continue;
    for (size_t b = a + 1; b < fields.size(); ++b) {
      if (!p.f.changing[b] || !fields[b]) continue;
      record(p.f.tallies[{kFieldEqual, fieldId(b), fieldId(a)}], {true, *fields[a] == *fields[b], false}, p.pair);
    }
    for (size_t s : sources) {
      if (isConstant(*p.d.arrays[s])) continue;
      uint64_t mask = 0;
      matchStatistic(statsOf(p.d, s, *fields[a]), *fields[a], mask);
      Tally& t = p.f.tallies[{kStatistic, fieldId(a), arrayId(p.f.cat, s)}];
      ++t.tested;
      t.statistics.push_back({mask, *fields[a], p.pair});
    }
  }
}

}  // namespace

void pairKinds(Finder& f, PairData& d, PairData* prev) {
  const capfmt::Geometry& g = f.cap.geo;
  PairPass p{f, d, prev, d.index,
             static_cast<size_t>(std::max(0, g.sensW)) * static_cast<size_t>(std::max(0, g.sensH)), {}, {}, {}, {}};
  const PairArrays r = byRole(f.cat, d);
  markStill(p);
  arrayKinds(p, r);
  colourKinds(p, r);
  paletteKinds(p, r);
  std::vector<size_t> sources = r.sensors;
  sources.insert(sources.end(), r.displays.begin(), r.displays.end());
  histogramKinds(p, r, sources);
  scalarKinds(p, sources);
}

}  // namespace irreport::rel
