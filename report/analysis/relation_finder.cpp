// The relation finder: one pass over the pairs for the per-pair kinds, the
// temporal passes over the transitions inside each FFC phase, then the
// decisions, the folding and the evidence of what holds.
#include "analysis/relation_finder.h"

#include "analysis/field_classes.h"
#include "analysis/relation_decision.h"
#include "analysis/relation_evidence.h"
#include "analysis/relation_state.h"

namespace irreport {

namespace {

using namespace rel;

// Fields that take two values over the run.
std::vector<bool> changingFields(const Capture& cap, const Catalogue& cat) {
  std::vector<bool> changing(cat.fields.size(), false);
  for (size_t k = 0; k < cat.fields.size(); ++k) {
    std::optional<int64_t> first;
    for (size_t i = 0; i < cap.pairs.size() && !changing[k]; ++i)
      if (const auto v = fieldValue(cap, i, cat.fields[k])) {
        if (first && *first != *v) changing[k] = true;
        if (!first) first = v;
      }
  }
  return changing;
}

// The decoded values of every pair at 8 bytes per element of the files.
size_t decodedBytes(const Capture& cap) {
  size_t elements = 0;
  for (const PairFiles& p : cap.pairs)
    for (const auto& [ext, file] : p.files) elements += file.bytes.size();
  return elements * sizeof(int64_t);
}

// The per-pair pass. Every pair is kept decoded for the later passes when
// that fits the budget; else only the pair before the current one is, and
// each later pass decodes the pairs again.
void perPairPass(Finder& f, size_t budget) {
  const size_t n = f.cap.pairs.size();
  const bool keep = decodedBytes(f.cap) <= budget;
  PairData prev;
  if (keep) f.kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    PairData* before = keep ? (i > 0 ? &f.kept.back() : nullptr) : (prev.loaded ? &prev : nullptr);
    PairData cur = loadPair(f.cap, f.cat, i, false, before);
    pairKinds(f, cur, before);
    if (keep)
      f.kept.push_back(std::move(cur));
    else
      prev = std::move(cur);
  }
}

}  // namespace

std::vector<Relation> findRelations(const Capture& cap, const FinderOptions& options) {
  const size_t n = cap.pairs.size();
  if (n < static_cast<size_t>(kMinTestable)) return {};
  Finder f{cap, makeCatalogue(), {}, {}, {}, {}, {}, {}, {}};
  f.map = displayToSensor(cap.geo.dispW, cap.geo.dispH, cap.geo.sensW, cap.geo.sensH);
  f.phase = pairPhases(n, cap.ffcOn, cap.ffcOff);
  f.changing = changingFields(cap, f.cat);
  perPairPass(f, options.decodedBudget);
  temporalKinds(f);
  std::vector<Relation> out;
  for (Found& x : foldRelations(decideRelations(f))) {
    const Tally* t = findTally(f, x.kind, x.target, x.source);
    if (!t) t = findTally(f, x.kind, x.source, x.target);
    if (t) addEvidence(f, x, *t);
    out.push_back(std::move(x.r));
  }
  return out;
}

}  // namespace irreport
