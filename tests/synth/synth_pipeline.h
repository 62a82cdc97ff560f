// A capture from a small pipeline shaped like the simulated camera's (scene,
// fixed pattern, window LUT, palette, histogram, smoothing, references taken
// at the FFC switches, counters), made one pair at a time: the relation
// tests' in-memory captures and irprobe-synth's long captures on disk both
// come from here, so memory does not grow with the pair count.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "format/capture_format.h"

namespace synth {

// One file of a pair: its kind and its bytes.
struct PairFile {
  capfmt::Kind kind;
  std::vector<uint8_t> bytes;
};

// Everything the pipeline carries from one pair to the next.
struct PipelineState {
  int pairs = 0, w = 0, h = 0, sw = 0, sh = 0;
  int ffcOn = -1, ffcOff = -1;  // where the tool switches (capfmt's schedule)
  int next = 0;                 // the pair nextPair makes
  std::mt19937 rng;
  std::vector<int64_t> pattern, ref, e0acc, smo, smoacc, prev;
  std::vector<uint8_t> pal;
  bool on = false;
  int64_t frame = 0, sinceSwitch = 0, switches = 0;
};

// The state before pair 0 of a `pairs`-pair capture at a w x h display
// (w, h >= 4; the sensor is the display halved).
PipelineState startPipeline(uint32_t seed, int pairs, int w, int h);

// The files of pair st.next (the 27 kinds the pipeline fills), and st moved
// on to the pair after it.
std::vector<PairFile> nextPair(PipelineState& st);

// The files of the kinds the pipeline does not fill (nuctab, thr, gain,
// smo1, smo2, modes, bar, barinfo), as a camera at nsegs 1 whose tables stay
// put writes them every pair: fixed bytes of their full sizes.
std::vector<PairFile> deviceTables(int w, int h);

// Little-endian u16 and u32 words, each value cut to its low bytes.
std::vector<uint8_t> u16s(const std::vector<int64_t>& v);
std::vector<uint8_t> u32s(const std::vector<int64_t>& v);

}  // namespace synth
