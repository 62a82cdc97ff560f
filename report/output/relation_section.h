// The page's "Relations" section with the evidence of each relation.
#pragma once
#include <string>
#include <vector>

#include "analysis/relation_finder.h"
#include "load/capture_model.h"

namespace irreport {

// The page's section: <section id="relations"> with one entry per relation,
// each opening its evidence and naming the pairs where it fails, then the
// "Holds in part" list. carried: null to draw the evidence plots here; else
// they are placeholders the page script draws, their data appended to
// *carried (see plotOrPlaceholder).
std::string relationsHtml(const Capture& cap, const RelationFindings& found, std::string* carried = nullptr);

}  // namespace irreport
