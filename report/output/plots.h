// The page's plots: counters, window fields, frames per pair and the
// sample points' raw values, each over the pairs.
#pragma once
#include <string>

#include "load/capture_model.h"

namespace irreport {

// carried: null to draw every plot here; else each plot is a placeholder the
// page script draws, its data appended to *carried (see plotOrPlaceholder).
std::string plotsHtml(const Capture& cap, std::string* carried = nullptr);

}  // namespace irreport
