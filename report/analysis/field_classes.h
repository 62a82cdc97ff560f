// Phase classification: every element of every per-pair file, at the file's
// documented element type, sorted into constant / phase / counter / noisy
// over the three FFC phases of the run.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "load/capture_model.h"
#include "format/capture_format.h"

namespace irreport {

constexpr int kPhaseCount = 3;      // before FFC on, from FFC on, from FFC off
constexpr int kWeakPhasePairs = 3;  // a phase with fewer pairs is weak evidence
// At most this many phase and counter elements are listed per file (the
// counts stay exact; the page can reclassify the data itself).
constexpr size_t kMaxListed = 256;

enum class FieldClass { Constant, Phase, Counter, Noisy };

struct PhaseElement {
  uint64_t offset = 0;
  std::array<std::optional<uint64_t>, kPhaseCount> values;  // the element's bits in each phase
};

struct CounterElement {
  uint64_t offset = 0;
  double step = 0;  // mean step per pair within the phases
  bool resetsAtFfc = false;
};

struct FileClasses {
  const capfmt::FileKind* kind = nullptr;
  capfmt::Elem type = capfmt::Elem::U8;
  uint64_t elements = 0;
  std::array<uint64_t, 4> counts{};  // by FieldClass
  std::vector<PhaseElement> phase;   // ascending offset, at most kMaxListed
  std::vector<CounterElement> counter;
  bool phaseCut = false, counterCut = false;  // more than kMaxListed of them
};

struct FieldClasses {
  int ffcOn = -1, ffcOff = -1;
  std::vector<int> weakPhases;
  std::vector<FileClasses> files;  // kinds that some pair has, in the order pairs write them
};

// The phase of each pair: 0 before ffcOn, 1 from ffcOn, 2 from ffcOff (a
// negative pair index: no such switch).
std::vector<int> pairPhases(size_t pairCount, int ffcOn, int ffcOff);

// Classifies one kind of file at `type`. `files[i]` is pair i's file or
// null; `phases[i]` its phase. Only whole elements count: those beyond a
// file's end are absent in that pair.
FileClasses classifyFile(const std::vector<const std::vector<uint8_t>*>& files, const std::vector<int>& phases,
                         capfmt::Elem type);

// One element's classification so far, over the pairs that have it.
struct ElementState {
  uint64_t first = 0, prev = 0;
  std::array<uint64_t, kPhaseCount> perPhase{};  // its first bits in each phase seen
  uint64_t prevPair = 0;
  double stepSum = 0, pairGaps = 0;
  uint8_t phasesSeen = 0;  // bit p: phase p seen
  int8_t prevPhase = -1;
  bool any = false, constant = true, phaseStable = true, counter = true, moved = false, reset = false;
};

// One kind of file classified as the pairs go by: only the state of each
// element is kept, never the pairs' files.
struct ClassState {
  capfmt::Elem type = capfmt::Elem::U8;
  size_t width = 1;
  uint64_t mask = 0, half = 0;  // the element's bits, and the largest forward step + 1
  std::vector<ElementState> elements;
};

ClassState startClasses(capfmt::Elem type);
// Pair `pair`'s file (of phase `phase`); pairs come in ascending order.
void addFile(ClassState& s, const uint8_t* bytes, size_t size, size_t pair, int phase);
FileClasses finishClasses(const ClassState& s);

// Classifies every kind of file, one kind at a time, pair by pair.
FieldClasses classifyFields(const Capture& cap);

// The value of a float element (f32, f64) from its stored bits.
double elementAsDouble(uint64_t bits, capfmt::Elem type);

// The stored bits of the element of `bytes` bytes at `p` (little-endian).
inline uint64_t elementBits(const uint8_t* p, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

// The value of any element from its stored bits: unsigned, sign-extended
// (s16, s32) or float.
inline double elementNumber(uint64_t bits, capfmt::Elem type) {
  switch (type) {
    case capfmt::Elem::S16: return static_cast<int16_t>(static_cast<uint16_t>(bits));
    case capfmt::Elem::S32: return static_cast<int32_t>(static_cast<uint32_t>(bits));
    case capfmt::Elem::F32:
    case capfmt::Elem::F64: return elementAsDouble(bits, type);
    default: return static_cast<double>(bits);
  }
}

// The name of the field element that starts at `offset` of `kind` ("name[i]"
// for the i-th element of a field with a count), or "" when none does.
std::string fieldNameAt(const capfmt::FileKind& kind, uint64_t offset);

}  // namespace irreport
