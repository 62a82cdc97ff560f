// The relation finder: runs the catalogue of relation_kinds over every pair
// of a capture, keeps what holds in at least 90% of the pairs where it can be
// tested (and in at least three), in its simplest form, and gathers the
// evidence the page shows for each finding.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "load/capture_model.h"

namespace irreport {

// What the page draws for one relation: a density of target against source
// in one pair (bins x bins counts, row 0 at the lowest target value), or a
// value per pair for the temporal and scalar kinds.
struct RelationEvidence {
  int pair = -1;  // the pair the density comes from
  std::string xLabel, yLabel;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int bins = 0;
  std::vector<uint32_t> density;
  std::string seriesName;
  std::vector<std::optional<double>> series;  // one per pair
};

struct Relation {
  std::string kind;    // equal, offset, affine, difference-fixed, lut, palette, histogram, recursive,
                       // captured, scalar-statistic, counter
  std::string target;  // a file kind ("gray") or "file.field" ("win.hi")
  std::string source;  // a file kind, a field, or "frames" / "pair" for a counter
  // Fitted numbers by the names the JSON uses, each as a JSON literal
  // (a number, a quoted string, true/false).
  std::vector<std::pair<std::string, std::string>> params;
  int pairsTested = 0, pairsHolding = 0;
  int constantPairs = 0;  // holding pairs where both arrays are constant
  bool trivial = false;   // every holding pair is one of them
  RelationEvidence evidence;
};

// The param's JSON literal, or empty when the relation has none of that name.
std::string relationParam(const Relation& r, const std::string& name);

// Every relation that holds in the capture, in the catalogue's order.
std::vector<Relation> findRelations(const Capture& cap);

}  // namespace irreport
