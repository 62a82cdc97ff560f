// Which files of each pair may come from another frame than the pair's raw,
// worked out from the simulated camera's call log alone (independently of
// the relation finder): the frame each data call saw, and the frames it
// made, bound every read of the tool between the calls around it.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace frametruth {

struct PairTruth {
  bool rawKnown = false;  // raw's frame is certain (else every file may differ)
  uint32_t rawFrame = 0;
  std::set<std::string> mayDiffer;  // file kinds (extensions) that may hold another frame than raw
  bool whole = false;               // rawKnown and mayDiffer empty
};

// One entry per pair 0..pairs-1, from the text of a calls.log written by the
// simulated SDK (lines "frame(N)", "delivered(N)", "saw(CALL,N,E)"). A pair
// the log does not reach is not known.
std::vector<PairTruth> pairTruth(const std::string& callLog, int pairs);

// The file kinds the truth places, each with the reads it lies between
// (for a test that every kind of the format is placed).
std::vector<std::string> placedKinds();

}  // namespace frametruth
