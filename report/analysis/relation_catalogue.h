// The relation finder's catalogue: the kinds it tests, in their order of
// precedence, and the items it tests them on (the arrays of the capture
// format it decodes and the scalar fields of its word records), with the ids
// the tallies use.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "format/capture_format.h"

namespace irreport::rel {

// Test kinds, in the order of precedence for one target and source.
enum Kind : int {
  kEqual,
  kOffset,
  kAffine,
  kLut,
  kPalette,
  kHistogram,
  kHistogramLag1,
  kFieldEqual,
  kStatistic,
  kDiffFixed,
  kRecursive,
  kCaptured,
  kCounter,
};

// The kinds tested on two consecutive pairs of one phase (and the counters).
inline bool isTemporal(int kind) { return kind >= kDiffFixed; }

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

// Item ids: arrays by their index in capfmt::kFileKinds, fields from
// kFieldBase on, and the two counter bases.
constexpr int kFieldBase = 1000;
constexpr int kFramesId = -1;
constexpr int kPairId = -2;

struct Catalogue {
  std::vector<ArrayItem> arrays;
  std::vector<FieldItem> fields;
};

Catalogue makeCatalogue();

inline int arrayId(const Catalogue& c, size_t a) { return c.arrays[a].order; }
inline int fieldId(size_t k) { return kFieldBase + static_cast<int>(k); }
// The catalogue array of an item id, or arrays.size() when it is none.
size_t arrayIndexOf(const Catalogue& c, int id);
// "raw", "win.hi", "frames", "pair".
std::string itemName(const Catalogue& c, int id);

// The target of a symmetric relation between arrays a and b: the narrower
// element type, else the later file. Returns (target, source).
std::pair<size_t, size_t> orient(const Catalogue& c, size_t a, size_t b);

}  // namespace irreport::rel
