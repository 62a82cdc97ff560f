// What changes at FFC: for every record field and every other file whose
// values change over the run, its values in each FFC phase, the step at each
// switch against the spread from one pair to the next within the phases, and
// its class; the rows that FFC changes most first.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/field_classes.h"
#include "load/capture_model.h"

namespace irreport {

// One phase's values of a row over the pairs that count as evidence.
struct PhaseValues {
  int pairs = 0;  // pairs with a value; 0: none (the rest is meaningless)
  double min = 0, max = 0, mean = 0;
};

struct FfcRow {
  const capfmt::FileKind* kind = nullptr;
  std::string field;     // the record field, "" for a whole file
  uint64_t offset = 0;   // its first byte
  uint64_t elements = 0; // 1 for a scalar field
  capfmt::Elem type = capfmt::Elem::U8;
  std::array<uint64_t, 4> counts{};  // elements by FieldClass
  FieldClass cls = FieldClass::Noisy;  // the class most of its changing elements have
  std::array<PhaseValues, kPhaseCount> phases;
  // The series a row is judged by: a scalar's value, an array's mean, per
  // pair. steps[k]: its change from the last evidence pair before switch k
  // (0: FFC on, 1: FFC off) to the first one after; none without both.
  std::array<std::optional<double>, 2> steps;
  double spread = 0;  // mean change per pair between evidence pairs of one phase
  double score = 0;   // largest |step| / spread; infinite for a step without spread
  uint64_t plotOffset = 0;  // the element that steps most at a switch
};

struct FfcSummary {
  int ffcOn = -1, ffcOff = -1;
  std::vector<int> mixedPairs;  // marked; their mixed files are left out of the evidence
  std::vector<FfcRow> rows;     // highest score first
};

// The files of each pair that come from another frame than the pair's raw.
using MixedFiles = std::map<int, std::set<std::string>>;

// `mixed`: per pair, the files from another frame; their values are not
// evidence of a change (the pair's other files are). `fields` is the
// analysis' classification of the same capture (reused for whole files when
// no file of the kind is left out).
FfcSummary summariseFfc(const Capture& cap, const FieldClasses& fields, const MixedFiles& mixed);

}  // namespace irreport
