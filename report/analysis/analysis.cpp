// The analysis of a capture, computed once.
#include "analysis/analysis.h"

namespace irreport {

Analysis analyseCapture(const Capture& cap) {
  Analysis a;
  a.changes = computeChanges(cap);
  a.fields = classifyFields(cap);
  // No pair is known to mix two frames yet: the per-pair integrity list
  // will give them here.
  a.ffc = summariseFfc(cap, a.fields, {});
  a.relations = findRelations(cap);
  return a;
}

}  // namespace irreport
