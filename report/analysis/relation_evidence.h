// The evidence the page shows for a relation: a value per pair for the
// temporal and scalar kinds, else the density of target against source in
// the first holding pair.
#pragma once

#include "analysis/relation_decision.h"

namespace irreport::rel {

void addEvidence(const Finder& f, Found& x, const Tally& t);

}  // namespace irreport::rel
