// The relation finder's findings as text: one sentence per relation for
// people, one line per relation for scripts (--relations-only), and the JSON
// beside the page.
#pragma once
#include <string>
#include <vector>

#include "analysis/relation_finder.h"

namespace irreport {

// "gray = T[raw >> 0] for 100% of elements in 6 of 6 pairs; ...".
std::string relationSentence(const Relation& r);

// "lut gray raw shift=0 consistency=1 ... pairs=6/6" (strings unquoted,
// " trivial" appended when it is).
std::string relationLine(const Relation& r);

// {"relations": [{"kind": ..., "target": ..., "source": ..., "params": {...},
//  "pairs_tested": N, "pairs_holding": M}, ...]}
std::string relationsJson(const std::vector<Relation>& relations);

}  // namespace irreport
