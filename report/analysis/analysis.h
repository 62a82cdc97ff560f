// The analysis of a capture, computed once: what changed from one pair to
// the next, the phase classification of every file's elements, what changes
// at FFC, and the relations the finder keeps. Plain values; the writers in
// output/ turn them into the page and the JSON files.
#pragma once
#include <vector>

#include "analysis/change_stats.h"
#include "analysis/ffc_summary.h"
#include "analysis/field_classes.h"
#include "analysis/relation_finder.h"
#include "load/capture_model.h"

namespace irreport {

struct Analysis {
  std::vector<TableChanges> changes;
  FieldClasses fields;
  RelationFindings relations;  // with the pairs that mix frames
  FfcSummary ffc;
};

// Every step streams over the pairs (see README, "Memory"); `finder` bounds
// the pairs the relation finder keeps decoded.
Analysis analyseCapture(const Capture& cap, const FinderOptions& finder = {});

}  // namespace irreport
