// What changes at FFC, row by row: a record's fields one by one, any other
// file as a whole.
#include "analysis/ffc_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "format/capture_format.h"

namespace irreport {

namespace {

// A part of a file judged as one row: a record field, or the whole file.
struct Unit {
  std::string field;
  uint64_t offset = 0, count = 0;  // count 0: as many elements as the largest file holds
  capfmt::Elem type = capfmt::Elem::U8;
};

std::vector<Unit> unitsOf(const capfmt::FileKind& kind) {
  std::vector<Unit> units;
  for (size_t f = 0; f < kind.fieldCount; ++f)
    units.push_back({kind.fields[f].name, kind.fields[f].offset, kind.fields[f].count, kind.fields[f].type});
  if (units.empty()) units.push_back({"", 0, 0, kind.elem});
  return units;
}

// The unit's bytes of a file: a field's own, or the whole file; none when
// the file ends before the field.
std::pair<const uint8_t*, size_t> sliceOf(const std::vector<uint8_t>& file, const Unit& u) {
  if (u.field.empty()) return {file.data(), file.size()};
  if (file.size() <= u.offset) return {nullptr, 0};
  const size_t width = capfmt::elemBytes(u.type);
  const size_t end = u.count ? std::min<size_t>(file.size(), u.offset + u.count * width) : file.size();
  return {file.data() + u.offset, end - u.offset};
}

FieldClass mainClass(const std::array<uint64_t, 4>& counts) {
  FieldClass best = FieldClass::Noisy;
  uint64_t most = 0;
  for (FieldClass c : {FieldClass::Phase, FieldClass::Counter, FieldClass::Noisy})
    if (counts[static_cast<size_t>(c)] > most) {
      most = counts[static_cast<size_t>(c)];
      best = c;
    }
  return best;
}

// The numbers of the first `n` elements at `p`.
void readNumbers(const uint8_t* p, uint64_t n, capfmt::Elem type, std::vector<double>& out) {
  const size_t width = capfmt::elemBytes(type);
  out.resize(n);
  for (uint64_t e = 0; e < n; ++e) out[e] = elementNumber(elementBits(p + e * width, width), type);
}

// The element that changes most from `before` to `after` (a switch's two
// pairs), if it changes more than `best`.
void largestStep(FfcRow& row, const std::vector<double>& before, const std::vector<double>& after, double& best) {
  const size_t width = capfmt::elemBytes(row.type);
  for (size_t e = 0; e < std::min(before.size(), after.size()); ++e) {
    const double d = std::fabs(after[e] - before[e]);
    if (d > best) {
      best = d;
      row.plotOffset = row.offset + e * width;
    }
  }
}

// A NaN among the values gives no score rather than an order that is not one.
double scoreOf(const FfcRow& row) {
  double score = 0;
  for (const auto& s : row.steps) {
    if (!s || !(std::fabs(*s) > 0) || std::isnan(row.spread)) continue;
    score = std::max(score, row.spread > 0 ? std::fabs(*s) / row.spread : std::numeric_limits<double>::infinity());
  }
  return score;
}

// A row measured pair by pair: per-phase values over the evidence pairs;
// the series (a pair's mean) and its steps at the switches and spread
// within the phases; the element that steps most.
struct Measure {
  FfcRow row;
  std::array<double, kPhaseCount> sums{};
  std::array<uint64_t, kPhaseCount> counts{};
  std::vector<double> now, before;
  double moved = 0, gaps = 0, best = -1, prevMean = 0;
  std::optional<size_t> prev;
  int prevPhase = -1;
};

void measurePair(Measure& m, const uint8_t* bytes, size_t size, size_t pair, int phase) {
  FfcRow& row = m.row;
  const uint64_t have = size / capfmt::elemBytes(row.type);
  if (!have) return;
  readNumbers(bytes, have, row.type, m.now);
  const auto ph = static_cast<size_t>(phase);
  PhaseValues& pv = row.phases[ph];
  const auto [lo, hi] = std::minmax_element(m.now.begin(), m.now.end());
  pv.min = m.counts[ph] ? std::min(pv.min, *lo) : *lo;
  pv.max = m.counts[ph] ? std::max(pv.max, *hi) : *hi;
  double sum = 0;
  for (double v : m.now) sum += v;
  m.counts[ph] += have;
  m.sums[ph] += sum;
  ++pv.pairs;
  const double mean = sum / static_cast<double>(have);
  if (m.prev && m.prevPhase == phase) {
    m.moved += std::fabs(mean - m.prevMean);
    m.gaps += static_cast<double>(pair - *m.prev);
  } else if (m.prev && phase == m.prevPhase + 1) {
    row.steps[ph - 1] = mean - m.prevMean;
    largestStep(row, m.before, m.now, m.best);
  }
  m.prev = pair;
  m.prevPhase = phase;
  m.prevMean = mean;
  std::swap(m.before, m.now);
}

void finishMeasure(Measure& m) {
  FfcRow& row = m.row;
  for (size_t p = 0; p < kPhaseCount; ++p)
    if (m.counts[p]) row.phases[p].mean = m.sums[p] / static_cast<double>(m.counts[p]);
  row.spread = m.gaps > 0 ? m.moved / m.gaps : 0;
  row.score = scoreOf(row);
}

// The analysis' classes of a whole file at `type`, or null.
const FileClasses* classesOf(const FieldClasses& fields, const capfmt::FileKind& kind, capfmt::Elem type) {
  for (const FileClasses& fc : fields.files)
    if (fc.kind == &kind && fc.type == type) return &fc;
  return nullptr;
}

// One unit as the pairs go by: its classes (unless the analysis' are
// reused) and its measures.
struct UnitRun {
  Unit u;
  const FileClasses* known = nullptr;
  ClassState classes;
  Measure measure;
};

UnitRun startUnit(const capfmt::FileKind& kind, const Unit& u, const FileClasses* known) {
  UnitRun run{u, known, startClasses(u.type), {}};
  FfcRow& row = run.measure.row;
  row.kind = &kind;
  row.field = u.field;
  row.offset = u.offset;
  row.type = u.type;
  row.plotOffset = u.offset;
  return run;
}

void addPair(UnitRun& run, const std::vector<uint8_t>& file, size_t pair, int phase) {
  const auto [bytes, size] = sliceOf(file, run.u);
  if (!bytes) return;
  if (!run.known) addFile(run.classes, bytes, size, pair, phase);
  measurePair(run.measure, bytes, size, pair, phase);
}

// The unit's row; none when it holds no element or none that changes.
std::optional<FfcRow> finishUnit(UnitRun& run) {
  const FileClasses fc = run.known ? *run.known : finishClasses(run.classes);
  if (fc.elements == 0 || fc.counts[static_cast<size_t>(FieldClass::Constant)] == fc.elements) return std::nullopt;
  finishMeasure(run.measure);
  FfcRow row = std::move(run.measure.row);
  row.elements = fc.elements;
  row.counts = fc.counts;
  row.cls = mainClass(fc.counts);
  return row;
}

// Whether some pair's file of the kind is left out as mixed.
bool anyLeftOut(const Capture& cap, const capfmt::FileKind& kind, const MixedFiles& mixed) {
  for (const auto& [pair, kinds] : mixed)
    if (pair >= 0 && static_cast<size_t>(pair) < cap.pairs.size() && kinds.count(kind.ext) &&
        findFile(cap.pairs[static_cast<size_t>(pair)], kind.ext))
      return true;
  return false;
}

// The step as a share of the values' size, to order rows of equal score.
double relativeStep(const FfcRow& r) {
  double step = 0, size = 1;
  for (const auto& s : r.steps)
    if (s) step = std::max(step, std::fabs(*s));
  for (const PhaseValues& p : r.phases)
    if (p.pairs) size = std::max({size, std::fabs(p.min), std::fabs(p.max)});
  const double share = step / size;
  return std::isnan(share) ? 0 : share;
}

}  // namespace

FfcSummary summariseFfc(const Capture& cap, const FieldClasses& fields, const MixedFiles& mixed) {
  FfcSummary out;
  out.ffcOn = fields.ffcOn;
  out.ffcOff = fields.ffcOff;
  for (const auto& [pair, kinds] : mixed) out.mixedPairs.push_back(pair);
  const auto phases = pairPhases(cap.pairs.size(), fields.ffcOn, fields.ffcOff);
  // One kind at a time, pair by pair: one file in memory, and the running
  // state of each of its rows.
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    // A field is judged on its own bytes, a whole file on the files as they
    // are, with the analysis' classes when no file of the kind is left out.
    const bool leftOut = anyLeftOut(cap, kind, mixed);
    std::vector<UnitRun> runs;
    for (const Unit& u : unitsOf(kind))
      runs.push_back(startUnit(kind, u, u.field.empty() && !leftOut ? classesOf(fields, kind, u.type) : nullptr));
    bool any = false;
    for (size_t i = 0; i < cap.pairs.size(); ++i) {
      const DumpFile* f = findFile(cap.pairs[i], kind.ext);
      const auto m = mixed.find(static_cast<int>(i));
      if (!f || (m != mixed.end() && m->second.count(kind.ext))) continue;
      const Bytes bytes = fileBytes(*f);
      any = true;
      for (UnitRun& run : runs) addPair(run, *bytes, i, phases[i]);
    }
    if (!any) continue;
    for (UnitRun& run : runs)
      if (auto row = finishUnit(run)) out.rows.push_back(std::move(*row));
  }
  // Highest score first; then the larger step for its size; then the order of the files.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const FfcRow& a, const FfcRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return relativeStep(a) > relativeStep(b);
  });
  return out;
}

}  // namespace irreport
