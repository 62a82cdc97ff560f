// The whole self-contained HTML page for one capture.
#pragma once
#include <string>

#include "analysis/analysis.h"
#include "load/capture_model.h"

namespace irreport {

// `reportText`: the saved report as read (embedded for download), or null.
// The page shows `analysis` as it is: it computes nothing of its own.
std::string buildPage(const Capture& cap, const Analysis& analysis, const std::string* reportText = nullptr);

}  // namespace irreport
