// The change view: the changes from one pair to the next as a coloured grid
// with the FFC pairs marked.
#pragma once
#include <string>
#include <vector>

#include "load/capture_model.h"
#include "analysis/change_stats.h"
#include "analysis/pair_integrity.h"

namespace irreport {

// Pairs past this count do not get a column each: the page script draws the
// grid from the per-pair codes (changeGridJson), a pair range at a time,
// consecutive pairs aggregated into at most this many columns.
constexpr int kGridColumns = 96;

// How a cell looks: its classes, its text (HTML), its background colour
// (empty for none) and the share of differing bytes as the title gives it
// ("12.34", empty when nothing differs). The page script's cells.js follows
// the same rule; tests/cases/change_cells.json holds both to it.
struct CellLook {
  std::string cls, text, colour, percent;
};
CellLook cellLook(CellState state, double fraction, bool oddSize);

// A cell as one small number for the page: state + 8 × the differing share
// in units of 1e-5 (at least 1 when any byte differs). States: 0 no file,
// 1 first, 2 appeared, 3 gone, 4 compared.
int64_t cellCode(const ChangeCell& c);

// The legend above the grid, its colour samples from the cells' own scale.
std::string changeLegendHtml();

// table#changes for the tables that change (and a last row "mixed frames"
// when some pair mixes frames), ul#unchanged and ul#never-dumped for the others.
std::string changeViewHtml(const Capture& cap, const std::vector<TableChanges>& changes,
                           const std::vector<PairMix>& mixed = {});

// What the page script needs to draw the grid of a long run: {"pairs",
// "ffc_on", "ffc_off", "columns", "tables": [{"table", "size", "cells": [code
// per pair]}], "odd": {table: {pair: note}}, "mixed": [{"pair", "files",
// "evidence"}]} for the tables that change. changeViewHtml then gives a
// div#changes-slot that the script replaces with table#changes, and the
// lists below it as usual.
std::string changeGridJson(const Capture& cap, const std::vector<TableChanges>& changes,
                           const std::vector<PairMix>& mixed);

}  // namespace irreport
