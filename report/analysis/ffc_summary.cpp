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

// Per-phase values, the per-pair series (mean of the elements a pair has) and
// the element that changes most across a switch.
void measure(FfcRow& row, const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases) {
  const size_t width = capfmt::elemBytes(row.type);
  std::vector<std::optional<double>> series(files.size());
  std::array<double, kPhaseCount> sums{};
  std::array<uint64_t, kPhaseCount> counts{};
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    const uint64_t have = std::min<uint64_t>(row.elements, files[i]->size() / width);
    if (!have) continue;
    PhaseValues& pv = row.phases[static_cast<size_t>(phases[i])];
    double sum = 0;
    for (uint64_t e = 0; e < have; ++e) {
      const double v = elementNumber(elementBits(files[i]->data() + e * width, width), row.type);
      sum += v;
      if (counts[static_cast<size_t>(phases[i])]++ == 0) {
        pv.min = pv.max = v;
      } else {
        pv.min = std::min(pv.min, v);
        pv.max = std::max(pv.max, v);
      }
    }
    ++pv.pairs;
    sums[static_cast<size_t>(phases[i])] += sum;
    series[i] = sum / static_cast<double>(have);
  }
  for (size_t p = 0; p < kPhaseCount; ++p)
    if (counts[p]) row.phases[p].mean = sums[p] / static_cast<double>(counts[p]);

  double moved = 0, gaps = 0, bestStep = -1;
  std::optional<size_t> prev;
  for (size_t i = 0; i < series.size(); ++i) {
    if (!series[i]) continue;
    if (prev && phases[*prev] == phases[i]) {
      moved += std::fabs(*series[i] - *series[*prev]);
      gaps += static_cast<double>(i - *prev);
    } else if (prev && phases[i] == phases[*prev] + 1 && phases[i] >= 1) {
      row.steps[static_cast<size_t>(phases[i] - 1)] = *series[i] - *series[*prev];
      // The element to plot: the one with the largest step at a switch.
      const uint64_t both = std::min(files[i]->size(), files[*prev]->size()) / width;
      for (uint64_t e = 0; e < std::min(both, row.elements); ++e) {
        const double d = std::fabs(elementNumber(elementBits(files[i]->data() + e * width, width), row.type) -
                                   elementNumber(elementBits(files[*prev]->data() + e * width, width), row.type));
        if (d > bestStep) {
          bestStep = d;
          row.plotOffset = row.offset + e * width;
        }
      }
    }
    prev = i;
  }
  row.spread = gaps > 0 ? moved / gaps : 0;
  // A NaN among the values gives no score rather than an order that is not one.
  for (const auto& s : row.steps) {
    if (!s || !(std::fabs(*s) > 0)) continue;
    const double score = std::isnan(row.spread) ? 0 : row.spread > 0 ? std::fabs(*s) / row.spread : std::numeric_limits<double>::infinity();
    if (score > row.score) row.score = score;
  }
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

FfcSummary summariseFfc(const Capture& cap, const FieldClasses& fields, const std::set<int>& mixedPairs) {
  FfcSummary out;
  out.ffcOn = fields.ffcOn;
  out.ffcOff = fields.ffcOff;
  out.mixedPairs.assign(mixedPairs.begin(), mixedPairs.end());
  const auto phases = pairPhases(cap.pairs.size(), fields.ffcOn, fields.ffcOff);
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    std::vector<const std::vector<uint8_t>*> files(cap.pairs.size(), nullptr);
    bool any = false;
    for (size_t i = 0; i < cap.pairs.size(); ++i)
      if (const DumpFile* f = findFile(cap.pairs[i], kind.ext); f && !mixedPairs.count(static_cast<int>(i))) {
        files[i] = &f->bytes;
        any = true;
      }
    if (!any) continue;
    for (const Unit& u : unitsOf(kind)) {
      const auto slices = sliceOf(files, u);
      std::vector<const std::vector<uint8_t>*> ptrs(slices.size(), nullptr);
      for (size_t i = 0; i < slices.size(); ++i)
        if (files[i] && !slices[i].empty()) ptrs[i] = &slices[i];
      const FileClasses* known = nullptr;
      if (u.field.empty() && mixedPairs.empty())
        for (const FileClasses& fc : fields.files)
          if (fc.kind == &kind && fc.type == u.type) known = &fc;
      const FileClasses classes = known ? FileClasses{} : classifyFile(ptrs, phases, u.type);
      const FileClasses& fc = known ? *known : classes;
      if (fc.elements == 0 || fc.counts[static_cast<size_t>(FieldClass::Constant)] == fc.elements) continue;
      FfcRow row;
      row.kind = &kind;
      row.field = u.field;
      row.offset = u.offset;
      row.elements = fc.elements;
      row.type = u.type;
      row.counts = fc.counts;
      row.cls = mainClass(fc.counts);
      row.plotOffset = u.offset;
      measure(row, ptrs, phases);
      out.rows.push_back(std::move(row));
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
