// The change view: the changes from one pair to the next as a coloured grid
// with the FFC pairs marked.
#pragma once
#include <string>
#include <vector>

#include "load/capture_model.h"
#include "analysis/change_stats.h"
#include "analysis/pair_integrity.h"

namespace irreport {

// The legend above the grid, its colour samples from the cells' own scale.
std::string changeLegendHtml();

// table#changes for the tables that change (and a last row "mixed frames"
// when some pair mixes frames), ul#unchanged and ul#never-dumped for the others.
std::string changeViewHtml(const Capture& cap, const std::vector<TableChanges>& changes,
                           const std::vector<PairMix>& mixed = {});

}  // namespace irreport
