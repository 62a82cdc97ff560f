// The contact sheet: one row per pair with its images as embedded PNGs; a
// long run shows a bounded choice of pairs.
#pragma once
#include <string>
#include <vector>

#include "load/capture_model.h"

namespace irreport {

// Runs of up to this many pairs show every pair; longer ones at most
// kContactRows: the first and last pair, the pairs on each side of each FFC
// switch, the pairs with notes, and evenly spaced pairs, in pair order.
constexpr int kContactAllPairs = 32;
constexpr int kContactRows = 16;
std::vector<int> contactPairs(const Capture& cap);

std::string contactSheetHtml(const Capture& cap);

}  // namespace irreport
