// The relation finder: one pass over the pairs for the per-pair kinds, one
// over the transitions inside each FFC phase for the temporal kinds, a
// second one for the recursive filters' residuals, then the decisions
// (90% of the testable pairs, at least three, simplest form first), the
// folding of equal arrays and fields into one name, and the evidence.
#include "relation_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "format/capture_format.h"
#include "field_classes.h"
#include "relation_kinds.h"

namespace irreport {

namespace {

using namespace rel;

// Test kinds, in the order of precedence for one target and source.
enum Kind : int {
  // The order matters. The decisions try kEqual, kOffset and kAffine in this order, and every kind
  // from kDiffFixed on is treated as temporal (kind >= kDiffFixed) in the decisions and in
  // addEvidence.
  kEqual,
  kOffset,
  kAffine,
  kLut,
  kPalette,
  kHistogram,
  kHistogramLag1,
  kFieldEqual,
  kStatistic,
  // This is the first temporal kind. A new kind placed after it is decided and plotted as a
  // temporal one.
  kDiffFixed,
  kRecursive,
  kCaptured,
  kCounter,
};

// Sensor and Display arrays are decoded into Values. Colour images stay raw bytes and are compared
// bytewise. Table arrays are flat 32-bit unsigned files, tested as histograms of the other arrays.
enum class Role { Sensor, Display, Colour, Table };

// One array of the catalogue: a file kind the finder decodes.
struct ArrayItem {
  const capfmt::FileKind* kind;
  int order;  // index in capfmt::kFileKinds
  Role role;
};

// One scalar field of a word record.
struct FieldItem {
  const capfmt::FileKind* kind;
  const capfmt::Field* field;
  int order;  // kind index * 64 + field index: file order, then field order
  std::string name;
};

// Ids used in the tally keys work as follows. An array's id is its index in capfmt::kFileKinds,
// and a field's id is kFieldBase plus its catalogue index. The two negative ids are the x axis of
// a counter. itemName turns each id back into a name.
constexpr int kFieldBase = 1000;  // item ids: arrays by their index, fields from here
constexpr int kFramesId = -1;
constexpr int kPairId = -2;

struct Catalogue {
  std::vector<ArrayItem> arrays;
  std::vector<FieldItem> fields;
};

// The file kinds are walked in their table order. Sensor, display and three-channel shapes become
// arrays, and flat files become tables only with U32 elements. A record contributes each integer
// field holding a single element, named "ext.field"; float fields and fields with several elements
// are skipped.
Catalogue makeCatalogue() {
  Catalogue c;
  for (size_t i = 0; i < capfmt::kFileKindCount; ++i) {
    const capfmt::FileKind& k = capfmt::kFileKinds[i];
    const int order = static_cast<int>(i);
    switch (k.shape) {
      case capfmt::Shape::Sensor: c.arrays.push_back({&k, order, Role::Sensor}); break;
      case capfmt::Shape::Display: c.arrays.push_back({&k, order, Role::Display}); break;
      case capfmt::Shape::Display3:
      case capfmt::Shape::Callback3: c.arrays.push_back({&k, order, Role::Colour}); break;
      case capfmt::Shape::Flat:
        if (k.elem == capfmt::Elem::U32) c.arrays.push_back({&k, order, Role::Table});
        break;
      case capfmt::Shape::Record:
        for (size_t f = 0; f < k.fieldCount; ++f) {
          const capfmt::Field& fd = k.fields[f];
          if (fd.count != 1 || fd.type == capfmt::Elem::F32 || fd.type == capfmt::Elem::F64) continue;
          c.fields.push_back({&k, &fd, order * 64 + static_cast<int>(f), std::string(k.ext) + "." + fd.name});
        }
        break;
    }
  }
  return c;
}

// ---- Reading one pair --------------------------------------------------------

capfmt::Geometry formatGeometry(const Capture& cap) {
  return capfmt::Geometry{cap.geo.dispW, cap.geo.dispH, cap.geo.sensW, cap.geo.sensH};
}

// The file's bytes when it is there, was not flagged, and has its full size.
const std::vector<uint8_t>* usableFile(const Capture& cap, size_t pairIndex, const capfmt::FileKind& kind) {
  // The callback size defaults to the display size and is taken from the pair's log entry only
  // when that gives a positive width. A file whose size differs from capfmt::fileBytes is
  // rejected, so decoders never see a short or padded buffer.
  const PairFiles& p = cap.pairs[pairIndex];
  const auto it = p.files.find(kind.ext);
  if (it == p.files.end()) return nullptr;
  if (findIssue(cap, static_cast<int>(pairIndex), kind.ext)) return nullptr;
  capfmt::SizeInputs in;
  in.geo = formatGeometry(cap);
  in.cbW = cap.geo.dispW;
  in.cbH = cap.geo.dispH;
  if (const LogPair* lp = findLogPair(cap, static_cast<int>(pairIndex)); lp && lp->cbW > 0) {
    in.cbW = lp->cbW;
    in.cbH = lp->cbH;
  }
  const uint64_t expected = capfmt::fileBytes(kind, in);
  // An expected size of zero means the size cannot be worked out for this kind, and the file is
  // treated as unusable.
  if (expected == 0 || it->second.bytes.size() != expected) return nullptr;
  return &it->second.bytes;
}

// A field is read straight from the record bytes at its offset. The file only has to reach offset
// + element width, not its full size. A missing or flagged file gives nullopt.
std::optional<int64_t> fieldValue(const Capture& cap, size_t pairIndex, const FieldItem& f) {
  const PairFiles& p = cap.pairs[pairIndex];
  const auto it = p.files.find(f.kind->ext);
  if (it == p.files.end() || findIssue(cap, static_cast<int>(pairIndex), f.kind->ext)) return std::nullopt;
  const auto& b = it->second.bytes;
  const size_t w = capfmt::elemBytes(f.field->type);
  if (b.size() < f.field->offset + w) return std::nullopt;
  Values v;
  if (!decodeValues(b.data() + f.field->offset, w, f.field->type, v)) return std::nullopt;
  return v.v[0];
}

// One pair's decoded contents. The vectors indexed by catalogue array are all sized to the
// catalogue. distinct and stats are caches filled lazily by distinctOf and statsOf.
struct PairData {
  int index = -1;
  bool loaded = false;
  std::vector<std::optional<Values>> arrays;           // per catalogue array (not colour)
  std::vector<const std::vector<uint8_t>*> colour;     // per catalogue array (colour only)
  std::vector<std::optional<int64_t>> fields;          // per catalogue field
  std::vector<std::optional<DistinctCounts>> distinct;
  std::vector<std::optional<Stats>> stats;
  std::vector<size_t> uid;  // the first array with the same values (itself when none)
};

// sensorOnly skips every non-sensor array, which is all the temporal passes need. Fields are read
// in every case. before, when given, is the previous pair's data: an array whose bytes did not
// change is copied from it rather than decoded again.
PairData loadPair(const Capture& cap, const Catalogue& cat, size_t index, bool sensorOnly = false,
                  const PairData* before = nullptr) {
  PairData d;
  d.index = static_cast<int>(index);
  d.loaded = true;
  d.arrays.resize(cat.arrays.size());
  d.colour.assign(cat.arrays.size(), nullptr);
  d.distinct.resize(cat.arrays.size());
  d.stats.resize(cat.arrays.size());
  for (size_t a = 0; a < cat.arrays.size(); ++a) {
    if (sensorOnly && cat.arrays[a].role != Role::Sensor) continue;
    const std::vector<uint8_t>* bytes = usableFile(cap, index, *cat.arrays[a].kind);
    if (!bytes) continue;
    if (cat.arrays[a].role == Role::Colour) {
      d.colour[a] = bytes;
      continue;
    }
    // A file with the bytes of the pair before: its values are those.
    if (before && before->arrays[a] && index > 0) {
      const std::vector<uint8_t>* old = usableFile(cap, index - 1, *cat.arrays[a].kind);
      if (old && *old == *bytes) {
        d.arrays[a] = before->arrays[a];
        continue;
      }
    }
    Values v;
    if (decodeValues(bytes->data(), bytes->size(), cat.arrays[a].kind->elem, v)) d.arrays[a] = std::move(v);
  }
  for (const FieldItem& f : cat.fields) d.fields.push_back(fieldValue(cap, index, f));
  // Buffers that hold the same values (copies kept at several pointers) are
  // tested once and their outcomes shared.
  d.uid.resize(cat.arrays.size());
  // Only representatives (uid[b] == b) are candidates, so every copy points at the lowest index
  // with its values. For example, if arrays 0, 2 and 5 hold the same values, uid[2] and uid[5] are
  // both 0. Equal bit widths are checked before the values.
  for (size_t a = 0; a < cat.arrays.size(); ++a) {
    d.uid[a] = a;
    for (size_t b = 0; b < a && d.arrays[a]; ++b)
      if (d.uid[b] == b && d.arrays[b] && d.arrays[b]->bits == d.arrays[a]->bits && sameValues(*d.arrays[b], *d.arrays[a])) {
        d.uid[a] = b;
        break;
      }
  }
  return d;
}

// The cache is filled on first use. The caller must make sure arrays[a] holds a value.
const DistinctCounts& distinctOf(PairData& d, size_t a) {
  if (!d.distinct[a]) d.distinct[a] = distinctPerShift(*d.arrays[a]);
  return *d.distinct[a];
}

// The array's statistics; the percentiles only once a field value falls
// inside the array's range.
const Stats& statsOf(PairData& d, size_t a, int64_t fieldValue) {
  // The statistics are recomputed when a later field value falls inside [min, max] and the cached
  // entry lacks percentiles. Otherwise the first computation is kept.
  const Values& v = *d.arrays[a];
  const bool inside = fieldValue >= v.min && fieldValue <= v.max;
  if (!d.stats[a] || (inside && !d.stats[a]->percentiles)) d.stats[a] = computeStats(v, inside);
  return *d.stats[a];
}

// ---- Tallies -------------------------------------------------------------------

struct Tally {
  // tested counts testable pairs and holding counts those where the relation held. constantHolding
  // counts holding pairs whose outcome was trivial. holdingPairs, nums and texts run in parallel,
  // with one entry per holding pair. The scalar-statistic kind instead fills statMasks and
  // statPairs for each tested pair.
  int tested = 0, holding = 0, constantHolding = 0, firstPair = -1;
  std::vector<int> holdingPairs;
  std::vector<std::array<double, 4>> nums;  // per holding pair
  std::vector<std::string> texts;           // per holding pair
  std::vector<std::pair<uint64_t, int64_t>> statMasks;  // scalar-statistic: per tested pair
  std::vector<int> statPairs;
};

using Key = std::tuple<int, int, int>;  // kind, target id, source id

struct Finder {
  const Capture& cap;
  Catalogue cat;
  // Position i is a display element and the value is the index of the sensor element it is
  // compared with. Its size must equal a display array's length for mapped comparisons.
  std::vector<uint32_t> map;  // display -> sensor
  std::map<Key, Tally> tallies;
  std::vector<int> phase;         // per pair
  std::vector<bool> changing;     // per field: takes two values over the run
  LutScratch scratch;
  // When this is non-empty, it holds every pair, indexed by pair, and pairAt and addEvidence read
  // from it instead of decoding again.
  std::vector<PairData> kept;  // every pair decoded once, when that fits in memory
  // The last outcome of each array-pair test, replayed for a pair whose two
  // arrays hold the same values as in the pair before.
  struct Last {
    int pair = -1;
    Outcome o;
    std::array<double, 4> nums{};
    std::string text;
  };
  // One entry per test key, overwritten by each note. replay uses it only when it comes from the
  // immediately previous pair.
  std::map<Key, Last> last;
  explicit Finder(const Capture& c) : cap(c), cat(makeCatalogue()) {}
};

// An untestable outcome changes nothing. A testable one counts as tested, and only a holding one
// adds an entry to holdingPairs, nums and texts.
void record(Tally& t, const Outcome& o, int pair, std::array<double, 4> nums = {}, std::string text = {}) {
  if (!o.testable) return;
  ++t.tested;
  if (!o.holds) return;
  ++t.holding;
  if (o.trivial) ++t.constantHolding;
  if (t.firstPair < 0) t.firstPair = pair;
  t.holdingPairs.push_back(pair);
  t.nums.push_back(nums);
  t.texts.push_back(std::move(text));
}

// At least kMinTestable tested pairs, and holding in at least 90% of them: 9 of 10 passes (90 >=
// 90), 17 of 19 does not (170 < 171).
bool meets(const Tally& t) { return t.tested >= kMinTestable && t.holding * 10 >= t.tested * 9; }

const Tally* findTally(const Finder& f, int kind, int target, int source) {
  const auto it = f.tallies.find({kind, target, source});
  return it == f.tallies.end() ? nullptr : &it->second;
}

// The target of a symmetric relation: the narrower element type, else the
// later file.
std::pair<size_t, size_t> orient(const Catalogue& cat, size_t a, size_t b) {
  const size_t wa = capfmt::elemBytes(cat.arrays[a].kind->elem), wb = capfmt::elemBytes(cat.arrays[b].kind->elem);
  if (wa != wb) return wa < wb ? std::pair{a, b} : std::pair{b, a};
  return cat.arrays[a].order > cat.arrays[b].order ? std::pair{a, b} : std::pair{b, a};
}

int arrayId(const Finder& f, size_t a) { return f.cat.arrays[a].order; }
int fieldId(size_t k) { return kFieldBase + static_cast<int>(k); }

// ---- Pass A: the per-pair kinds ---------------------------------------------------

// A test that already failed in more than a tenth of the capture's pairs can
// never hold in 90% of the pairs where it is tested: it is not run again.
bool abandoned(const Finder& f, const Key& key) {
  // Failures are compared with the capture's pair count, not with the tests run. With 100 pairs a
  // key is abandoned at its 11th failure (110 > 100).
  const auto it = f.tallies.find(key);
  return it != f.tallies.end() && (it->second.tested - it->second.holding) * 10 > static_cast<int>(f.cap.pairs.size());
}

void note(Finder& f, const Key& key, const Outcome& o, int pair, std::array<double, 4> nums = {}, std::string text = {}) {
  record(f.tallies[key], o, pair, nums, text);
  f.last[key] = {pair, o, nums, std::move(text)};
}

// Replays the previous pair's outcomes of a test between two arrays that
// did not move; false when there is nothing to replay.
bool replay(Finder& f, const std::vector<Key>& keys, int pair) {
  // Every key needs an outcome from pair - 1 with no text. A text, such as a lut index from
  // comparing with the dumped lut, depends on that pair's own files, so such outcomes are not
  // replayed. If any key misses, nothing is recorded and the caller runs the tests.
  for (const Key& k : keys) {
    const auto it = f.last.find(k);
    if (it == f.last.end() || it->second.pair != pair - 1 || !it->second.text.empty()) return false;
  }
  if (keys.empty()) return true;
  for (const Key& k : keys) {
    const Finder::Last l = f.last[k];
    note(f, k, l.o, pair, l.nums, l.text);
  }
  return true;
}

// d is tested against its own arrays. prev, when given, is the pair loaded just before it and
// supplies the lag-one histogram source and the unchanged-array shortcuts. Only array pairs of
// equal length, or display against sensor through f.map, are compared.
void pairKinds(Finder& f, PairData& d, PairData* prev) {
  const Catalogue& cat = f.cat;
  const int pair = d.index;
  std::vector<size_t> sensors, displays, colours, tables;
  for (size_t a = 0; a < cat.arrays.size(); ++a) {
    const Role r = cat.arrays[a].role;
    if (r == Role::Colour) {
      if (d.colour[a]) colours.push_back(a);
    } else if (d.arrays[a]) {
      (r == Role::Sensor ? sensors : r == Role::Display ? displays : tables).push_back(a);
    }
  }
  // A negative sensor dimension counts as zero, so sensorCount is then 0.
  const size_t sensorCount = static_cast<size_t>(std::max(0, f.cap.geo.sensW)) * static_cast<size_t>(std::max(0, f.cap.geo.sensH));
  // Arrays holding the same values as in the previous pair: their tests
  // give what they gave there, and their statistics are the same.
  std::vector<char> still(cat.arrays.size(), 0);
  // prev must be the immediately previous pair. Besides marking an array as still, its cached
  // statistics and distinct counts are carried over, so they are not recomputed.
  for (size_t a = 0; prev && a < cat.arrays.size(); ++a)
    if (d.arrays[a] && prev->arrays[a] && prev->index == pair - 1 && prev->arrays[a]->bits == d.arrays[a]->bits &&
        sameValues(*prev->arrays[a], *d.arrays[a])) {
      still[a] = 1;
      if (!d.stats[a]) d.stats[a] = prev->stats[a];
      if (!d.distinct[a]) d.distinct[a] = prev->distinct[a];
    }

  // Symmetric kinds and look-up maps between two arrays.
  std::map<std::tuple<size_t, size_t, bool>, AffineFit> affineSeen;
  std::map<std::tuple<size_t, size_t, bool>, LutFit> lutSeen;
  std::map<size_t, Collapsed> collapsed;  // display arrays through the mapping
  // t is the target and s the source. m is the display-to-sensor map, or null for same-length
  // arrays. bothWays also tests a look-up map from t back to s. Abandoned keys are neither run nor
  // recorded.
  auto compare = [&](size_t t, size_t s, const std::vector<uint32_t>* m, bool bothWays) {
    const Values& tv = *d.arrays[t];
    const Values& sv = *d.arrays[s];
    const Collapsed* cl = nullptr;
    if (m) {
      auto it = collapsed.find(t);
      // A display target is collapsed through the map once per pair and reused for every sensor
      // source.
      if (it == collapsed.end()) it = collapsed.emplace(t, collapse(tv, *m, sensorCount)).first;
      cl = &it->second;
    }
    const Pairing p{&tv, &sv, m, cl};
    if (!validPairing(p)) return;
    const int ti = arrayId(f, t), si = arrayId(f, s);
    const Key eqKey{kEqual, ti, si}, offKey{kOffset, ti, si}, affKey{kAffine, ti, si}, lutKey{kLut, ti, si},
        backKey{kLut, si, ti};
    std::vector<Key> keys;
    for (const Key& k : {eqKey, offKey, affKey, lutKey})
      if (!abandoned(f, k)) keys.push_back(k);
    if (bothWays && !abandoned(f, backKey)) keys.push_back(backKey);
    if (keys.empty()) return;
    if (still[t] && still[s] && replay(f, keys, pair)) return;
    auto live = [&](const Key& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    // One offset test gives both findings: equality is an offset that holds with equal set, and it
    // has the same testability and triviality.
    const OffsetFit off = testOffset(p);
    const Outcome eq{off.out.testable, off.out.holds && off.equal, off.out.trivial};
    if (live(eqKey)) note(f, eqKey, eq, pair);
    if (live(offKey)) note(f, offKey, off.out, pair, {static_cast<double>(off.c), off.wrapped ? 1.0 : 0.0});
    const bool exact = off.out.holds;
    // When an exact offset holds, affine follows with a = 1, b = c, r2 = 1 and residual 0, without
    // fitting. It is testable and holds only when the target is not constant.
    if (live(affKey) && exact) {
      const Outcome o{!isConstant(tv), !isConstant(tv), false};
      note(f, {kAffine, ti, si}, o, pair, {1.0, static_cast<double>(off.c), 1.0, 0.0});
    } else if (live(affKey)) {
      const auto key = std::tuple{d.uid[t], d.uid[s], m != nullptr};
      auto it = affineSeen.find(key);
      if (it == affineSeen.end()) it = affineSeen.emplace(key, testAffine(p)).first;
      const AffineFit& af = it->second;
      note(f, {kAffine, ti, si}, af.out, pair, {af.a, af.b, af.r2, af.maxResidual});
    }
    auto lut = [&](size_t to, size_t from, const std::vector<uint32_t>* mm) {
      const Values& a = *d.arrays[to];
      const Values& b = *d.arrays[from];
      const Pairing q{&a, &b, mm};
      const int toId = arrayId(f, to), fromId = arrayId(f, from);
      const auto key = std::tuple{d.uid[to], d.uid[from], mm != nullptr};
      auto it = lutSeen.find(key);
      const DistinctCounts& distinct = distinctOf(d, d.uid[from]);
      const size_t count = mm ? sensorCount : b.v.size();
      // This shortcut needs the offset to be exact, the arrays to be unmapped, the target maximum
      // above 255, neither side constant, and the source to have at most half as many distinct
      // values as elements at shift 0 (e.g. at most 5000 of 10000). Then the look-up map is
      // recorded as holding with shift 0 and consistency 1, without calling testLut.
      if (it == lutSeen.end() && exact && !mm && a.max > 255 && !isConstant(a) && !isConstant(b) &&
          distinct[0] * 2 <= count) {
        // An offset is a function of its source already: no need to vote.
        LutFit known;
        known.out = {true, true, false};
        known.shift = 0;
        known.consistency = 1.0;
        it = lutSeen.emplace(key, std::move(known)).first;
      }
      if (it == lutSeen.end()) it = lutSeen.emplace(key, testLut(q, distinct, count, f.scratch)).first;
      const LutFit& lf = it->second;
      std::array<double, 4> nums{static_cast<double>(lf.shift), lf.consistency, -1.0, -1.0};
      std::string index;
      // The dumped lut is compared only when the map holds through the display mapping and the
      // target fits in a byte. nums[2] and nums[3] stay -1 otherwise, and addParams skips such
      // pairs.
      if (lf.out.holds && mm && a.max <= 255 && a.min >= 0) {
        // Compare the map with the dumped lut through the pair's window.
        static const capfmt::FileKind* lutKind = capfmt::findFileKind("lut");
        static const capfmt::FileKind* winKind = capfmt::findFileKind("win");
        const std::vector<uint8_t>* lutBytes = lutKind ? usableFile(f.cap, static_cast<size_t>(pair), *lutKind) : nullptr;
        const std::vector<uint8_t>* win = winKind ? usableFile(f.cap, static_cast<size_t>(pair), *winKind) : nullptr;
        if (lutBytes) {
          int64_t hi = 0, lo = 0;
          // The window's hi and lo are found by field name in the win record, each decoded from 4
          // bytes. Without a usable win file both stay 0, and compareWithLut is told that no
          // window was present.
          for (size_t k = 0; win && k < winKind->fieldCount; ++k) {
            const capfmt::Field& fd = winKind->fields[k];
            Values one;
            if (!decodeValues(win->data() + fd.offset, 4, fd.type, one)) continue;
            if (std::string(fd.name) == "hi") hi = one.v[0];
            if (std::string(fd.name) == "lo") lo = one.v[0];
          }
          const LutAgreement ag = compareWithLut(lf, *lutBytes, win != nullptr, lo, hi);
          nums[2] = static_cast<double>(ag.matching);
          nums[3] = static_cast<double>(ag.entries);
          index = ag.index;
        }
      }
      note(f, {kLut, toId, fromId}, lf.out, pair, nums, index);
    };
    if (live(lutKey)) lut(t, s, m);
    if (bothWays && live(backKey)) lut(s, t, m);
  };

  // Every unordered pair of sensor arrays with equal length is compared, with the target chosen by
  // orient, and look-up maps are tested both ways.
  for (size_t i = 0; i < sensors.size(); ++i)
    for (size_t j = i + 1; j < sensors.size(); ++j) {
      const auto [t, s] = orient(cat, sensors[i], sensors[j]);
      if (d.arrays[t]->v.size() != d.arrays[s]->v.size()) continue;
      compare(t, s, nullptr, true);
    }
  // A display array is compared with a sensor array only through the map, always with the display
  // array as the target, and with no reverse look-up map.
  for (size_t g : displays)
    for (size_t s : sensors)
      if (d.arrays[g]->v.size() == f.map.size() && d.arrays[s]->v.size() == sensorCount) compare(g, s, &f.map, false);

  // Colour images: equal to each other, and palette entries of a gray image.
  for (size_t i = 0; i < colours.size(); ++i)
    for (size_t j = i + 1; j < colours.size(); ++j) {
      const auto [t, s] = orient(cat, colours[i], colours[j]);
      const std::vector<uint8_t>& a = *d.colour[t];
      const std::vector<uint8_t>& b = *d.colour[s];
      if (a.size() != b.size()) continue;
      // Two colour images are testable only when both or neither are a single repeated byte. The
      // outcome is trivial when both are. They are tallied directly, so they never enter the
      // replay record.
      const bool ca = std::all_of(a.begin(), a.end(), [&](uint8_t x) { return x == a[0]; });
      const bool cb = std::all_of(b.begin(), b.end(), [&](uint8_t x) { return x == b[0]; });
      const Outcome o{ca == cb, ca == cb && a == b, ca && cb};
      record(f.tallies[{kEqual, arrayId(f, t), arrayId(f, s)}], o, pair);
    }
  static const capfmt::FileKind* palKind = capfmt::findFileKind("pal");
  const std::vector<uint8_t>* pal = palKind ? usableFile(f.cap, static_cast<size_t>(pair), *palKind) : nullptr;
  // Palette fits are shared between colour images with identical bytes, keyed by the earliest such
  // image. The pair's pal file is passed when usable, else an empty vector.
  std::map<std::pair<size_t, size_t>, PaletteFit> paletteSeen;  // by the first colour image with the same bytes
  for (size_t c : colours)
    for (size_t g : displays) {
      if (abandoned(f, {kPalette, arrayId(f, c), arrayId(f, g)})) continue;
      size_t same = c;
      for (size_t e : colours)
        if (e < c && *d.colour[e] == *d.colour[c]) {
          same = e;
          break;
        }
      auto it = paletteSeen.find({same, g});
      if (it == paletteSeen.end())
        it = paletteSeen.emplace(std::pair{same, g}, testPalette(d.colour[c]->data(), d.colour[c]->size(), *d.arrays[g],
                                                                  pal ? *pal : std::vector<uint8_t>())).first;
      const PaletteFit& pf = it->second;
      record(f.tallies[{kPalette, arrayId(f, c), arrayId(f, g)}], pf.out, pair,
             {pf.consistency, static_cast<double>(pf.matching), static_cast<double>(pf.entries), 0}, pf.order);
    }

  // Histogram tables, of this pair's arrays and of the previous pair's.
  std::vector<size_t> sources = sensors;
  sources.insert(sources.end(), displays.begin(), displays.end());
  std::map<std::pair<size_t, size_t>, HistogramFit> histogramSeen;
  for (size_t t : tables)
    for (size_t s : sources) {
      // The source is skipped only when both the lag-zero and the lag-one tests are abandoned. A
      // lag-zero fit is still run and tallied even if only the lag-one test is abandoned.
      if (abandoned(f, {kHistogram, arrayId(f, t), arrayId(f, s)}) &&
          abandoned(f, {kHistogramLag1, arrayId(f, t), arrayId(f, s)}))
        continue;
      auto seenIt = histogramSeen.find({d.uid[t], d.uid[s]});
      if (seenIt == histogramSeen.end())
        seenIt = histogramSeen.emplace(std::pair{d.uid[t], d.uid[s]}, testHistogram(*d.arrays[t], *d.arrays[s])).first;
      const HistogramFit h = seenIt->second;
      record(f.tallies[{kHistogram, arrayId(f, t), arrayId(f, s)}], h.out, pair,
             {static_cast<double>(h.shift), h.originMin ? 1.0 : 0.0, h.moved, 0});
      // Lag one is tried only when lag zero failed in this pair, the previous pair has the source
      // array, and both pairs lie in one FFC phase. It is tallied whether it holds or not.
      if (!h.out.holds && prev && prev->arrays[s] &&
          f.phase[static_cast<size_t>(prev->index)] == f.phase[static_cast<size_t>(pair)]) {
        const HistogramFit h1 = testHistogram(*d.arrays[t], *prev->arrays[s]);
        record(f.tallies[{kHistogramLag1, arrayId(f, t), arrayId(f, s)}], h1.out, pair,
               {static_cast<double>(h1.shift), h1.originMin ? 1.0 : 0.0, h1.moved, 0});
      }
    }

  // Scalar fields: equal to one another, or a statistic of an array.
  for (size_t a = 0; a < cat.fields.size(); ++a) {
    // Only fields that change over the run are tested, since a constant field would equal any
    // other constant. In a field pair, the later field is the target.
    if (!f.changing[a] || !d.fields[a]) continue;
    for (size_t b = a + 1; b < cat.fields.size(); ++b) {
      if (!f.changing[b] || !d.fields[b]) continue;
      const Outcome o{true, *d.fields[a] == *d.fields[b], false};
      record(f.tallies[{kFieldEqual, fieldId(b), fieldId(a)}], o, pair);
    }
    for (size_t s : sources) {
      const Values& v = *d.arrays[s];
      // A constant array is never a source. Bit k of the mask is set when statistic k equals the
      // field value. Each pair is tallied as tested here, and which statistic holds is decided
      // later in decideStatistic.
      if (isConstant(v)) continue;
      uint64_t mask = 0;
      matchStatistic(statsOf(d, s, *d.fields[a]), *d.fields[a], mask);
      Tally& t = f.tallies[{kStatistic, fieldId(a), arrayId(f, s)}];
      ++t.tested;
      t.statMasks.emplace_back(mask, *d.fields[a]);
      t.statPairs.push_back(pair);
    }
  }
}

// ---- Pass B and C: the temporal kinds ---------------------------------------------------

// The pairs as the temporal passes walk them: the kept ones, else decoded
// anew into two slots (a pair and the one before it).
struct PairSlots {
  const Finder& f;
  PairData slot[2] = {};
};

// Without kept pairs, two slots alternate by parity, so pair i and pair i - 1 are both resident at
// once. A slot holding a different pair is reloaded with sensor arrays only.
const PairData& pairAt(PairSlots& s, size_t i) {
  if (!s.f.kept.empty()) return s.f.kept[i];
  PairData& d = s.slot[i % 2];
  if (!d.loaded || d.index != static_cast<int>(i)) d = loadPair(s.f.cap, s.f.cat, i, true);
  return d;
}

// Follows one target/source pair from an FFC switch to the end of its phase. frozen stays true
// while the target never moves. lag0 and lag1 record whether the target matched the source of the
// switch pair or of the pair before. maxDiff0 and maxDiff1 hold the largest differences found by
// closeValues.
struct PhaseCapture {
  bool frozen = true, sourceChanged = false, lag0 = false, lag1 = false;
  int pairs = 0, first = -1;
  double maxDiff0 = 0, maxDiff1 = 0;
};

// Walks the pairs in order to gather the counter steps and switches, the captured buffers, the
// difference-fixed outcomes and the pooled sums for recursive filters. A second walk then checks
// each pooled recursive fit transition by transition. Last, one rate per counter field is tallied.
void temporalKinds(Finder& f) {
  const Catalogue& cat = f.cat;
  const size_t n = f.cap.pairs.size();
  std::map<std::pair<size_t, size_t>, RecursiveSums> sums;
  std::map<std::pair<size_t, size_t>, PhaseCapture> captures;  // of the current phase
  // A capture is tallied only when it spanned at least two pairs and its source moved at some
  // point in the phase. Every pair of the phase gets the same outcome: it holds when the target
  // stayed frozen and matched the source at lag 0 or lag 1.
  auto closePhase = [&]() {
    for (auto& [ts, pc] : captures) {
      if (pc.pairs < 2 || !pc.sourceChanged) continue;
      Tally& t = f.tallies[{kCaptured, arrayId(f, ts.first), arrayId(f, ts.second)}];
      const bool holds = pc.frozen && (pc.lag0 || pc.lag1);
      for (int k = 0; k < pc.pairs; ++k)
        record(t, Outcome{true, holds, false}, pc.first + k, {pc.lag0 ? 0.0 : 1.0, pc.lag0 ? pc.maxDiff0 : pc.maxDiff1});
    }
    captures.clear();
  };
  // Per field: the (field step, frame step) of each transition inside a phase, the pair where it
  // ended, and at each switch the value before and after with the frames between.
  std::vector<std::vector<std::pair<double, double>>> steps(cat.fields.size());  // (delta field, delta frames)
  std::vector<std::vector<int>> stepPairs(cat.fields.size());
  std::vector<std::vector<std::array<double, 3>>> switches(cat.fields.size());  // value before, after, frames between

  // Without a log, the pair index stands for the frame count. With a log, a pair missing from it
  // has no count, and its steps are skipped.
  auto framesOf = [&](size_t i) -> std::optional<double> {
    if (!f.cap.log) return static_cast<double>(i);
    const LogPair* lp = findLogPair(f.cap, static_cast<int>(i));
    if (!lp) return std::nullopt;
    return static_cast<double>(lp->frames);
  };

  PairSlots slots{f};
  for (size_t i = 0; i < n; ++i) {
    const PairData& cur = pairAt(slots, i);
    const PairData& prev = i > 0 ? pairAt(slots, i - 1) : cur;
    // Which arrays moved since the previous pair (same length, other values).
    std::vector<char> moved(cat.arrays.size(), 0), comparable(cat.arrays.size(), 0);
    for (size_t a = 0; i > 0 && a < cat.arrays.size(); ++a)
      if (cur.arrays[a] && prev.arrays[a] && prev.arrays[a]->v.size() == cur.arrays[a]->v.size()) {
        comparable[a] = 1;
        moved[a] = !sameValues(*prev.arrays[a], *cur.arrays[a]);
      }
    const bool samePhase = i > 0 && f.phase[i] == f.phase[i - 1];
    const bool switchHere = i > 0 && !samePhase;
    std::map<std::tuple<size_t, size_t, size_t, size_t>, RecursiveSums> stepSums;
    // Captures are closed before the switch pair is handled, so the captures started at this
    // switch belong to the new phase.
    if (switchHere || i == 0) closePhase();
    if (i > 0) {
      // Counters: the step of each field against the step of the frame count.
      const auto x0 = framesOf(i - 1), x1 = framesOf(i);
      for (size_t k = 0; k < cat.fields.size(); ++k) {
        if (!f.changing[k] || !prev.fields[k] || !cur.fields[k] || !x0 || !x1) continue;
        const double df = static_cast<double>(*cur.fields[k] - *prev.fields[k]);
        // A step inside a phase counts only when the frame count advanced. Transitions across a
        // switch go to switches instead.
        if (samePhase && *x1 > *x0) {
          steps[k].emplace_back(df, *x1 - *x0);
          stepPairs[k].push_back(static_cast<int>(i));
        } else if (switchHere) {
          switches[k].push_back({static_cast<double>(*prev.fields[k]), static_cast<double>(*cur.fields[k]), *x1 - *x0});
        }
      }
    }
    for (size_t t = 0; t < cat.arrays.size(); ++t) {
      if (cat.arrays[t].role != Role::Sensor || !cur.arrays[t]) continue;
      const Values& t1 = *cur.arrays[t];
      const bool tPrev = comparable[t];
      for (size_t s = 0; s < cat.arrays.size(); ++s) {
        if (s == t || cat.arrays[s].role != Role::Sensor || !cur.arrays[s]) continue;
        const Values& s1 = *cur.arrays[s];
        if (s1.v.size() != t1.v.size()) continue;
        const bool sPrev = comparable[s];
        if (switchHere && tPrev && moved[t]) {
          // A buffer that moves at the switch: does it take the source's value?
          PhaseCapture pc;
          pc.first = static_cast<int>(i);
          pc.pairs = 1;
          pc.lag0 = !isConstant(t1) && closeValues(t1, s1, pc.maxDiff0);
          pc.lag1 = sPrev && !isConstant(t1) && closeValues(t1, *prev.arrays[s], pc.maxDiff1);
          captures[{t, s}] = pc;
        } else if (samePhase) {
          const auto it = captures.find({t, s});
          if (it != captures.end()) {
            ++it->second.pairs;
            it->second.frozen &= tPrev && !moved[t];
            it->second.sourceChanged |= sPrev && moved[s];
          }
        }
        // The remaining tests need both pairs in one phase and both arrays comparable with their
        // previous values.
        if (!samePhase || !tPrev || !sPrev) continue;
        const Values& t0 = *prev.arrays[t];
        const Values& s0 = *prev.arrays[s];
        // Difference-fixed is tested only in orient's direction and only when the source moved.
        // Otherwise an unchanged difference would be expected anyway.
        if (orient(cat, t, s).first == t && moved[s]) {
          const Outcome o = testDifferenceFixed(t0, s0, t1, s1);
          record(f.tallies[{kDiffFixed, arrayId(f, t), arrayId(f, s)}], o, static_cast<int>(i));
        }
        // Only transitions where both arrays moved and neither is constant feed the pooled
        // recursive sums. The same conditions are applied again when the fit is checked.
        if (moved[t] && moved[s] && !isConstant(s1) && !isConstant(t1)) {
          // Copies of a buffer in both pairs give the same sums: gather once.
          const auto key = std::tuple{prev.uid[t], cur.uid[t], prev.uid[s], cur.uid[s]};
          auto part = stepSums.find(key);
          if (part == stepSums.end()) {
            part = stepSums.emplace(key, RecursiveSums{}).first;
            addRecursive(part->second, t0, s1, t1, t1.v.size() >= 4096 ? 4 : 1);
          }
          mergeRecursive(sums[{t, s}], part->second);
        }
      }
    }
  }
  closePhase();

  // Recursive filters: check every transition against the pooled fit.
  std::map<std::pair<size_t, size_t>, RecursiveFit> fits;
  // One fit is solved per target/source from the sums of all its transitions. Pairs whose solve is
  // not valid are dropped.
  for (const auto& [ts, s] : sums) {
    const RecursiveFit fit = solveRecursive(s);
    if (fit.valid) fits[ts] = fit;
  }
  if (!fits.empty()) {
    PairSlots again{f};
    for (size_t i = 1; i < n; ++i) {
      const PairData& cur = pairAt(again, i);
      const PairData& last = pairAt(again, i - 1);
      if (f.phase[i] == f.phase[i - 1]) {
        std::map<std::tuple<size_t, size_t, size_t, size_t, double, double, double>, std::pair<Outcome, double>> checked;
        for (const auto& [ts, fit] : fits) {
          const auto& [t, s] = ts;
          if (!cur.arrays[t] || !cur.arrays[s] || !last.arrays[t] || !last.arrays[s]) continue;
          const Values &t0 = *last.arrays[t], &t1 = *cur.arrays[t], &s0 = *last.arrays[s], &s1 = *cur.arrays[s];
          if (t0.v.size() != t1.v.size() || s1.v.size() != t1.v.size() || s0.v.size() != s1.v.size()) continue;
          // The gathering pass skipped exactly these transitions, so checking them against the fit
          // would be meaningless.
          if (sameValues(s0, s1) || sameValues(t0, t1) || isConstant(s1) || isConstant(t1)) continue;
          const Key key{kRecursive, arrayId(f, t), arrayId(f, s)};
          if (abandoned(f, key)) continue;
          // Copies of the same buffers under the same fit: checked once.
          const auto seenKey = std::tuple{last.uid[t], cur.uid[t], last.uid[s], cur.uid[s], fit.alpha, fit.beta, fit.c};
          auto seen = checked.find(seenKey);
          if (seen == checked.end()) {
            double worst = 0;
            const Outcome o = checkRecursive(fit, t0, s1, t1, worst);
            seen = checked.emplace(seenKey, std::pair{o, worst}).first;
          }
          const auto& [o, worst] = seen->second;
          record(f.tallies[key], o, static_cast<int>(i), {fit.alpha, fit.beta, fit.c, worst});
        }
      }
    }
  }

  // Counters: one rate over every step inside the phases.
  for (size_t k = 0; k < cat.fields.size(); ++k) {
    double sf = 0, sx = 0;
    bool moves = false;
    for (const auto& [df, dx] : steps[k]) {
      sf += df;
      sx += dx;
      moves |= df != 0;
    }
    if (!moves || sx <= 0) continue;
    // The rate is the pooled ratio, sum of field steps over sum of frame steps: steps (10, 5) and
    // (12, 6) give 22 / 11 = 2.
    const double rate = sf / sx;
    if (rate == 0) continue;
    Tally& t = f.tallies[{kCounter, fieldId(k), f.cap.log ? kFramesId : kPairId}];
    for (size_t j = 0; j < steps[k].size(); ++j) {
      const auto [df, dx] = steps[k][j];
      const double dev = std::fabs(df - rate * dx);
      // A step holds when it is within kCounterTolerance of rate * frames, taken relative to the
      // expected step, not as an absolute amount.
      const bool holds = dev <= kCounterTolerance * std::fabs(rate * dx);
      record(t, Outcome{true, holds, false}, stepPairs[k][j], {rate, dev, 0, 0});
    }
    // Through a switch the count either goes on at the rate, or starts
    // again: then it holds no more than the frames since the switch give.
    int resets = 0, continues = 0;
    // A switch counts as continuing when after - before is within tolerance of rate * dx. It
    // counts as a reset when the new value is no larger than the steps since the switch could
    // give. With rate 2 and dx 3 the expected step is 6: 100 then 106 continues, while 100 then 4
    // resets.
    for (const auto& [before, after, dx] : switches[k]) {
      const double expected = rate * dx, tol = kCounterTolerance * std::fabs(expected);
      if (std::fabs(after - before - expected) <= tol)
        ++continues;
      else if (std::fabs(after) <= std::fabs(expected) + tol)
        ++resets;
    }
    const int sw = static_cast<int>(switches[k].size());
    // This entry comes after the per-step texts, and addParams reads it with texts.back(). It is
    // "" with no switch, "true" when every switch reset, "false" when every one continued, and
    // "mixed" otherwise.
    t.texts.push_back(sw == 0 ? "" : resets == sw ? "true" : continues == sw ? "false" : "mixed");
  }
}

// ---- Decisions ---------------------------------------------------------------------

double median(std::vector<double> v) {
  // For an even count this gives the upper middle element: {1, 2, 3, 4} gives 3. An empty vector
  // gives 0.
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Near-integers are written without a decimal point (3.0000000001 becomes "3"). Anything else uses
// six significant digits (2.5 stays "2.5").
std::string num(double v) {
  if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(v)));
    return buf;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::vector<double> column(const Tally& t, size_t k) {
  std::vector<double> out;
  for (const auto& n : t.nums) out.push_back(n[k]);
  return out;
}

// Ids are decoded in the order the constants allow: the two negative ids first, then fields from
// kFieldBase, and any other id as a file-kind index.
std::string itemName(const Finder& f, int id) {
  if (id == kFramesId) return "frames";
  if (id == kPairId) return "pair";
  if (id >= kFieldBase) return f.cat.fields[static_cast<size_t>(id - kFieldBase)].name;
  return capfmt::kFileKinds[static_cast<size_t>(id)].ext;
}

// A relation is trivial only when at least one pair held and every holding pair was constant. The
// evidence starts at the first holding pair.
Relation makeRelation(const Finder& f, const char* kind, int target, int source, const Tally& t) {
  Relation r;
  r.kind = kind;
  r.target = itemName(f, target);
  r.source = itemName(f, source);
  r.pairsTested = t.tested;
  r.pairsHolding = t.holding;
  r.constantPairs = t.constantHolding;
  r.trivial = t.holding > 0 && t.constantHolding == t.holding;
  r.evidence.pair = t.firstPair;
  return r;
}

// Each kind reads its own slots of nums. Offset uses (c, wrapped). Affine uses (a, b, r2,
// residual). Lut uses (shift, consistency, matching, entries). Palette uses (consistency,
// matching, entries). Histograms use (shift, originMin, moved). Recursive uses (alpha, beta, c,
// residual). Captured uses (lag, diff). Counter uses (rate, deviation).
void addParams(Relation& r, const Tally& t, int kind) {
  auto& p = r.params;
  switch (kind) {
    // The stated c is the median over holding pairs. c_min and c_max are added only when pairs
    // differ. modulo is added when any pair's offset wrapped.
    case kOffset: {
      const auto c = column(t, 0);
      p.emplace_back("c", num(median(c)));
      const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
      if (*lo != *hi) {
        p.emplace_back("c_min", num(*lo));
        p.emplace_back("c_max", num(*hi));
      }
      if (std::any_of(t.nums.begin(), t.nums.end(), [](const auto& n) { return n[1] != 0; }))
        p.emplace_back("modulo", "true");
      break;
    }
    case kAffine: {
      const auto r2 = column(t, 2), res = column(t, 3);
      p.emplace_back("a", num(median(column(t, 0))));
      p.emplace_back("b", num(median(column(t, 1))));
      // The worst pair is reported: the lowest r2 and the largest residual.
      p.emplace_back("r2", num(*std::min_element(r2.begin(), r2.end())));
      p.emplace_back("max_residual", num(*std::max_element(res.begin(), res.end())));
      break;
    }
    case kLut: {
      const auto cons = column(t, 1);
      p.emplace_back("shift", num(median(column(t, 0))));
      p.emplace_back("consistency", num(*std::min_element(cons.begin(), cons.end())));
      // The worst pair's agreement with the dumped lut, when compared.
      double worst = 2;
      size_t at = t.nums.size();
      for (size_t k = 0; k < t.nums.size(); ++k)
        if (t.nums[k][3] > 0 && t.nums[k][2] / t.nums[k][3] < worst) {
          worst = t.nums[k][2] / t.nums[k][3];
          at = k;
        }
      if (at < t.nums.size()) {
        p.emplace_back("agreement", num(t.nums[at][2]));
        p.emplace_back("entries", num(t.nums[at][3]));
        p.emplace_back("index", quoted(t.texts[at]));
      }
      break;
    }
    case kPalette: {
      const auto cons = column(t, 0);
      p.emplace_back("order", quoted(t.texts.empty() ? "" : t.texts.front()));
      p.emplace_back("consistency", num(*std::min_element(cons.begin(), cons.end())));
      double worst = 2;
      // Without any pair having entries above zero, the first holding pair's counts are shown.
      size_t at = 0;
      for (size_t k = 0; k < t.nums.size(); ++k)
        if (t.nums[k][2] > 0 && t.nums[k][1] / t.nums[k][2] < worst) {
          worst = t.nums[k][1] / t.nums[k][2];
          at = k;
        }
      if (!t.nums.empty()) {
        p.emplace_back("agreement", num(t.nums[at][1]));
        p.emplace_back("entries", num(t.nums[at][2]));
      }
      break;
    }
    case kHistogram:
    case kHistogramLag1: {
      const auto moved = column(t, 2);
      p.emplace_back("shift", num(median(column(t, 0))));
      // origin is "min" when most holding pairs counted from the source minimum, judged by the
      // median of the 0/1 flags.
      p.emplace_back("origin", quoted(median(column(t, 1)) > 0.5 ? "min" : "0"));
      p.emplace_back("lag", kind == kHistogram ? "0" : "1");
      p.emplace_back("moved", num(*std::max_element(moved.begin(), moved.end())));
      p.emplace_back("tolerance", num(kHistogramMaxMoved));
      break;
    }
    case kRecursive: {
      const auto res = column(t, 3);
      // Every pair was checked against one pooled fit, so the first entry's coefficients stand for
      // all pairs.
      p.emplace_back("alpha", num(t.nums.front()[0]));
      p.emplace_back("beta", num(t.nums.front()[1]));
      p.emplace_back("c", num(t.nums.front()[2]));
      p.emplace_back("max_residual", num(*std::max_element(res.begin(), res.end())));
      break;
    }
    case kCaptured: {
      const auto diff = column(t, 1);
      p.emplace_back("lag", num(median(column(t, 0))));
      p.emplace_back("max_diff", num(*std::max_element(diff.begin(), diff.end())));
      break;
    }
    case kCounter: {
      const auto dev = column(t, 1);
      p.emplace_back("rate", num(t.nums.front()[0]));
      p.emplace_back("per", quoted(r.source == "frames" ? "frame" : "pair"));
      const std::string reset = t.texts.empty() ? "" : t.texts.back();
      // With no switch, reset is JSON null. "true" and "false" are written bare, and only "mixed"
      // is quoted.
      p.emplace_back("reset", reset.empty() ? "null" : reset == "mixed" ? quoted(reset) : reset);
      p.emplace_back("max_deviation", num(*std::max_element(dev.begin(), dev.end())));
      p.emplace_back("tolerance", num(kCounterTolerance));
      break;
    }
    default: break;
  }
}

// A scalar-statistic finding: the statistic that holds in the most pairs
// (first in the list on a tie), with the field taking two values there.
std::optional<Relation> decideStatistic(const Finder& f, int field, int source, const Tally& t) {
  // For each statistic, the holding pairs are counted from the masks. Statistic 3 is skipped. A
  // statistic must meet the 90% rule and see at least two distinct field values where it holds, so
  // a field that is constant there is not explained. The strict > keeps the earliest statistic on
  // a tie.
  int best = -1, bestHolding = 0;
  for (size_t k = 0; k < kStatCount; ++k) {
    if (k == 3) continue;  // the nearest-rounded mean is counted with the mean
    std::set<int64_t> values;
    int holding = 0;
    for (const auto& [mask, value] : t.statMasks)
      if (mask & (uint64_t{1} << k)) {
        ++holding;
        values.insert(value);
      }
    if (values.size() < 2 || t.tested < kMinTestable || holding * 10 < t.tested * 9) continue;
    if (holding > bestHolding) {
      best = static_cast<int>(k);
      bestHolding = holding;
    }
  }
  if (best < 0) return std::nullopt;
  // A copy of the tally is reported with holding and firstPair set for the chosen statistic.
  // constantHolding stays 0, so the relation is never trivial.
  Tally shown = t;
  shown.holding = bestHolding;
  for (size_t k = 0; k < t.statMasks.size(); ++k)
    if (t.statMasks[k].first & (uint64_t{1} << best)) {
      shown.firstPair = t.statPairs[k];
      break;
    }
  Relation r = makeRelation(f, "scalar-statistic", field, source, shown);
  r.params.emplace_back("statistic", quoted(kStatNames[best]));
  return r;
}

// Folds members of an equality class into the class's first member: a
// file written in every pair first, then the earlier file or field.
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

// Among arrays, a file kind written in every pair comes first. Otherwise the lower id wins, so
// arrays come before fields.
bool before(int a, int b) {
  if (a < kFieldBase && b < kFieldBase && alwaysWritten(a) != alwaysWritten(b)) return alwaysWritten(a);
  return a < b;
}

// A union-find without path compression. When two roots join, the one that sorts first under
// before becomes the parent, so each class's root is its first member. For example, edges (5, 2)
// and (2, 9) give representative 2 for all three.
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

// ---- Evidence ---------------------------------------------------------------------------

void densityOf(RelationEvidence& e, const Values& y, const Values& x, const std::vector<uint32_t>* m) {
  // A 64 x 64 count grid: the row is the target's bin and the column the source's. A value v falls
  // in floor((v - lo) * 64 / (hi - lo + 1)), so with 0..255 the value 255 goes to bin 63 and 128
  // to bin 32. A constant range goes to the middle bin 32. With a map, display element i is paired
  // with sensor element map[i].
  constexpr int kBins = 64;
  e.bins = kBins;
  e.density.assign(kBins * kBins, 0);
  e.x0 = static_cast<double>(x.min);
  e.x1 = static_cast<double>(x.max);
  e.y0 = static_cast<double>(y.min);
  e.y1 = static_cast<double>(y.max);
  auto bin = [&](int64_t v, int64_t lo, int64_t hi) {
    if (hi <= lo) return kBins / 2;
    return std::min(kBins - 1, static_cast<int>(static_cast<double>(v - lo) * kBins / static_cast<double>(hi - lo + 1)));
  };
  const bool mapped = m && !m->empty();
  for (size_t i = 0; i < y.v.size(); ++i) {
    const int64_t xv = x.v[mapped ? (*m)[i] : i];
    ++e.density[static_cast<size_t>(bin(y.v[i], y.min, y.max) * kBins + bin(xv, x.min, x.max))];
  }
}

// Field and temporal kinds get a series over all pairs, null where nothing was recorded. Array
// kinds get a density plot from the first holding pair, decoded again when pairs were not kept.
// Mismatched sizes or missing arrays leave the evidence without a plot.
void addEvidence(const Finder& f, Relation& r, int kind, int target, int source, const Tally& t) {
  RelationEvidence& e = r.evidence;
  e.xLabel = r.source;
  e.yLabel = r.target;
  const size_t n = f.cap.pairs.size();
  if (kind == kStatistic || kind == kFieldEqual || kind >= kDiffFixed) {
    e.series.assign(n, std::nullopt);
    if (kind == kRecursive || kind == kCounter) {
      e.seriesName = kind == kRecursive ? "largest residual" : "deviation from the rate";
      for (size_t k = 0; k < t.holdingPairs.size(); ++k)
        e.series[static_cast<size_t>(t.holdingPairs[k])] = kind == kRecursive ? t.nums[k][3] : t.nums[k][1];
    } else if (kind == kCaptured) {
      e.seriesName = "largest difference at the switch";
      for (size_t k = 0; k < t.holdingPairs.size(); ++k) e.series[static_cast<size_t>(t.holdingPairs[k])] = t.nums[k][1];
    } else if (kind == kDiffFixed) {
      e.seriesName = "elements whose difference moved";
      // Only holding pairs are marked, with 0 moved elements. Failing pairs stay null.
      for (int p : t.holdingPairs) e.series[static_cast<size_t>(p)] = 0.0;
    } else {
      // A field against the statistic or the other field, pair by pair.
      e.seriesName = r.target;
      const FieldItem& fi = f.cat.fields[static_cast<size_t>(target - kFieldBase)];
      for (size_t i = 0; i < n; ++i)
        if (const auto v = fieldValue(f.cap, i, fi)) e.series[i] = static_cast<double>(*v);
    }
    return;
  }
  if (t.firstPair < 0) return;
  PairData loaded;
  const PairData& d = !f.kept.empty() ? f.kept[static_cast<size_t>(t.firstPair)]
                                      : (loaded = loadPair(f.cap, f.cat, static_cast<size_t>(t.firstPair)));
  // Relation ids are file-kind orders. They are mapped back to catalogue indices, and catalogue
  // size means none.
  auto indexOf = [&](int id) {
    for (size_t a = 0; a < f.cat.arrays.size(); ++a)
      if (f.cat.arrays[a].order == id) return a;
    return f.cat.arrays.size();
  };
  const size_t ta = indexOf(target), sa = indexOf(source);
  if (ta >= f.cat.arrays.size() || sa >= f.cat.arrays.size()) return;
  if (kind == kPalette) {
    if (!d.colour[ta] || !d.arrays[sa]) return;
    Values mean;
    const auto& rgb = *d.colour[ta];
    mean.v.resize(rgb.size() / 3);
    // The colour is reduced to the integer mean of its three bytes, so it can be plotted against
    // the gray source on one axis.
    for (size_t i = 0; i < mean.v.size(); ++i) mean.v[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3;
    const auto [lo, hi] = std::minmax_element(mean.v.begin(), mean.v.end());
    mean.min = *lo;
    mean.max = *hi;
    densityOf(e, mean, *d.arrays[sa], nullptr);
    e.yLabel = r.target + " (mean of the 3 bytes)";
    return;
  }
  if (kind == kEqual && (d.colour[ta] || d.colour[sa])) return;  // colour images: nothing to plot beyond "equal"
  if (!d.arrays[ta] || !d.arrays[sa]) return;
  if (kind == kHistogram || kind == kHistogramLag1) {
    PairData before;
    // For lag one the source comes from the pair before the first holding pair. That pair exists
    // because lag one is only tallied from the second pair on.
    const PairData& src = kind == kHistogram ? d
                          : !f.kept.empty()  ? f.kept[static_cast<size_t>(t.firstPair - 1)]
                                             : (before = loadPair(f.cap, f.cat, static_cast<size_t>(t.firstPair - 1)));
    if (kind == kHistogramLag1 && !src.arrays[sa]) return;
    const Values& s = kind == kHistogram ? *d.arrays[sa] : *src.arrays[sa];
    const Values& table = *d.arrays[ta];
    const HistogramFit h = testHistogram(table, s);
    Values recount;
    recount.v.assign(table.v.size(), 0);
    // The table is rebuilt from the source using the fit's origin and shift, and values outside
    // the table's range are dropped. With origin 0 and shift 4, the value 37 counts in bin 2. The
    // density then plots the dumped table against this recount.
    const int64_t origin = h.originMin ? s.min : 0;
    for (int64_t v : s.v) {
      const int64_t b = (v - origin) >> std::max(0, h.shift);
      if (b >= 0 && b < static_cast<int64_t>(recount.v.size())) ++recount.v[static_cast<size_t>(b)];
    }
    const auto [lo, hi] = std::minmax_element(recount.v.begin(), recount.v.end());
    recount.min = *lo;
    recount.max = *hi;
    densityOf(e, table, recount, nullptr);
    e.xLabel = "recount of " + r.source;
    return;
  }
  const bool mapped = f.cat.arrays[ta].role == Role::Display && f.cat.arrays[sa].role == Role::Sensor;
  if (mapped && d.arrays[ta]->v.size() != f.map.size()) return;
  if (!mapped && d.arrays[ta]->v.size() != d.arrays[sa]->v.size()) return;
  densityOf(e, *d.arrays[ta], *d.arrays[sa], mapped ? &f.map : nullptr);
}

}  // namespace

std::string relationParam(const Relation& r, const std::string& name) {
  for (const auto& [k, v] : r.params)
    if (k == name) return v;
  return {};
}

// Runs pass A over every pair, then the temporal passes, then decides and folds. Captures with
// fewer than kMinTestable pairs give no relations, since nothing could meet the threshold.
std::vector<Relation> findRelations(const Capture& cap) {
  Finder f(cap);
  const size_t n = cap.pairs.size();
  if (n < static_cast<size_t>(kMinTestable)) return {};
  f.map = displayToSensor(cap.geo.dispW, cap.geo.dispH, cap.geo.sensW, cap.geo.sensH);
  f.phase = pairPhases(n, cap.ffcOn, cap.ffcOff);
  // Fields that take two values over the run.
  f.changing.assign(f.cat.fields.size(), false);
  for (size_t k = 0; k < f.cat.fields.size(); ++k) {
    std::optional<int64_t> first;
    // The scan for a field stops at the first value that differs from the first one read.
    for (size_t i = 0; i < n && !f.changing[k]; ++i)
      if (const auto v = fieldValue(cap, i, f.cat.fields[k])) {
        if (first && *first != *v) f.changing[k] = true;
        if (!first) first = v;
      }
  }

  // Keep every pair decoded for the later passes when that takes at most
  // 256 MiB; else each pass decodes the pairs again.
  size_t elements = 0;
  for (const PairFiles& p : cap.pairs)
    for (const auto& [ext, file] : p.files) elements += file.bytes.size();
  // Every file byte is counted as one int64 element: 20 MiB of files gives 160 MiB, so the pairs
  // are kept.
  const bool keep = elements * sizeof(int64_t) <= (size_t{256} << 20);
  PairData prev;
  // Reserving all n slots keeps &f.kept.back() valid across later push_backs, because that pointer
  // is passed on as the next pair's before.
  if (keep) f.kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    PairData* before = keep ? (i > 0 ? &f.kept.back() : nullptr) : (prev.loaded ? &prev : nullptr);
    PairData cur = loadPair(cap, f.cat, i, false, before);
    pairKinds(f, cur, before);
    if (keep)
      f.kept.push_back(std::move(cur));
    else
      prev = std::move(cur);
  }
  temporalKinds(f);

  struct Found {
    Relation r;
    int kind, target, source;
  };
  std::vector<Found> found;
  std::set<std::pair<int, int>> related;  // unordered array pairs with a per-pair finding
  // Every per-pair finding records its unordered ids in related. Later temporal findings between
  // the same two items are then left out.
  auto add = [&](const char* name, int kind, int target, int source, const Tally& t) {
    Relation r = makeRelation(f, name, target, source, t);
    addParams(r, t, kind);
    found.push_back({std::move(r), kind, target, source});
    related.insert({std::min(target, source), std::max(target, source)});
  };

  // Array pairs: equal, offset, affine, then look-up maps.
  std::set<std::pair<int, int>> seen;
  // Each unordered array pair is decided once. The first of equal, offset and affine that meets
  // the threshold, in either orientation, is stated alone. Only when none meets are look-up maps
  // considered, and both directions may then be stated.
  for (const auto& [key, t] : f.tallies) {
    const auto [kind, target, source] = key;
    if (kind != kEqual && kind != kOffset && kind != kAffine && kind != kLut) continue;
    const std::pair<int, int> unordered{std::min(target, source), std::max(target, source)};
    if (!seen.insert(unordered).second) continue;
    bool done = false;
    for (int k : {kEqual, kOffset, kAffine}) {
      for (const auto& [tt, ss] : {std::pair{unordered.first, unordered.second}, std::pair{unordered.second, unordered.first}}) {
        const Tally* x = findTally(f, k, tt, ss);
        if (done || !x || !meets(*x)) continue;
        add(k == kEqual ? "equal" : k == kOffset ? "offset" : "affine", k, tt, ss, *x);
        done = true;
      }
    }
    if (done) continue;
    for (const auto& [tt, ss] : {std::pair{unordered.first, unordered.second}, std::pair{unordered.second, unordered.first}})
      if (const Tally* x = findTally(f, kLut, tt, ss); x && meets(*x)) add("lut", kLut, tt, ss, *x);
  }
  for (const auto& [key, t] : f.tallies) {
    const auto [kind, target, source] = key;
    if (!meets(t)) continue;
    if (kind == kPalette) add("palette", kind, target, source, t);
    if (kind == kFieldEqual) add("equal", kind, target, source, t);
    if (kind == kHistogram) add("histogram", kind, target, source, t);
    if (kind == kHistogramLag1) {
      const Tally* lag0 = findTally(f, kHistogram, target, source);
      // A lag-one histogram is stated only when lag zero did not meet the threshold for the same
      // table and source.
      if (!lag0 || !meets(*lag0)) add("histogram", kind, target, source, t);
    }
  }
  for (const auto& [key, t] : f.tallies) {
    const auto [kind, target, source] = key;
    if (kind != kStatistic) continue;
    if (auto r = decideStatistic(f, target, source, t)) {
      found.push_back({std::move(*r), kind, target, source});
    }
  }
  for (const auto& [key, t] : f.tallies) {
    const auto [kind, target, source] = key;
    if (kind < kDiffFixed || !meets(t)) continue;
    // A temporal finding is dropped when the two items already have a per-pair relation. Counters
    // are exempt, since their source is frames or pair.
    if (kind != kCounter && related.count({std::min(target, source), std::max(target, source)})) continue;
    const char* name = kind == kDiffFixed ? "difference-fixed" : kind == kRecursive ? "recursive"
                                                                  : kind == kCaptured ? "captured" : "counter";
    add(name, kind, target, source, t);
  }

  // Fold equal arrays and fields into one name.
  std::vector<std::tuple<int, int>> edges;
  // Only non-trivial equalities join items into classes, so two arrays that are merely both
  // constant stay separate.
  for (const Found& x : found)
    if (x.kind == kEqual || x.kind == kFieldEqual)
      if (!x.r.trivial) edges.emplace_back(x.target, x.source);
  const Classes classes = equalityClasses(edges);
  // Arrays that are exact invertible images of one another (an offset, or an
  // affine map without residual): a look-up map from any of them is one from
  // the first, so only the maps from the first are stated.
  std::vector<std::tuple<int, int>> exact;
  for (const Found& x : found)
    if (!x.r.trivial && (x.kind == kOffset || (x.kind == kAffine && relationParam(x.r, "max_residual") == "0")))
      exact.emplace_back(classOf(classes, x.target), classOf(classes, x.source));
  const Classes images = equalityClasses(exact);
  // The form a relation is stated in: each side by its equality class, a
  // look-up map's source also by its image class, the two sides of an offset
  // or affine map in either order (each is the other's inverse image). Of the
  // relations with one form only one is stated, the one through the classes'
  // first members when it was found, else the first found; the others are
  // stated through it.
  auto form = [&](const Found& x) {
    // A negative source (frames or pair) is kept as it is, since it has no class.
    const int t = classOf(classes, x.target), s = x.source >= 0 ? classOf(classes, x.source) : x.source;
    if (x.kind == kOffset || x.kind == kAffine) return std::tuple{x.kind, std::min(t, s), std::max(t, s)};
    return std::tuple{x.kind, t, x.kind == kLut ? classOf(images, s) : s};
  };
  std::map<std::tuple<int, int, int>, size_t> stated;  // form -> index in found
  // The first relation found in each form is stated. It is replaced by a later one only when that
  // later one is stated directly between the classes' first members and the current one is not.
  for (size_t k = 0; k < found.size(); ++k) {
    const Found& x = found[k];
    if (x.kind == kEqual || x.kind == kFieldEqual) continue;
    const auto [kind, t, s] = form(x);
    const auto [it, fresh] = stated.emplace(std::tuple{kind, t, s}, k);
    auto first = [&](const Found& y) {
      return (y.target == t && y.source == s) || ((kind == kOffset || kind == kAffine) && y.target == s && y.source == t);
    };
    if (!fresh && !first(found[it->second]) && first(x)) it->second = k;
  }
  // An equality between two members is dropped only when both are stated
  // against their class's first member.
  auto againstFirst = [&](int id) {
    const int rep = classOf(classes, id);
    return std::any_of(found.begin(), found.end(), [&](const Found& y) {
      return (y.kind == kEqual || y.kind == kFieldEqual) && !y.r.trivial &&
             ((y.target == id && y.source == rep) || (y.source == id && y.target == rep));
    });
  };
  std::vector<Relation> out;
  for (size_t k = 0; k < found.size(); ++k) {
    Found& x = found[k];
    // A look-up map between items of one image class is implied by their equality, offset or exact
    // affine map, so it is not stated.
    if (x.kind == kLut && !images.rep.empty() &&
        classOf(images, classOf(classes, x.target)) == classOf(images, classOf(classes, x.source)))
      continue;  // within one class: implied by the equality, offset or affine map
    if (x.kind == kEqual || x.kind == kFieldEqual) {
      const int rt = classOf(classes, x.target);
      // A non-trivial equality whose target is its class's first member is flipped, so it reads as
      // member = representative.
      if (!x.r.trivial && x.target == rt) {  // state it as member = representative
        std::swap(x.r.target, x.r.source);
        std::swap(x.target, x.source);
      } else if (!x.r.trivial && x.source != rt && againstFirst(x.target) && againstFirst(x.source)) {
        continue;
      }
    } else if (stated.at(form(x)) != k) {
      continue;
    }
    // After a flip the ids are reversed from how the equality was tallied, so the other order is
    // tried next.
    const Tally* t = findTally(f, x.kind, x.kind == kEqual || x.kind == kFieldEqual ? x.target : x.target,
                               x.source);
    if (!t) t = findTally(f, x.kind, x.source, x.target);
    if (t) addEvidence(f, x.r, x.kind, x.target, x.source, *t);
    out.push_back(std::move(x.r));
  }
  return out;
}

}  // namespace irreport
