// Pair integrity: which files of a pair hold another frame than the pair's
// `raw`, told from the files alone. The relation finder works it out from
// the exact relations that hold in most pairs and judges every relation
// over the pairs that are whole for its files.
#pragma once
#include <string>
#include <vector>

namespace irreport {

// One pair whose files come from more than one frame.
struct PairMix {
  int pair = -1;
  std::vector<std::string> mixed;  // file kinds from another frame than raw, in file order
  std::string evidence;            // the failing and holding relations that tell them apart
};

}  // namespace irreport
