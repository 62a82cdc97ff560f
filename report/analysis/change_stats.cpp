// What changed from one pair to the next.
#include "analysis/change_stats.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace irreport {

ByteDiff diffBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  ByteDiff d;
  const size_t common = std::min(before.size(), after.size());
  d.span = std::max(before.size(), after.size());
  d.differing = d.span - common;
  // Skip equal 64-byte blocks with memcmp; most of a buffer rarely moves.
  constexpr size_t kBlock = 64;
  size_t i = 0;
  while (i < common) {
    const size_t n = std::min(kBlock, common - i);
    if (std::memcmp(before.data() + i, after.data() + i, n) != 0) {
      for (size_t k = i; k < i + n; ++k) {
        if (before[k] != after[k]) {
          if (d.firstOffset < 0) d.firstOffset = static_cast<int64_t>(k);
          ++d.differing;
        }
      }
    }
    i += n;
  }
  if (d.firstOffset < 0 && d.differing > 0) d.firstOffset = static_cast<int64_t>(common);
  return d;
}

double diffFraction(const ByteDiff& d) {
  return d.span ? static_cast<double>(d.differing) / static_cast<double>(d.span) : 0.0;
}

namespace {

// An image rather than a table: drawn, not compared byte by byte.
bool isImage(const capfmt::FileKind& k) {
  const bool frame = k.shape == capfmt::Shape::Sensor && !k.prefixAllowed;  // raw, t32: returned by the SDK's calls
  return k.shape == capfmt::Shape::Display || k.shape == capfmt::Shape::Display3 ||
         k.shape == capfmt::Shape::Callback3 || frame || k.when == capfmt::When::ColourBar;
}

// The pair's own records (its state snapshot's windows, the frame header and
// its colour table): after the device's tables, in this order.
constexpr const char* kPairRecords[] = {"win", "win2", "hdr", "pal"};

}  // namespace

std::vector<const capfmt::FileKind*> changeTables() {
  std::vector<const capfmt::FileKind*> rows;
  auto isRecord = [](const capfmt::FileKind& k) {
    return std::any_of(std::begin(kPairRecords), std::end(kPairRecords), [&](const char* e) { return std::strcmp(e, k.ext) == 0; });
  };
  for (const capfmt::FileKind& k : capfmt::kFileKinds)
    if (!isImage(k) && !isRecord(k)) rows.push_back(&k);
  for (const char* ext : kPairRecords) rows.push_back(capfmt::findFileKind(ext));
  return rows;
}

std::vector<TableChanges> computeChanges(const Capture& cap) {
  std::vector<TableChanges> all;
  for (const capfmt::FileKind* kind : changeTables()) {
    const char* table = kind->ext;
    TableChanges t;
    t.table = table;
    Bytes prev;
    bool prevPairHasFiles = false;
    for (const PairFiles& pair : cap.pairs) {
      const Bytes cur = pairBytes(pair, table);
      ChangeCell c;
      if (cur) {
        c.size = cur->size();
        t.everPresent = true;
        if (prev) {
          c.state = CellState::Compared;
          c.diff = diffBytes(*prev, *cur);
        } else if (prevPairHasFiles) {
          c.state = CellState::Appeared;
          c.diff = diffBytes({}, *cur);
        } else {
          c.state = CellState::First;
        }
      } else if (prev) {
        c.state = CellState::Gone;
        c.diff = diffBytes(*prev, {});
      }
      if (c.state == CellState::Appeared || c.state == CellState::Gone ||
          (c.state == CellState::Compared && c.diff.differing))
        t.everChanges = true;
      t.cells.push_back(c);
      prev = cur;
      prevPairHasFiles = !pair.files.empty();
    }
    all.push_back(std::move(t));
  }
  return all;
}

}  // namespace irreport
