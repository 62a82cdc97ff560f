// The whole self-contained HTML page for one capture.
#pragma once
#include <string>

#include "analysis/analysis.h"
#include "load/capture_model.h"
#include "output/page_data.h"

namespace irreport {

// `reportText`: the saved report as read (embedded for download), or null.
// The page shows `analysis` as it is: it computes nothing of its own.
// `files`: whether the page holds the pair files or links to the capture
// folder (the user opens it from the page).
std::string buildPage(const Capture& cap, const Analysis& analysis, const std::string* reportText = nullptr,
                      PageFiles files = PageFiles::Embedded);

}  // namespace irreport
