// Captures in memory for the relation finder's tests, benchmark and negative
// control: empty ones to fill by hand, ones of independent random data of the
// real file shapes, and ones from a small pipeline shaped like the simulated
// camera's (scene, fixed pattern, window LUT, palette, histogram, smoothing,
// references taken at the FFC switches, counters).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "load/capture_model.h"

namespace relfx {

// `pairs` pairs without files at a w x h display; FFC on before pairs/3 and
// off before 2*pairs/3 (as the tool switches), no report.
irreport::Capture emptyCapture(int pairs, int w, int h);
void put(irreport::Capture& cap, int pair, const std::string& ext, std::vector<uint8_t> bytes);
std::vector<uint8_t> u16s(const std::vector<int64_t>& v);
std::vector<uint8_t> u32s(const std::vector<int64_t>& v);

// Every file kind of the format, full size, random bytes (nsegs 1).
irreport::Capture randomCapture(uint32_t seed, int pairs, int w, int h);

// A pipeline like the simulated camera's, with the fields it fills: the
// pairs of tests/synth/synth_pipeline.h (irprobe-synth writes the same).
irreport::Capture pipelineCapture(uint32_t seed, int pairs, int w, int h);

// Four pairs of four constant arrays (raw, f20, ref, gray) beside a noisy
// e0acc and a moving win field.
irreport::Capture constantArraysCapture();

// Bytes of every file of the capture (what reading it once costs).
size_t captureBytes(const irreport::Capture& cap);

}  // namespace relfx
