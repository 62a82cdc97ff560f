// The negative control at full size: 1000 captures of three pairs of
// independent random data of the real file shapes (320 x 240), fixed seeds;
// prints how many captures gave any relation (or any pair that mixes
// frames) and which. Not a ctest test:
// irprobe_relation_control [count] [first_seed]
#include <cstdio>
#include <cstdlib>

#include "analysis/relation_finder.h"
#include "relation_fixture.h"
#include "output/relation_text.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const unsigned first = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
  int withAny = 0, total = 0, mixed = 0;
  for (int k = 0; k < count; ++k) {
    const irreport::Capture cap = relfx::randomCapture(first + static_cast<unsigned>(k), 3, 320, 240);
    const auto found = irreport::findRelationFindings(cap);
    const auto& rs = found.relations;
    if (!rs.empty()) ++withAny;
    total += static_cast<int>(rs.size());
    mixed += static_cast<int>(found.mixedPairs.size());
    for (const auto& line : irreport::relationLines(found))
      std::printf("seed %u: %s\n", first + static_cast<unsigned>(k), line.c_str());
  }
  std::printf("negative control: %d captures of 3 random pairs (320x240): %d false positives in %d captures, "
              "%d pairs listed as mixing frames\n", count, total, withAny, mixed);
  return 0;
}
