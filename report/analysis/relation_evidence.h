// The evidence the page shows for a relation: a value per pair for the
// temporal and scalar kinds (with the statistic of the source beside a
// field that equals it), else the density of target against source in the
// first holding pair where both vary; for the per-pair kinds, the pairs
// where the relation is not tested.
#pragma once

#include "analysis/relation_decision.h"

namespace irreport::rel {

void addEvidence(const Finder& f, const Integrity& in, Found& x, const Tally& t);

}  // namespace irreport::rel
