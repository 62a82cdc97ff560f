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

// Forward step from `from` to `to` as a number, or nullopt when it goes
// back: modulo 2^bits for the integer types.
std::optional<double> forwardStep(const ClassState& s, uint64_t from, uint64_t to) {
  if (isFloat(s.type)) {
    const double d = elementAsDouble(to, s.type) - elementAsDouble(from, s.type);
    if (!(d >= 0) || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  const uint64_t d = (to - from) & s.mask;
  if (d >= s.half) return std::nullopt;
  return static_cast<double>(d);
}

// One element's value `v` in pair `pair` of phase `ph`. Within a phase the
// steps must go forward; across a boundary a step back is a reset.
void addValue(const ClassState& s, ElementState& e, uint64_t v, size_t pair, int ph) {
  if (!e.any) e.first = v;
  e.constant = e.constant && v == e.first;
  const unsigned bit = 1u << ph;
  if (!(e.phasesSeen & bit)) {
    e.perPhase[static_cast<size_t>(ph)] = v;
    e.phasesSeen = static_cast<uint8_t>(e.phasesSeen | bit);
  }
  e.phaseStable = e.phaseStable && e.perPhase[static_cast<size_t>(ph)] == v;
  if (e.any) {
    const auto step = forwardStep(s, e.prev, v);
    if (ph == e.prevPhase) {
      if (!step) {
        e.counter = false;
      } else {
        e.moved = e.moved || *step != 0;
        e.stepSum += *step;
        e.pairGaps += static_cast<double>(pair - e.prevPair);
      }
    } else if (!step && e.prev != v) {
      e.reset = true;
    }
  }
  e.any = true;
  e.prev = v;
  e.prevPair = pair;
  e.prevPhase = static_cast<int8_t>(ph);
}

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

ClassState startClasses(capfmt::Elem type) {
  ClassState s;
  s.type = type;
  s.width = capfmt::elemBytes(type);
  const uint64_t bits = s.width * 8;
  s.mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  s.half = uint64_t{1} << (bits - 1);
  return s;
}

void addFile(ClassState& s, const uint8_t* bytes, size_t size, size_t pair, int phase) {
  const size_t count = size / s.width;
  if (count > s.elements.size()) s.elements.resize(count);
  for (size_t e = 0; e < count; ++e) addValue(s, s.elements[e], elementBits(bytes + e * s.width, s.width), pair, phase);
}

FileClasses finishClasses(const ClassState& s) {
  FileClasses out;
  out.type = s.type;
  out.elements = s.elements.size();
  for (size_t i = 0; i < s.elements.size(); ++i) {
    const ElementState& e = s.elements[i];
    const uint64_t at = i * s.width;
    if (e.constant) {
      ++out.counts[static_cast<size_t>(FieldClass::Constant)];
    } else if (e.phaseStable) {
      ++out.counts[static_cast<size_t>(FieldClass::Phase)];
      if (out.phase.size() < kMaxListed) {
        PhaseElement pe{at, {}};
        for (size_t p = 0; p < kPhaseCount; ++p)
          if (e.phasesSeen & (1u << p)) pe.values[p] = e.perPhase[p];
        out.phase.push_back(pe);
      } else {
        out.phaseCut = true;
      }
    } else if (e.counter && e.moved) {
      ++out.counts[static_cast<size_t>(FieldClass::Counter)];
      if (out.counter.size() < kMaxListed)
        out.counter.push_back({at, e.pairGaps > 0 ? e.stepSum / e.pairGaps : 0, e.reset});
      else
        out.counterCut = true;
    } else {
      ++out.counts[static_cast<size_t>(FieldClass::Noisy)];
    }
  }
  return out;
}

FileClasses classifyFile(const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases,
                         capfmt::Elem type) {
  ClassState s = startClasses(type);
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) addFile(s, files[i]->data(), files[i]->size(), i, phases[i]);
  return finishClasses(s);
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
  // One kind at a time, pair by pair: one file in memory, and the state of
  // each of its elements.
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    ClassState s = startClasses(kind.elem);
    bool any = false;
    for (size_t i = 0; i < cap.pairs.size(); ++i)
      if (const Bytes b = pairBytes(cap.pairs[i], kind.ext)) {
        addFile(s, b->data(), b->size(), i, phases[i]);
        any = true;
      }
    if (!any) continue;
    FileClasses fc = finishClasses(s);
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
