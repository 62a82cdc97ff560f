// Phase classification of every element of every per-pair file.
//
// Integer types (u8 ... s32) compare the stored bits; a counter's steps are
// taken modulo 2^bits, so signed and unsigned types classify alike. Float
// types (f32, f64) also compare the stored bits for constant and phase (a
// NaN equals itself, -0 differs from +0); for them a counter is a value that
// never decreases within a phase (NaN breaks it) and rises at least once,
// and resets_at_ffc means it decreases across a phase boundary.
#include "analysis/field_classes.h"

#include <cmath>
#include <cstring>

#include "format/capture_format.h"

namespace irreport {

namespace {

bool isFloat(capfmt::Elem t) { return t == capfmt::Elem::F32 || t == capfmt::Elem::F64; }

// Steps between consecutive present pairs: within a phase they must go
// forward; across a boundary a step back is a reset.
struct StepRule {
  capfmt::Elem type;
  uint64_t mask, half;
  // Forward step as a number, or nullopt when it goes back.
  std::optional<double> forward(uint64_t from, uint64_t to) const {
    if (isFloat(type)) {
      const double d = elementAsDouble(to, type) - elementAsDouble(from, type);
      if (!(d >= 0) || !std::isfinite(d)) return std::nullopt;
      return d;
    }
    const uint64_t d = (to - from) & mask;
    if (d >= half) return std::nullopt;
    return static_cast<double>(d);
  }
};

}  // namespace

double elementAsDouble(uint64_t bits, capfmt::Elem t) {
  if (t == capfmt::Elem::F32) {
    float f;
    const auto b = static_cast<uint32_t>(bits);
    std::memcpy(&f, &b, sizeof f);
    return f;
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::vector<int> pairPhases(size_t pairCount, int ffcOn, int ffcOff) {
  std::vector<int> phases(pairCount, 0);
  for (size_t i = 0; i < pairCount; ++i) phases[i] = capfmt::pairPhase(static_cast<int64_t>(i), ffcOn, ffcOff);
  return phases;
}

FileClasses classifyFile(const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases,
                         capfmt::Elem type) {
  FileClasses out;
  out.type = type;
  const size_t width = capfmt::elemBytes(type);
  const uint64_t bits = width * 8;
  const StepRule rule{type, bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1, uint64_t{1} << (bits - 1)};
  std::vector<size_t> present;  // pairs with the file, and their element counts
  std::vector<uint64_t> counts;
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) {
      present.push_back(i);
      counts.push_back(files[i]->size() / width);
      out.elements = std::max(out.elements, counts.back());
    }
  for (uint64_t e = 0; e < out.elements; ++e) {
    const size_t at = static_cast<size_t>(e) * width;
    bool any = false, constant = true, phaseStable = true, counter = true, moved = false, reset = false;
    uint64_t first = 0, prev = 0;
    size_t prevPair = 0;
    int prevPhase = -1;
    double stepSum = 0, pairGaps = 0;
    std::array<std::optional<uint64_t>, kPhaseCount> perPhase;
    for (size_t k = 0; k < present.size(); ++k) {
      if (counts[k] <= e) continue;
      const size_t pair = present[k];
      const int ph = phases[pair];
      const uint64_t v = elementBits(files[pair]->data() + at, width);
      if (!any) first = v;
      constant = constant && v == first;
      auto& pv = perPhase[static_cast<size_t>(ph)];
      if (!pv) pv = v;
      phaseStable = phaseStable && *pv == v;
      if (any) {
        const auto step = rule.forward(prev, v);
        if (ph == prevPhase) {
          if (!step) {
            counter = false;
          } else {
            moved = moved || *step != 0;
            stepSum += *step;
            pairGaps += static_cast<double>(pair - prevPair);
          }
        } else if (!step && prev != v) {
          reset = true;
        }
      }
      any = true;
      prev = v;
      prevPair = pair;
      prevPhase = ph;
    }
    if (constant) {
      ++out.counts[static_cast<size_t>(FieldClass::Constant)];
    } else if (phaseStable) {
      ++out.counts[static_cast<size_t>(FieldClass::Phase)];
      if (out.phase.size() < kMaxListed)
        out.phase.push_back({at, perPhase});
      else
        out.phaseCut = true;
    } else if (counter && moved) {
      ++out.counts[static_cast<size_t>(FieldClass::Counter)];
      if (out.counter.size() < kMaxListed)
        out.counter.push_back({at, pairGaps > 0 ? stepSum / pairGaps : 0, reset});
      else
        out.counterCut = true;
    } else {
      ++out.counts[static_cast<size_t>(FieldClass::Noisy)];
    }
  }
  return out;
}

FieldClasses classifyFields(const Capture& cap) {
  FieldClasses out;
  const int n = static_cast<int>(cap.pairs.size());
  out.ffcOn = cap.ffcOn >= 0 && cap.ffcOn < n ? cap.ffcOn : -1;
  out.ffcOff = cap.ffcOff >= 0 && cap.ffcOff < n ? cap.ffcOff : -1;
  const auto phases = pairPhases(cap.pairs.size(), out.ffcOn, out.ffcOff);
  std::array<int, kPhaseCount> pairsIn{};
  for (int p : phases) ++pairsIn[static_cast<size_t>(p)];
  for (int p = 0; p < kPhaseCount; ++p)
    if (pairsIn[static_cast<size_t>(p)] < kWeakPhasePairs) out.weakPhases.push_back(p);
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    std::vector<const std::vector<uint8_t>*> files(cap.pairs.size(), nullptr);
    std::vector<Bytes> read(cap.pairs.size());
    bool any = false;
    for (size_t i = 0; i < cap.pairs.size(); ++i)
      if ((read[i] = pairBytes(cap.pairs[i], kind.ext))) {
        files[i] = read[i].get();
        any = true;
      }
    if (!any) continue;
    FileClasses fc = classifyFile(files, phases, kind.elem);
    fc.kind = &kind;
    out.files.push_back(std::move(fc));
  }
  return out;
}

std::string fieldNameAt(const capfmt::FileKind& kind, uint64_t offset) {
  for (size_t f = 0; f < kind.fieldCount; ++f) {
    const capfmt::Field& fd = kind.fields[f];
    const uint64_t size = capfmt::elemBytes(fd.type);
    if (offset < fd.offset || offset >= fd.offset + size * fd.count || (offset - fd.offset) % size) continue;
    if (fd.count == 1) return fd.name;
    return std::string(fd.name) + "[" + std::to_string((offset - fd.offset) / size) + "]";
  }
  return "";
}

}  // namespace irreport
