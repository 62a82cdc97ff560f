// The console lines irprobe prints for a capture, for a synthetic capture:
// each formatted with the tool's own formatter from the capture format's
// line table, its values read back from the pair's files, so the report
// agrees with the files by construction.
#pragma once
#include <string>
#include <vector>

#include "format/capture_format.h"
#include "synth/synth_pipeline.h"

namespace synth {

// The capturing line with the geometry, and the bound TriggerFFC address.
std::string runHead(int pairs, const capfmt::Geometry& geo);

// The FFC switch line printed before the lines of the pair it switches.
std::string ffcLine(bool on);

// A pair's lines: its state lines, the pair line and the twelve sample
// points. `files` holds every file the pair wrote.
std::string pairLines(int pair, const capfmt::Geometry& geo, const std::vector<PairFile>& files);

// The end of the run: the last pair's frame statistics and "done".
std::string runTail(const capfmt::Geometry& geo, const std::vector<PairFile>& lastPair);

}  // namespace synth
