// The relation finder: one pass over the pairs for the per-pair kinds, the
// temporal passes over the transitions inside each FFC phase, then the
// decisions, the folding and the evidence of what holds.
#include "analysis/relation_finder.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "analysis/field_classes.h"
#include "analysis/relation_decision.h"
#include "analysis/relation_evidence.h"
#include "analysis/relation_state.h"

namespace irreport {

namespace {

using namespace rel;

// Every field's value in every pair: one number per field and pair, the
// record files read once.
std::vector<std::vector<std::optional<int64_t>>> allFieldValues(const Capture& cap, const Catalogue& cat) {
  std::vector<std::vector<std::optional<int64_t>>> out;
  out.reserve(cap.pairs.size());
  for (size_t i = 0; i < cap.pairs.size(); ++i) out.push_back(pairFieldValues(cap, cat, i));
  return out;
}

// Fields that take two values over the run.
std::vector<bool> changingFields(const Finder& f) {
  std::vector<bool> changing(f.cat.fields.size(), false);
  for (size_t k = 0; k < f.cat.fields.size(); ++k) {
    std::optional<int64_t> first;
    for (size_t i = 0; i < f.fields.size() && !changing[k]; ++i)
      if (const auto v = f.fields[i][k]) {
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
    for (const auto& [ext, file] : p.files) elements += file.size;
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
    PairData cur = loadPair(f, i, false, before);
    pairKinds(f, cur, before);
    if (keep)
      f.kept.push_back(std::move(cur));
    else
      prev = std::move(cur);
  }
}

// Why a file of an item is not usable in a pair, or none when it is.
std::optional<FailureCause> unusable(const Finder& f, size_t pair, int id) {
  const int kind = fileKindOf(f.cat, id);
  if (kind < 0) return std::nullopt;
  const capfmt::FileKind& k = capfmt::kFileKinds[static_cast<size_t>(kind)];
  if (!findFile(f.cap.pairs[pair], k.ext)) return FailureCause::Missing;
  if (findIssue(f.cap, static_cast<int>(pair), k.ext)) return FailureCause::Flagged;
  if (id < kFieldBase && !usableFile(f.cap, pair, k)) return FailureCause::Flagged;
  return std::nullopt;
}

// Every failing pair of a finding with its cause: mixed frames, a missing or
// flagged file, else unexplained.
void explainFailures(const Finder& f, const Integrity& in, Found& x) {
  std::vector<FailingPair>& out = x.r.failing;
  for (FailingPair& fp : out)
    if (mixesFor(in, f.cat, fp.pair, x.kind, x.target, x.source)) fp.cause = FailureCause::Mixed;
  for (size_t p = 0; p < f.cap.pairs.size(); ++p) {
    std::optional<FailureCause> cause = unusable(f, p, x.target);
    if (!cause) cause = unusable(f, p, x.source);
    if (cause) out.push_back({static_cast<int>(p), *cause});
  }
  std::sort(out.begin(), out.end(), [](const FailingPair& a, const FailingPair& b) { return a.pair < b.pair; });
}

std::vector<Relation> finish(const Finder& f, const Integrity& in, std::vector<Found> found) {
  std::vector<Relation> out;
  for (Found& x : found) {
    explainFailures(f, in, x);
    const Tally* t = findTally(f, x.kind, x.target, x.source);
    if (!t) t = findTally(f, x.kind, x.source, x.target);
    if (t) addEvidence(f, in, x, *t);
    out.push_back(std::move(x.r));
  }
  return out;
}

std::pair<int, int> unordered(const Found& x) { return {std::min(x.target, x.source), std::max(x.target, x.source)}; }

// What holds in part: in half of the whole testable pairs, between items
// with no reported relation, not between constant arrays only, and not a
// reported relation restated through an array equal to its side in part of
// the pairs.
std::vector<Found> inPart(const Finder& f, const std::vector<Found>& reported) {
  std::set<std::pair<int, int>> said;
  for (const Found& x : reported) said.insert(unordered(x));
  std::vector<Found> part = decideRelations(f, kPartShare), out;
  // Arrays equal to one another in part of the pairs: a relation through one
  // of them that is reported through the other says nothing new.
  std::set<std::tuple<int, int, int>> reportedAs;
  for (const Found& x : reported) reportedAs.insert({x.kind, x.target, x.source});
  std::map<int, std::set<int>> equalInPart;
  for (const Found& x : part)
    if (x.kind == kEqual && !x.r.trivial) {
      equalInPart[x.target].insert(x.source);
      equalInPart[x.source].insert(x.target);
    }
  auto restates = [&](const Found& x) {
    for (int other : equalInPart[x.source])
      if (reportedAs.count({x.kind, x.target, other})) return true;
    for (int other : equalInPart[x.target])
      if (reportedAs.count({x.kind, other, x.source})) return true;
    return false;
  };
  for (Found& x : part)
    if (!x.r.trivial && !said.count(unordered(x)) && !restates(x)) out.push_back(std::move(x));
  return out;
}

}  // namespace

std::vector<Relation> findRelations(const Capture& cap, const FinderOptions& options) {
  return findRelationFindings(cap, options).relations;
}

RelationFindings findRelationFindings(const Capture& cap, const FinderOptions& options) {
  const size_t n = cap.pairs.size();
  if (n < static_cast<size_t>(kMinTestable)) return {};
  Finder f{cap, makeCatalogue(), {}, {}, {}, {}, {}, {}, {}, {}};
  f.map = displayToSensor(cap.geo.dispW, cap.geo.dispH, cap.geo.sensW, cap.geo.sensH);
  f.phase = pairPhases(n, cap.ffcOn, cap.ffcOff);
  f.fields = allFieldValues(cap, f.cat);
  f.changing = changingFields(f);
  perPairPass(f, options.decodedBudget);
  temporalKinds(f);
  Integrity integrity = findMixedPairs(f);
  judgeOverWholePairs(f, integrity);
  std::vector<Found> reported = decideRelations(f, kHoldShare);
  std::vector<Found> part = inPart(f, reported);
  RelationFindings out;
  out.relations = finish(f, integrity, foldRelations(std::move(reported)));
  out.inPart = finish(f, integrity, std::move(part));
  out.mixedPairs = std::move(integrity.pairs);
  return out;
}

}  // namespace irreport
