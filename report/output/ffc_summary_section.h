// The page's first section, "What changes at FFC": the FFC summary as a
// table, most changed first, with the legend of the field classes.
#pragma once
#include <string>

#include "analysis/ffc_summary.h"
#include "load/capture_model.h"

namespace irreport {

// One line defining constant / phase / counter / noisy (id "class-legend";
// the page script shows it again where the explorer lists the classes).
std::string classLegendHtml();

// <section id="ffc-summary">: one row per changing field or file, each
// carrying what the page script needs to open it in the explorer and plot
// it (data-ext, data-off, data-plot-off, data-type).
std::string ffcSummaryHtml(const Capture& cap, const FfcSummary& summary);

}  // namespace irreport
