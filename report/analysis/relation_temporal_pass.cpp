// The relation finder's temporal passes, over the transitions inside each
// FFC phase: the first gathers the steps of the scalar fields (counters),
// the buffers that move only at a switch (captured), the fixed differences
// and the sums of the recursive filters' fits; the second checks every
// transition against the pooled fits.
#include <cmath>
#include <map>
#include <tuple>

#include "analysis/relation_state.h"

namespace irreport::rel {

namespace {

// A buffer that moved at the phase's switch, followed through the phase.
struct PhaseCapture {
  bool frozen = true, sourceChanged = false, lag0 = false, lag1 = false;
  int pairs = 0, first = -1;
  double maxDiff0 = 0, maxDiff1 = 0;
};

// A field's value on both sides of a switch and the frames between them.
struct SwitchStep {
  double before = 0, after = 0, frames = 0;
};

struct FieldSteps {
  std::vector<std::pair<double, double>> steps;  // (delta field, delta frames) inside the phases
  std::vector<int> pairs;                        // the pair each step ends at
  std::vector<SwitchStep> switches;
};

using ArrayPair = std::pair<size_t, size_t>;  // target, source (catalogue arrays)

struct TemporalPass {
  Finder& f;
  std::map<ArrayPair, RecursiveSums> sums;
  std::map<ArrayPair, PhaseCapture> captures;  // of the current phase
  std::vector<FieldSteps> fields;
};

// One transition: pair i - 1 to pair i.
struct Transition {
  size_t i = 0;
  const PairData& prev;
  const PairData& cur;
  bool samePhase = false, switchHere = false;
  std::vector<char> moved, comparable;  // per array: same length in both pairs, other values
};

// Ends a phase: each followed buffer that stayed for two pairs while its
// source moved is tallied over the phase's pairs.
void closePhase(TemporalPass& tp) {
  for (auto& [ts, pc] : tp.captures) {
    if (pc.pairs < 2 || !pc.sourceChanged) continue;
    Tally& t = tp.f.tallies[{kCaptured, arrayId(tp.f.cat, ts.first), arrayId(tp.f.cat, ts.second)}];
    const bool holds = pc.frozen && (pc.lag0 || pc.lag1);
    const CapturedSeen seen{pc.lag0 ? 0 : 1, pc.lag0 ? pc.maxDiff0 : pc.maxDiff1};
    for (int k = 0; k < pc.pairs; ++k) record(t, Outcome{true, holds, false}, pc.first + k, seen);
  }
  tp.captures.clear();
}

// The frame count of pair i (its index without a report), or none.
std::optional<double> framesOf(const Finder& f, size_t i) {
  if (!f.cap.log) return static_cast<double>(i);
  const LogPair* lp = findLogPair(f.cap, static_cast<int>(i));
  if (!lp) return std::nullopt;
  return static_cast<double>(lp->frames);
}

// Counters: the step of each field against the step of the frame count.
void fieldSteps(TemporalPass& tp, const Transition& x) {
  const auto x0 = framesOf(tp.f, x.i - 1), x1 = framesOf(tp.f, x.i);
  if (!x0 || !x1) return;
  for (size_t k = 0; k < tp.fields.size(); ++k) {
    const auto& before = x.prev.fields[k];
    const auto& after = x.cur.fields[k];
    if (!tp.f.changing[k] || !before || !after) continue;
    if (x.samePhase && *x1 > *x0) {
      tp.fields[k].steps.emplace_back(static_cast<double>(*after - *before), *x1 - *x0);
      tp.fields[k].pairs.push_back(static_cast<int>(x.i));
    } else if (x.switchHere) {
      tp.fields[k].switches.push_back({static_cast<double>(*before), static_cast<double>(*after), *x1 - *x0});
    }
  }
}

// captured: a target that moves at the switch starts being followed; inside
// the phase it must stay while its source moves.
void followCapture(TemporalPass& tp, const Transition& x, size_t t, size_t s) {
  const Values& t1 = *x.cur.arrays[t];
  const Values& s1 = *x.cur.arrays[s];
  if (x.switchHere && x.comparable[t] && x.moved[t]) {
    PhaseCapture pc;
    pc.first = static_cast<int>(x.i);
    pc.pairs = 1;
    pc.lag0 = !isConstant(t1) && closeValues(t1, s1, pc.maxDiff0);
    pc.lag1 = x.comparable[s] && !isConstant(t1) && closeValues(t1, *x.prev.arrays[s], pc.maxDiff1);
    tp.captures[{t, s}] = pc;
  } else if (x.samePhase) {
    const auto it = tp.captures.find({t, s});
    if (it == tp.captures.end()) return;
    ++it->second.pairs;
    it->second.frozen &= x.comparable[t] && !x.moved[t];
    it->second.sourceChanged |= x.comparable[s] && x.moved[s];
  }
}

using StepKey = std::tuple<size_t, size_t, size_t, size_t>;  // the uids of t and s in both pairs

// difference-fixed, and the recursive filters' sums, inside a phase.
void stepKinds(TemporalPass& tp, const Transition& x, size_t t, size_t s, std::map<StepKey, RecursiveSums>& stepSums) {
  const Values& t0 = *x.prev.arrays[t];
  const Values& s0 = *x.prev.arrays[s];
  const Values& t1 = *x.cur.arrays[t];
  const Values& s1 = *x.cur.arrays[s];
  if (orient(tp.f.cat, t, s).first == t && x.moved[s])
    record(tp.f.tallies[{kDiffFixed, arrayId(tp.f.cat, t), arrayId(tp.f.cat, s)}], testDifferenceFixed(t0, s0, t1, s1),
           static_cast<int>(x.i));
  if (!x.moved[t] || !x.moved[s] || isConstant(s1) || isConstant(t1)) return;
  // Copies of a buffer in both pairs give the same sums: gather once.
  const StepKey key{x.prev.uid[t], x.cur.uid[t], x.prev.uid[s], x.cur.uid[s]};
  auto part = stepSums.find(key);
  if (part == stepSums.end()) {
    part = stepSums.emplace(key, RecursiveSums{}).first;
    addRecursive(part->second, t0, s1, t1, t1.v.size() >= 4096 ? 4 : 1);
  }
  mergeRecursive(tp.sums[{t, s}], part->second);
}

void arrayTransitions(TemporalPass& tp, const Transition& x) {
  const Catalogue& cat = tp.f.cat;
  std::map<StepKey, RecursiveSums> stepSums;
  for (size_t t = 0; t < cat.arrays.size(); ++t) {
    if (cat.arrays[t].role != Role::Sensor || !x.cur.arrays[t]) continue;
    for (size_t s = 0; s < cat.arrays.size(); ++s) {
      if (s == t || cat.arrays[s].role != Role::Sensor || !x.cur.arrays[s]) continue;
      if (x.cur.arrays[s]->v.size() != x.cur.arrays[t]->v.size()) continue;
      followCapture(tp, x, t, s);
      if (x.samePhase && x.comparable[t] && x.comparable[s]) stepKinds(tp, x, t, s, stepSums);
    }
  }
}

Transition transitionAt(const Finder& f, size_t i, const PairData& prev, const PairData& cur) {
  Transition x{i, prev, cur, false, false, {}, {}};
  x.samePhase = i > 0 && f.phase[i] == f.phase[i - 1];
  x.switchHere = i > 0 && !x.samePhase;
  x.moved.assign(f.cat.arrays.size(), 0);
  x.comparable.assign(f.cat.arrays.size(), 0);
  for (size_t a = 0; i > 0 && a < f.cat.arrays.size(); ++a)
    if (cur.arrays[a] && prev.arrays[a] && prev.arrays[a]->v.size() == cur.arrays[a]->v.size()) {
      x.comparable[a] = 1;
      x.moved[a] = !sameValues(*prev.arrays[a], *cur.arrays[a]);
    }
  return x;
}

void gatherPass(TemporalPass& tp) {
  PairSlots slots{tp.f};
  for (size_t i = 0; i < tp.f.cap.pairs.size(); ++i) {
    const PairData& cur = pairAt(slots, i);
    const PairData& prev = i > 0 ? pairAt(slots, i - 1) : cur;
    const Transition x = transitionAt(tp.f, i, prev, cur);
    if (x.switchHere || i == 0) closePhase(tp);
    if (i > 0) fieldSteps(tp, x);
    arrayTransitions(tp, x);
  }
  closePhase(tp);
}

using FitKey = std::tuple<size_t, size_t, size_t, size_t, double, double, double>;  // StepKey and the fit

// The transition from `last` to `cur` against one pooled fit.
void checkTransition(Finder& f, size_t i, const PairData& last, const PairData& cur, const ArrayPair& ts,
                     const RecursiveFit& fit, std::map<FitKey, std::pair<Outcome, double>>& checked) {
  const auto& [t, s] = ts;
  if (!cur.arrays[t] || !cur.arrays[s] || !last.arrays[t] || !last.arrays[s]) return;
  const Values &t0 = *last.arrays[t], &t1 = *cur.arrays[t], &s0 = *last.arrays[s], &s1 = *cur.arrays[s];
  if (t0.v.size() != t1.v.size() || s1.v.size() != t1.v.size() || s0.v.size() != s1.v.size()) return;
  if (sameValues(s0, s1) || sameValues(t0, t1) || isConstant(s1) || isConstant(t1)) return;
  const Key key{kRecursive, arrayId(f.cat, t), arrayId(f.cat, s)};
  if (abandoned(f, key)) return;
  // Copies of the same buffers under the same fit: checked once.
  const FitKey seenKey{last.uid[t], cur.uid[t], last.uid[s], cur.uid[s], fit.alpha, fit.beta, fit.c};
  auto seen = checked.find(seenKey);
  if (seen == checked.end()) {
    double worst = 0;
    const Outcome o = checkRecursive(fit, t0, s1, t1, worst);
    seen = checked.emplace(seenKey, std::pair{o, worst}).first;
  }
  const auto& [o, worst] = seen->second;
  record(f.tallies[key], o, static_cast<int>(i), RecursiveSeen{fit.alpha, fit.beta, fit.c, worst});
}

// Recursive filters: every transition inside a phase against the pooled fit.
void recursivePass(TemporalPass& tp) {
  std::map<ArrayPair, RecursiveFit> fits;
  for (const auto& [ts, s] : tp.sums) {
    const RecursiveFit fit = solveRecursive(s);
    if (fit.valid) fits[ts] = fit;
  }
  if (fits.empty()) return;
  PairSlots slots{tp.f};
  for (size_t i = 1; i < tp.f.cap.pairs.size(); ++i) {
    const PairData& cur = pairAt(slots, i);
    const PairData& last = pairAt(slots, i - 1);
    if (tp.f.phase[i] != tp.f.phase[i - 1]) continue;
    std::map<FitKey, std::pair<Outcome, double>> checked;
    for (const auto& [ts, fit] : fits) checkTransition(tp.f, i, last, cur, ts, fit, checked);
  }
}

// Through a switch the count either goes on at the rate, or starts again:
// then it holds no more than the frames since the switch give.
CounterReset resetAtSwitches(const std::vector<SwitchStep>& switches, double rate) {
  int resets = 0, continues = 0;
  for (const SwitchStep& sw : switches) {
    const double expected = rate * sw.frames, tol = kCounterTolerance * std::fabs(expected);
    if (std::fabs(sw.after - sw.before - expected) <= tol)
      ++continues;
    else if (std::fabs(sw.after) <= std::fabs(expected) + tol)
      ++resets;
  }
  const int n = static_cast<int>(switches.size());
  return n == 0 ? CounterReset::None : resets == n ? CounterReset::Resets : continues == n ? CounterReset::Continues
                                                                                            : CounterReset::Mixed;
}

// Counters: one rate over every step inside the phases, each step within
// the tolerance of it.
void counterKinds(TemporalPass& tp) {
  for (size_t k = 0; k < tp.fields.size(); ++k) {
    const FieldSteps& fs = tp.fields[k];
    double sf = 0, sx = 0;
    bool moves = false;
    for (const auto& [df, dx] : fs.steps) {
      sf += df;
      sx += dx;
      moves |= df != 0;
    }
    if (!moves || sx <= 0) continue;
    const double rate = sf / sx;
    if (rate == 0) continue;
    Tally& t = tp.f.tallies[{kCounter, fieldId(k), tp.f.cap.log ? kFramesId : kPairId}];
    for (size_t j = 0; j < fs.steps.size(); ++j) {
      const auto [df, dx] = fs.steps[j];
      const double dev = std::fabs(df - rate * dx);
      const bool holds = dev <= kCounterTolerance * std::fabs(rate * dx);
      record(t, Outcome{true, holds, false}, fs.pairs[j], CounterSeen{rate, dev});
    }
    t.reset = resetAtSwitches(fs.switches, rate);
  }
}

}  // namespace

void temporalKinds(Finder& f) {
  TemporalPass tp{f, {}, {}, std::vector<FieldSteps>(f.cat.fields.size())};
  gatherPass(tp);
  recursivePass(tp);
  counterKinds(tp);
}

}  // namespace irreport::rel
