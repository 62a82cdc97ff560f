// The analysis of a capture, computed once.
#include "analysis/analysis.h"

#include <set>

namespace irreport {

Analysis analyseCapture(const Capture& cap, const FinderOptions& finder) {
  Analysis a;
  a.changes = computeChanges(cap);
  a.fields = classifyFields(cap);
  a.relations = findRelationFindings(cap, finder);
  // Files from another frame than their pair's raw are no evidence of what
  // FFC changes.
  MixedFiles mixed;
  for (const PairMix& m : a.relations.mixedPairs) mixed[m.pair].insert(m.mixed.begin(), m.mixed.end());
  a.ffc = summariseFfc(cap, a.fields, mixed);
  return a;
}

}  // namespace irreport
