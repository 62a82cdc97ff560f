// The whole self-contained HTML page for one capture.
#pragma once
#include <string>

#include "capture_model.h"
#include "relation_finder.h"

namespace irreport {

std::string buildPage(const Capture& cap);
// With the relation finder's findings as the first section.
std::string buildPage(const Capture& cap, const std::vector<Relation>& relations);

}  // namespace irreport
