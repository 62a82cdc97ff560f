// The relation finder's decisions: which tallied tests become relations
// (the 90% rule, simplest form first, one statistic per field, temporal
// kinds only between arrays without a per-pair relation), their typed
// parameters, and the folding of equal arrays and fields into one name and
// of look-up maps from exact images of one array into maps from the first.
#pragma once
#include <vector>

#include "analysis/relation_state.h"

namespace irreport::rel {

// A relation with the kind and items its tally is filed under.
struct Found {
  Relation r;
  int kind, target, source;
};

// Every tallied test that holds in the share `share` of its testable pairs
// (kHoldShare: reported; kPartShare: holds in part), in the catalogue's order.
std::vector<Found> decideRelations(const Finder& f, Share share);

// The relations as they are stated: members of an equality class against
// its first member; of the relations that say the same between equal arrays
// or exact images of one another only one, through the first members when
// it holds there. A relation not stated through another member is never
// left out.
std::vector<Found> foldRelations(std::vector<Found> found);

}  // namespace irreport::rel
