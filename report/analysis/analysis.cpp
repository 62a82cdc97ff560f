// The analysis of a capture, computed once.
#include "analysis/analysis.h"

namespace irreport {

Analysis analyseCapture(const Capture& cap) {
  Analysis a;
  a.changes = computeChanges(cap);
  a.fields = classifyFields(cap);
  a.relations = findRelationFindings(cap);
  return a;
}

}  // namespace irreport
