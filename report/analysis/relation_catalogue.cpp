// The relation finder's catalogue of kinds and items.
#include "analysis/relation_catalogue.h"

namespace irreport::rel {

namespace {

// A scalar integer field: the only fields the finder compares.
bool testedField(const capfmt::Field& fd) {
  return fd.count == 1 && fd.type != capfmt::Elem::F32 && fd.type != capfmt::Elem::F64;
}

// Each file kind yields at most one array item, chosen by its shape (flat files only when their
// elements are U32), or, for a record, one item per scalar integer field.
void addItems(Catalogue& c, const capfmt::FileKind& k, int order) {
  switch (k.shape) {
    case capfmt::Shape::Sensor: c.arrays.push_back({&k, order, Role::Sensor}); break;
    case capfmt::Shape::Display: c.arrays.push_back({&k, order, Role::Display}); break;
    case capfmt::Shape::Display3:
    case capfmt::Shape::Callback3: c.arrays.push_back({&k, order, Role::Colour}); break;
    case capfmt::Shape::Flat:
      if (k.elem == capfmt::Elem::U32) c.arrays.push_back({&k, order, Role::Table});
      break;
    case capfmt::Shape::Record:
      for (size_t f = 0; f < k.fieldCount; ++f)
        if (testedField(k.fields[f]))
          c.fields.push_back({&k, &k.fields[f], order * 64 + static_cast<int>(f), std::string(k.ext) + "." + k.fields[f].name});
      break;
  }
}

}  // namespace

Catalogue makeCatalogue() {
  Catalogue c;
  // The index passed here becomes the array's item id, so the arrays come out in file order.
  for (size_t i = 0; i < capfmt::kFileKindCount; ++i) addItems(c, capfmt::kFileKinds[i], static_cast<int>(i));
  return c;
}

size_t arrayIndexOf(const Catalogue& c, int id) {
  for (size_t a = 0; a < c.arrays.size(); ++a)
    if (c.arrays[a].order == id) return a;
  // Returning the size means "no such array", so callers compare the result against arrays.size().
  return c.arrays.size();
}

std::string itemName(const Catalogue& c, int id) {
  if (id == kFramesId) return "frames";
  if (id == kPairId) return "pair";
  // Id 1003 names fields[3].
  if (id >= kFieldBase) return c.fields[static_cast<size_t>(id - kFieldBase)].name;
  return capfmt::kFileKinds[static_cast<size_t>(id)].ext;
}

std::pair<size_t, size_t> orient(const Catalogue& c, size_t a, size_t b) {
  const size_t wa = capfmt::elemBytes(c.arrays[a].kind->elem), wb = capfmt::elemBytes(c.arrays[b].kind->elem);
  // Given a 1-byte and a 2-byte array, the 1-byte one becomes the target.
  if (wa != wb) return wa < wb ? std::pair{a, b} : std::pair{b, a};
  // With equal widths, the file later in kFileKinds is the target.
  return c.arrays[a].order > c.arrays[b].order ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace irreport::rel
