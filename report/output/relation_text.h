// The relation finder's findings as text: one sentence per relation for
// people, one line per relation for scripts (--relations-only), and the JSON
// beside the page.
#pragma once
#include <string>
#include <vector>

#include "analysis/relation_finder.h"

namespace irreport {

// "gray = T[raw] for 100.00% of pixels in 6 of 6 testable pairs; ...".
std::string relationSentence(const Relation& r);

// The sentence around the name of a dumped table it is compared with
// ("lut", "pal"; none for most kinds), which the page sets as code:
// relationSentence is before + code + after.
struct SentenceParts {
  std::string before, code, after;
};
SentenceParts relationSentenceParts(const Relation& r);

// "lut gray raw shift=0 consistency=1 ... pairs=6/6" (strings unquoted,
// " trivial" appended when it is, then " failing=5m,9" when it fails
// somewhere: m mixed, x missing, f flagged, a bare pair unexplained).
std::string relationLine(const Relation& r);

// "mixed 5 gray,cbrgb".
std::string mixedPairLine(const PairMix& m);

// The --relations-only lines: the relations, "in-part " + each relation
// that holds in part, then one "mixed" line per pair that mixes frames.
std::vector<std::string> relationLines(const RelationFindings& found);

// "; fails in pairs 9, 12 (unexplained), in pairs 5, 20–23 (the pair mixes
// two frames)", or nothing.
std::string failureSentence(const Relation& r);

// {"relations": [{"kind": ..., "target": ..., "source": ..., "params": {...},
//  "pairs_tested": N, "pairs_holding": M, "failing": [{"pair": 5, "explained": "mixed"}, ...]}, ...],
//  "in_part": [the same entries], "pairs": [{"pair": 5, "mixed": ["gray"], "evidence": "..."}]}
std::string relationsJson(const RelationFindings& found);

}  // namespace irreport
