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

// The unit's bytes in each pair (empty where the pair has no file or is left out).
std::vector<std::vector<uint8_t>> sliceOf(const std::vector<const std::vector<uint8_t>*>& files, const Unit& u) {
  std::vector<std::vector<uint8_t>> out(files.size());
  const size_t width = capfmt::elemBytes(u.type);
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i] || files[i]->size() <= u.offset) continue;
    const size_t end = u.count ? std::min<size_t>(files[i]->size(), u.offset + u.count * width) : files[i]->size();
    out[i].assign(files[i]->begin() + static_cast<std::ptrdiff_t>(u.offset), files[i]->begin() + static_cast<std::ptrdiff_t>(end));
  }
  return out;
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

// Per-phase values over the evidence pairs; the series (a pair's mean) and
// its steps at the switches and spread within the phases; the element that
// steps most.
void measure(FfcRow& row, const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases) {
  const size_t width = capfmt::elemBytes(row.type);
  std::array<double, kPhaseCount> sums{};
  std::array<uint64_t, kPhaseCount> counts{};
  std::vector<double> now, before;
  double moved = 0, gaps = 0, best = -1, mean = 0, prevMean = 0;
  std::optional<size_t> prev;
  for (size_t i = 0; i < files.size(); ++i) {
    const uint64_t have = files[i] ? std::min<uint64_t>(row.elements, files[i]->size() / width) : 0;
    if (!have) continue;
    readNumbers(files[i]->data(), have, row.type, now);
    const auto ph = static_cast<size_t>(phases[i]);
    PhaseValues& pv = row.phases[ph];
    const auto [lo, hi] = std::minmax_element(now.begin(), now.end());
    pv.min = counts[ph] ? std::min(pv.min, *lo) : *lo;
    pv.max = counts[ph] ? std::max(pv.max, *hi) : *hi;
    double sum = 0;
    for (double v : now) sum += v;
    counts[ph] += have;
    sums[ph] += sum;
    ++pv.pairs;
    mean = sum / static_cast<double>(have);
    if (prev && phases[*prev] == phases[i]) {
      moved += std::fabs(mean - prevMean);
      gaps += static_cast<double>(i - *prev);
    } else if (prev && phases[i] == phases[*prev] + 1) {
      row.steps[ph - 1] = mean - prevMean;
      largestStep(row, before, now, best);
    }
    prev = i;
    prevMean = mean;
    std::swap(before, now);
  }
  for (size_t p = 0; p < kPhaseCount; ++p)
    if (counts[p]) row.phases[p].mean = sums[p] / static_cast<double>(counts[p]);
  row.spread = gaps > 0 ? moved / gaps : 0;
  row.score = scoreOf(row);
}

// The analysis' classes of a whole file at `type`, or null.
const FileClasses* classesOf(const FieldClasses& fields, const capfmt::FileKind& kind, capfmt::Elem type) {
  for (const FileClasses& fc : fields.files)
    if (fc.kind == &kind && fc.type == type) return &fc;
  return nullptr;
}

// The row of one unit, classified here unless `known`; none when it holds
// no element or none that changes.
std::optional<FfcRow> rowOf(const capfmt::FileKind& kind, const Unit& u,
                            const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases,
                            const FileClasses* known) {
  const FileClasses fc = known ? *known : classifyFile(files, phases, u.type);
  if (fc.elements == 0 || fc.counts[static_cast<size_t>(FieldClass::Constant)] == fc.elements) return std::nullopt;
  FfcRow row;
  row.kind = &kind;
  row.field = u.field;
  row.offset = u.offset;
  row.elements = fc.elements;
  row.type = u.type;
  row.counts = fc.counts;
  row.cls = mainClass(fc.counts);
  row.plotOffset = u.offset;
  measure(row, files, phases);
  return row;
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
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    std::vector<const std::vector<uint8_t>*> files(cap.pairs.size(), nullptr);
    std::vector<Bytes> read(cap.pairs.size());
    bool any = false, leftOut = false;
    for (size_t i = 0; i < cap.pairs.size(); ++i) {
      const DumpFile* f = findFile(cap.pairs[i], kind.ext);
      if (!f) continue;
      const auto m = mixed.find(static_cast<int>(i));
      if (m != mixed.end() && m->second.count(kind.ext)) {
        leftOut = true;
        continue;
      }
      read[i] = fileBytes(*f);
      files[i] = read[i].get();
      any = true;
    }
    if (!any) continue;
    for (const Unit& u : unitsOf(kind)) {
      // A field is judged on its own bytes, a whole file on the files as they are.
      const bool whole = u.field.empty();
      const auto slices = whole ? std::vector<std::vector<uint8_t>>{} : sliceOf(files, u);
      std::vector<const std::vector<uint8_t>*> ptrs = files;
      if (!whole)
        for (size_t i = 0; i < ptrs.size(); ++i) ptrs[i] = files[i] && !slices[i].empty() ? &slices[i] : nullptr;
      const FileClasses* known = whole && !leftOut ? classesOf(fields, kind, u.type) : nullptr;
      if (auto row = rowOf(kind, u, ptrs, phases, known)) out.rows.push_back(std::move(*row));
    }
  }
  // Highest score first; then the larger step for its size; then the order of the files.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const FfcRow& a, const FfcRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return relativeStep(a) > relativeStep(b);
  });
  return out;
}

}  // namespace irreport
