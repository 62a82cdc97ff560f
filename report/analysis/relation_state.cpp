// The pairs as the relation finder decodes them, and its tallies.
#include "analysis/relation_state.h"

#include <algorithm>

namespace irreport::rel {

// ---- The pairs -----------------------------------------------------------------

Bytes usableFile(const Capture& cap, size_t pairIndex, const capfmt::FileKind& kind) {
  const int pair = static_cast<int>(pairIndex);
  const DumpFile* file = findFile(cap.pairs[pairIndex], kind.ext);
  if (!file || findIssue(cap, pair, kind.ext)) return nullptr;
  // Without the report's cb= size the callback image counts at the display size.
  const auto expected = pairFileBytes(cap, pair, kind);
  const uint64_t want = expected                                 ? *expected
                        : kind.size == capfmt::Size::Callback3 ? displayColourBytes(cap.geo)
                                                                 : 0;
  if (want == 0 || file->size != want) return nullptr;
  Bytes bytes = fileBytes(*file);
  return bytes->size() == want ? bytes : nullptr;
}

namespace {

// The field's value in a record file's bytes, or none when they end before it.
std::optional<int64_t> fieldIn(const std::vector<uint8_t>& b, const FieldItem& f) {
  const size_t w = capfmt::elemBytes(f.field->type);
  if (b.size() < f.field->offset + w) return std::nullopt;
  Values v;
  if (!decodeValues(b.data() + f.field->offset, w, f.field->type, v)) return std::nullopt;
  return v.v[0];
}

}  // namespace

std::vector<std::optional<int64_t>> pairFieldValues(const Capture& cap, const Catalogue& cat, size_t pairIndex) {
  std::vector<std::optional<int64_t>> out(cat.fields.size());
  const capfmt::FileKind* readKind = nullptr;
  Bytes read;  // the last record file read: a record's fields are listed together
  for (size_t k = 0; k < cat.fields.size(); ++k) {
    const FieldItem& f = cat.fields[k];
    const DumpFile* file = findFile(cap.pairs[pairIndex], f.kind->ext);
    if (!file || findIssue(cap, static_cast<int>(pairIndex), f.kind->ext)) continue;
    if (file->size < f.field->offset + capfmt::elemBytes(f.field->type)) continue;
    if (readKind != f.kind) {
      read = fileBytes(*file);
      readKind = f.kind;
    }
    out[k] = fieldIn(*read, f);
  }
  return out;
}

namespace {

// Decodes array `a` of pair `index` into `d`; a file with the bytes of the
// pair before keeps that pair's values.
void loadArray(PairData& d, const Capture& cap, const Catalogue& cat, size_t index, size_t a, const PairData* before) {
  const Bytes bytes = usableFile(cap, index, *cat.arrays[a].kind);
  if (!bytes) return;
  if (cat.arrays[a].role == Role::Colour) {
    d.colour[a] = bytes;
    return;
  }
  // Comparing with the previous pair's file costs nothing when it is held;
  // read again it would cost more than decoding.
  if (cap.held && before && before->arrays[a] && index > 0) {
    const Bytes old = usableFile(cap, index - 1, *cat.arrays[a].kind);
    if (old && *old == *bytes) {
      d.arrays[a] = before->arrays[a];
      return;
    }
  }
  Values v;
  if (decodeValues(bytes->data(), bytes->size(), cat.arrays[a].kind->elem, v)) d.arrays[a] = std::move(v);
}

// Buffers that hold the same values (copies kept at several pointers) are
// tested once and their outcomes shared: uid[a] is the first such array.
void markCopies(PairData& d) {
  d.uid.resize(d.arrays.size());
  for (size_t a = 0; a < d.arrays.size(); ++a) {
    d.uid[a] = a;
    for (size_t b = 0; b < a && d.arrays[a]; ++b)
      if (d.uid[b] == b && d.arrays[b] && d.arrays[b]->bits == d.arrays[a]->bits && sameValues(*d.arrays[b], *d.arrays[a])) {
        d.uid[a] = b;
        break;
      }
  }
}

}  // namespace

PairData loadPair(const Finder& f, size_t index, bool sensorOnly, const PairData* before) {
  const Capture& cap = f.cap;
  const Catalogue& cat = f.cat;
  PairData d;
  d.index = static_cast<int>(index);
  d.loaded = true;
  d.arrays.resize(cat.arrays.size());
  d.colour.assign(cat.arrays.size(), nullptr);
  d.distinct.resize(cat.arrays.size());
  d.stats.resize(cat.arrays.size());
  for (size_t a = 0; a < cat.arrays.size(); ++a)
    if (!sensorOnly || cat.arrays[a].role == Role::Sensor) loadArray(d, cap, cat, index, a, before);
  d.fields = f.fields[index];
  markCopies(d);
  return d;
}

const DistinctCounts& distinctOf(PairData& d, size_t a) {
  if (!d.distinct[a]) d.distinct[a] = distinctPerShift(*d.arrays[a]);
  return *d.distinct[a];
}

const Stats& statsOf(PairData& d, size_t a, int64_t fieldValue) {
  const Values& v = *d.arrays[a];
  const bool inside = fieldValue >= v.min && fieldValue <= v.max;
  if (!d.stats[a] || (inside && !d.stats[a]->percentiles)) d.stats[a] = computeStats(v, inside);
  return *d.stats[a];
}

const PairData& pairAt(PairSlots& s, size_t i) {
  if (!s.f.kept.empty()) return s.f.kept[i];
  PairData& d = s.slot[i % 2];
  if (!d.loaded || d.index != static_cast<int>(i)) d = loadPair(s.f, i, true);
  return d;
}

// ---- Tallies -----------------------------------------------------------------

void record(Tally& t, const Outcome& o, int pair, Observation seen) {
  if (!o.testable) return;
  ++t.tested;
  if (!o.holds) {
    t.failingPairs.push_back(pair);
    return;
  }
  ++t.holding;
  if (o.trivial) ++t.constantHolding;
  if (t.firstPair < 0) t.firstPair = pair;
  t.holdingPairs.push_back(pair);
  t.seen.push_back(std::move(seen));
}

bool meets(int tested, int holding, Share s) {
  return tested >= kMinTestable && reaches(holding, tested, s);
}

const Tally* findTally(const Finder& f, int kind, int target, int source) {
  const auto it = f.tallies.find({kind, target, source});
  return it == f.tallies.end() ? nullptr : &it->second;
}

bool abandoned(const Finder& f, const Key& key) {
  const auto it = f.tallies.find(key);
  if (it == f.tallies.end()) return false;
  const int64_t failed = it->second.tested - it->second.holding;
  return failed * kPartShare.den > static_cast<int64_t>(f.cap.pairs.size()) * (kPartShare.den - kPartShare.num);
}

void note(Finder& f, const Key& key, const Outcome& o, int pair, Observation seen) {
  record(f.tallies[key], o, pair, seen);
  f.last[key] = {pair, o, std::move(seen)};
}

namespace {

// An outcome that read a file of its own pair (the dumped lut) is not
// replayed: that file may have moved.
bool replayable(const Finder::Last& l, int pair) {
  if (l.pair != pair - 1) return false;
  const auto* lut = std::get_if<LutSeen>(&l.seen);
  return !lut || !lut->dumped;
}

}  // namespace

bool replay(Finder& f, const std::vector<Key>& keys, int pair) {
  for (const Key& k : keys) {
    const auto it = f.last.find(k);
    if (it == f.last.end() || !replayable(it->second, pair)) return false;
  }
  for (const Key& k : keys) {
    const Finder::Last l = f.last[k];
    note(f, k, l.o, pair, l.seen);
  }
  return true;
}

}  // namespace irreport::rel
