// The analysis of a capture, computed once.
#include "analysis/analysis.h"

#include <set>

namespace irreport {

Analysis analyseCapture(const Capture& cap) {
  Analysis a;
  a.changes = computeChanges(cap);
  a.fields = classifyFields(cap);
  a.relations = findRelationFindings(cap);
  // The pairs that mix two frames are no evidence of what FFC changes.
  std::set<int> mixed;
  for (const PairMix& m : a.relations.mixedPairs) mixed.insert(m.pair);
  a.ffc = summariseFfc(cap, a.fields, mixed);
  return a;
}

}  // namespace irreport
