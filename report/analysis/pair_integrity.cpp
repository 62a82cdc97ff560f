// Pair integrity from the files alone. The exact per-pair relations that
// hold in more than half of their testable pairs, and in half of them in
// every FFC phase, link
// the files of a pair: a relation that holds there puts its two files in
// one frame. Files linked to `raw` that way are raw's frame; a file outside
// them whose relation to one of them fails comes from another frame. The
// central pipeline adds one link of its own: a colour image read back
// through the palette and then a look-up of raw (rgb = pal[T[raw]]) ties the
// colour image to raw when the gray image between them is the odd one.
#include <algorithm>
#include <tuple>
#include <array>
#include <map>
#include <numeric>
#include <set>

#include "analysis/relation_state.h"

namespace irreport::rel {

namespace {

constexpr int kKinds = static_cast<int>(capfmt::kFileKindCount);
// A relation links files when it holds in more than half of its testable
// pairs (not in one pair of every two, as a sum restarted at each switch).
constexpr bool linksFiles(int holding, int tested) {
  return tested >= kMinTestable && int64_t{holding} * 2 > int64_t{tested};
}
constexpr size_t kEvidenceLinks = 4;  // failing relations named per group

// A relation that links two files in a pair.
struct Link {
  Key key;
  int a = -1, b = -1;  // file kinds
  const Tally* t = nullptr;
  std::string name;    // "lut gray raw"
};

const char* linkKindName(int kind) {
  switch (kind) {
    case kLut: return "lut";
    case kPalette: return "palette";
    case kHistogram: return "histogram";
    default: return "equal";
  }
}

bool listed(const std::vector<int>& sorted, int pair) { return std::binary_search(sorted.begin(), sorted.end(), pair); }

// Holds in at least half of its tested pairs in every phase with two tested
// pairs or more: a relation bound to the FFC state fails in whole phases,
// a pair that mixes frames in single pairs.
bool everyPhase(const Finder& f, const Tally& t) {
  std::map<int, std::pair<int, int>> perPhase;  // phase -> holding, failing
  for (int p : t.holdingPairs) ++perPhase[f.phase[static_cast<size_t>(p)]].first;
  for (int p : t.failingPairs) ++perPhase[f.phase[static_cast<size_t>(p)]].second;
  return std::all_of(perPhase.begin(), perPhase.end(), [](const auto& x) {
    const auto [holding, failing] = x.second;
    return holding + failing < 2 || reaches(holding, holding + failing, kPartShare);
  });
}

std::vector<Link> linksOf(const Finder& f) {
  std::vector<Link> out;
  for (const auto& [key, t] : f.tallies) {
    const auto [kind, target, source] = key;
    if (kind != kEqual && kind != kLut && kind != kPalette && kind != kHistogram && kind != kFieldEqual) continue;
    const int a = fileKindOf(f.cat, target), b = fileKindOf(f.cat, source);
    if (a < 0 || b < 0 || a == b || t.constantHolding >= t.holding) continue;
    if (!linksFiles(t.holding, t.tested) || !everyPhase(f, t)) continue;
    out.push_back({key, a, b, &t,
                   std::string(linkKindName(kind)) + " " + itemName(f.cat, target) + " " + itemName(f.cat, source)});
  }
  return out;
}

// ---- The colour image read back through the palette, against raw -------------

struct Composed {
  const Link* palette = nullptr;  // colour c = P[g]
  const Link* lut = nullptr;      // g = T[s], s a sensor array
  std::string order;
};

std::vector<Composed> composedLinks(const Finder& f, const std::vector<Link>& links) {
  std::vector<Composed> out;
  for (const Link& p : links) {
    if (std::get<0>(p.key) != kPalette || p.t->seen.empty()) continue;
    const auto* seen = std::get_if<PaletteSeen>(&p.t->seen.front());
    if (!seen || seen->order.size() != 3) continue;
    for (const Link& l : links) {
      if (std::get<0>(l.key) != kLut || std::get<1>(l.key) != std::get<2>(p.key)) continue;
      const size_t s = arrayIndexOf(f.cat, std::get<2>(l.key));
      if (s < f.cat.arrays.size() && f.cat.arrays[s].role == Role::Sensor) out.push_back({&p, &l, seen->order});
    }
  }
  return out;
}

// The gray levels of a colour image under `pal` in the byte order (the
// smallest entry for a colour several entries share; 256 for a colour in
// none), as a display array.
std::optional<Values> readBack(const std::vector<uint8_t>& colour, const std::vector<uint8_t>& pal, const std::string& order) {
  if (pal.size() != 1024 || colour.size() % 3 != 0 || colour.empty()) return std::nullopt;
  std::map<uint32_t, int64_t> level;
  for (int g = 255; g >= 0; --g) {
    uint32_t c = 0;
    for (size_t k = 0; k < 3; ++k) {
      const size_t byte = order[k] == 'B' ? 0 : order[k] == 'G' ? 1 : 2;
      c |= uint32_t{pal[4 * static_cast<size_t>(g) + byte]} << (8 * k);
    }
    level[c] = g;
  }
  Values v;
  v.bits = 16;
  v.v.resize(colour.size() / 3);
  for (size_t i = 0; i < v.v.size(); ++i) {
    const uint32_t c = uint32_t{colour[3 * i]} | uint32_t{colour[3 * i + 1]} << 8 | uint32_t{colour[3 * i + 2]} << 16;
    const auto it = level.find(c);
    v.v[i] = it == level.end() ? 256 : it->second;
  }
  const auto [lo, hi] = std::minmax_element(v.v.begin(), v.v.end());
  v.min = *lo;
  v.max = *hi;
  return v;
}

// The sensor array of pair `p`: the kept one, else decoded from its file.
std::optional<Values> sensorOf(const Finder& f, size_t p, size_t a) {
  if (!f.kept.empty()) return f.kept[p].arrays[a];
  const Bytes bytes = usableFile(f.cap, p, *f.cat.arrays[a].kind);
  Values v;
  if (!bytes || !decodeValues(bytes->data(), bytes->size(), f.cat.arrays[a].kind->elem, v)) return std::nullopt;
  return v;
}

// Whether the colour image of pair `p` read back through the palette is a
// look-up of the sensor array; none when it cannot be tested.
std::optional<bool> composedHolds(Finder& f, const Composed& c, size_t p) {
  const capfmt::FileKind& colourKind = capfmt::kFileKinds[static_cast<size_t>(c.palette->a)];
  const Bytes colour = usableFile(f.cap, p, colourKind);
  const Bytes pal = usableFile(f.cap, p, capfmt::kFileKinds[capfmt::kPal]);
  const size_t s = arrayIndexOf(f.cat, std::get<2>(c.lut->key));
  if (!colour || !pal) return std::nullopt;
  const std::optional<Values> gray = readBack(*colour, *pal, c.order);
  const std::optional<Values> sensor = sensorOf(f, p, s);
  if (!gray || !sensor || gray->v.size() != f.map.size()) return std::nullopt;
  const Pairing q{&*gray, &*sensor, &f.map};
  if (!validPairing(q)) return std::nullopt;
  const LutFit fit = testLut(q, distinctPerShift(*sensor), sensor->v.size(), f.scratch);
  if (!fit.out.testable) return std::nullopt;
  return fit.out.holds;
}

// ---- One pair --------------------------------------------------------------------

struct PairLinks {
  std::vector<const Link*> holding, failing;
  std::vector<const Composed*> composedHolding;
};

// The groups of files that relations holding in the pair join (only the
// equalities when `equalOnly`): per file kind, its group's root.
std::array<int, kKinds> groups(const PairLinks& pl, bool equalOnly) {
  std::array<int, kKinds> root{};
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](int x) {
    while (root[static_cast<size_t>(x)] != x) x = root[static_cast<size_t>(x)];
    return x;
  };
  auto join = [&](int a, int b) { root[static_cast<size_t>(find(a))] = find(b); };
  for (const Link* l : pl.holding) {
    const int kind = std::get<0>(l->key);
    if (!equalOnly || kind == kEqual || kind == kFieldEqual) join(l->a, l->b);
  }
  if (!equalOnly)
    for (const Composed* c : pl.composedHolding) join(c->palette->a, c->lut->b);
  for (int k = 0; k < kKinds; ++k) root[static_cast<size_t>(k)] = find(k);
  return root;
}

std::string counted(const Link& l) {
  return l.name + " fails here (holds in " + std::to_string(l.t->holding) + " of " + std::to_string(l.t->tested) +
         " pairs)";
}

// The files of the pair told apart from raw, with the evidence: a group of
// files linked to one another and not to raw is another frame when its
// relations fail against two files of raw's frame that are not copies of
// each other (a failure against raw alone could be raw's as well, or a
// fault of one file).
std::optional<PairMix> judgePair(const Finder& f, int pair, const PairLinks& pl, std::vector<int>& kinds) {
  const std::array<int, kKinds> root = groups(pl, false), same = groups(pl, true);
  const int raw = root[capfmt::kRaw];
  std::map<int, std::vector<const Link*>> against;  // group -> its failing links to raw's frame
  std::map<int, std::set<int>> partners;            // group -> the files of raw's frame, copies as one
  for (const Link* l : pl.failing) {
    const int ga = root[static_cast<size_t>(l->a)], gb = root[static_cast<size_t>(l->b)];
    if ((ga == raw) == (gb == raw)) continue;
    const int group = ga == raw ? gb : ga, partner = ga == raw ? l->a : l->b;
    against[group].push_back(l);
    partners[group].insert(same[static_cast<size_t>(partner)]);
  }
  PairMix mix;
  mix.pair = pair;
  for (const auto& [group, links] : against) {
    if (partners[group].size() < 2) continue;
    std::string files, why;
    for (int k = 0; k < kKinds; ++k) {
      if (root[static_cast<size_t>(k)] != group) continue;
      const bool linked = std::any_of(pl.failing.begin(), pl.failing.end(), [&](const Link* l) { return l->a == k || l->b == k; });
      if (!linked && std::none_of(pl.holding.begin(), pl.holding.end(), [&](const Link* l) { return l->a == k || l->b == k; }))
        continue;
      kinds.push_back(k);
      mix.mixed.push_back(capfmt::kFileKinds[static_cast<size_t>(k)].ext);
      files += (files.empty() ? "" : ", ") + mix.mixed.back();
    }
    for (size_t k = 0; k < links.size() && k < kEvidenceLinks; ++k) why += (k ? ", " : "") + counted(*links[k]);
    if (links.size() > kEvidenceLinks) why += " and " + std::to_string(links.size() - kEvidenceLinks) + " more";
    mix.evidence += (mix.evidence.empty() ? "" : "; ") + files + ": " + why;
  }
  if (mix.mixed.empty()) return std::nullopt;
  std::sort(kinds.begin(), kinds.end());
  mix.mixed.clear();
  for (int k : kinds) mix.mixed.push_back(capfmt::kFileKinds[static_cast<size_t>(k)].ext);
  for (const Composed* c : pl.composedHolding)
    if (std::binary_search(kinds.begin(), kinds.end(), c->palette->b))
      mix.evidence += "; " + std::string(capfmt::kFileKinds[static_cast<size_t>(c->palette->a)].ext) +
                      " read back through pal is a look-up of " + itemName(f.cat, std::get<2>(c->lut->key)) +
                      ", as in the other pairs";
  return mix;
}

}  // namespace

int fileKindOf(const Catalogue& c, int id) {
  if (id >= kFieldBase) return c.fields[static_cast<size_t>(id - kFieldBase)].order / 64;
  return id >= 0 && id < kKinds ? id : -1;
}

Integrity findMixedPairs(Finder& f) {
  Integrity in;
  in.mixedKinds.resize(f.cap.pairs.size());
  const std::vector<Link> links = linksOf(f);
  const std::vector<Composed> composed = composedLinks(f, links);
  for (size_t p = 0; p < f.cap.pairs.size(); ++p) {
    const int pair = static_cast<int>(p);
    PairLinks pl;
    for (const Link& l : links) {
      if (listed(l.t->holdingPairs, pair)) pl.holding.push_back(&l);
      if (listed(l.t->failingPairs, pair)) pl.failing.push_back(&l);
    }
    if (pl.failing.empty()) continue;
    for (const Composed& c : composed) {
      const bool bothHold = listed(c.palette->t->holdingPairs, pair) && listed(c.lut->t->holdingPairs, pair);
      if (!bothHold && composedHolds(f, c, p).value_or(false)) pl.composedHolding.push_back(&c);
    }
    if (auto mix = judgePair(f, pair, pl, in.mixedKinds[p])) in.pairs.push_back(std::move(*mix));
  }
  return in;
}

namespace {

// Whether pair `pair` (and the one before it, for a step) mixes frames for
// file kind a or b.
bool mixes(const Integrity& in, int pair, int a, int b, bool step) {
  for (int p = step ? pair - 1 : pair; p <= pair; ++p) {
    if (p < 0 || static_cast<size_t>(p) >= in.mixedKinds.size()) continue;
    const std::vector<int>& m = in.mixedKinds[static_cast<size_t>(p)];
    if (std::find(m.begin(), m.end(), a) != m.end() || std::find(m.begin(), m.end(), b) != m.end()) return true;
  }
  return false;
}

}  // namespace

bool mixesFor(const Integrity& in, const Catalogue& c, int pair, int kind, int target, int source) {
  return mixes(in, pair, fileKindOf(c, target), fileKindOf(c, source), isTemporal(kind));
}

void judgeOverWholePairs(Finder& f, const Integrity& in) {
  if (in.pairs.empty()) return;
  for (auto& [key, t] : f.tallies) {
    // Plain copies: a lambda may not capture structured bindings on every compiler.
    const int kind = std::get<0>(key), target = std::get<1>(key), source = std::get<2>(key);
    auto mixed = [&](int pair) { return mixesFor(in, f.cat, pair, kind, target, source); };
    Tally whole = t;
    whole.holdingPairs.clear();
    whole.seen.clear();
    whole.statistics.clear();
    whole.firstPair = -1;
    for (size_t k = 0; k < t.holdingPairs.size(); ++k) {
      if (mixed(t.holdingPairs[k])) continue;
      whole.holdingPairs.push_back(t.holdingPairs[k]);
      whole.seen.push_back(t.seen[k]);
    }
    const int dropped = t.holding - static_cast<int>(whole.holdingPairs.size());
    whole.holding -= dropped;
    whole.tested -= dropped + static_cast<int>(std::count_if(t.failingPairs.begin(), t.failingPairs.end(), mixed));
    whole.constantHolding = std::min(whole.constantHolding, whole.holding);
    if (!whole.holdingPairs.empty()) whole.firstPair = whole.holdingPairs.front();
    for (const StatisticSeen& s : t.statistics) {
      const bool aside = mixed(s.pair);
      (aside ? whole.setAside : whole.statistics).push_back(s);
      if (aside) --whole.tested;
    }
    t = std::move(whole);
  }
}

}  // namespace irreport::rel
