// What changed from one pair to the next: the byte-level difference between
// two dumps of the same table, per table and pair.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "load/capture_model.h"

namespace irreport {

struct ByteDiff {
  size_t differing = 0;    // bytes that differ, bytes beyond the shorter file included
  size_t span = 0;         // length of the longer file
  int64_t firstOffset = -1;  // first differing offset, -1 when identical
};

ByteDiff diffBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);

// Fraction of differing bytes in 0..1 (0 for two empty files).
double diffFraction(const ByteDiff& d);

enum class CellState {
  NoFile,    // neither this pair nor the previous one has the file
  First,     // present, nothing to compare with (first pair, or previous pair has no files)
  Appeared,  // present, absent in the previous pair
  Gone,      // absent, present in the previous pair
  Compared,  // present in both
};

struct ChangeCell {
  CellState state = CellState::NoFile;
  ByteDiff diff;    // for Appeared/Gone: the whole file counts as changed
  size_t size = 0;  // this pair's file length
};

struct TableChanges {
  std::string table;
  std::vector<ChangeCell> cells;  // one per pair
  bool everPresent = false;
  bool everChanges = false;
};

// The tables and buffers compared from pair to pair, in the order the page
// shows them: every file kind of the capture format but the images (display
// images, the frames and temperature maps the SDK's calls return, the colour
// bar), the device's tables and buffers first, the pair's own records last.
std::vector<const capfmt::FileKind*> changeTables();

std::vector<TableChanges> computeChanges(const Capture& cap);

}  // namespace irreport
