// Captures in memory for the relation finder's tests and benchmark.
#include "relation_fixture.h"

#include <random>

#include "format/capture_format.h"
#include "synth/synth_pipeline.h"

namespace relfx {

// Sets each pair's index to its position and takes the FFC switch pairs from the format, so tests
// can fill files with put without building pairs themselves.
irreport::Capture emptyCapture(int pairs, int w, int h) {
  irreport::Capture cap;
  cap.dir = "memory";
  // The last two values are half the display size, e.g. 320 x 240 gives 160 x 120.
  cap.geo = {w, h, w / 2, h / 2};
  cap.geometryFrom = "test";
  cap.pairs.resize(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) cap.pairs[static_cast<size_t>(i)].index = i;
  cap.ffcOn = capfmt::ffcOnPair(pairs);
  cap.ffcOff = capfmt::ffcOffPair(pairs);
  return cap;
}

// The pair must lie in 0..pairs-1; a second put of the same extension replaces the earlier file.
void put(irreport::Capture& cap, int pair, const std::string& ext, std::vector<uint8_t> bytes) {
  cap.pairs[static_cast<size_t>(pair)].files[ext] = irreport::heldFile(std::move(bytes));
}

std::vector<uint8_t> u16s(const std::vector<int64_t>& v) { return synth::u16s(v); }

std::vector<uint8_t> u32s(const std::vector<int64_t>& v) { return synth::u32s(v); }

irreport::Capture randomCapture(uint32_t seed, int pairs, int w, int h) {
  irreport::Capture cap = emptyCapture(pairs, w, h);
  std::mt19937 rng(seed);
  capfmt::SizeInputs in;
  in.geo = capfmt::settleGeometry(w, h);
  in.cbW = w;
  in.cbH = h;
  for (int i = 0; i < pairs; ++i)
    for (const capfmt::FileKind& k : capfmt::kFileKinds) {
      std::vector<uint8_t> bytes(static_cast<size_t>(capfmt::fileBytes(k, in)));
      // Each rng() draw fills four bytes, low byte first; for a 10-byte file, bytes 0..7 come from
      // two draws.
      for (size_t b = 0; b + 4 <= bytes.size(); b += 4) {
        const uint32_t r = rng();
        for (int j = 0; j < 4; ++j) bytes[b + static_cast<size_t>(j)] = static_cast<uint8_t>(r >> (8 * j));
      }
      // Fills the bytes left after the last whole word, one draw each: for 10 bytes, 10 & ~3 = 8,
      // so bytes 8 and 9.
      for (size_t b = bytes.size() & ~size_t{3}; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(rng());
      put(cap, i, k.ext, std::move(bytes));
    }
  return cap;
}

irreport::Capture pipelineCapture(uint32_t seed, int pairs, int w, int h) {
  irreport::Capture cap = emptyCapture(pairs, w, h);
  synth::PipelineState st = synth::startPipeline(seed, pairs, w, h);
  for (int p = 0; p < pairs; ++p)
    for (synth::PairFile& f : synth::nextPair(st)) put(cap, p, capfmt::kFileKinds[f.kind].ext, std::move(f.bytes));
  return cap;
}

size_t captureBytes(const irreport::Capture& cap) {
  size_t total = 0;
  for (const auto& p : cap.pairs)
    for (const auto& [ext, f] : p.files) total += f.size;
  return total;
}

irreport::Capture constantArraysCapture() {
  irreport::Capture cap = emptyCapture(4, 8, 6);
  // A fixed seed makes every call build the same capture.
  std::mt19937 rng(5);
  for (int i = 0; i < 4; ++i) {
    put(cap, i, "raw", u16s(std::vector<int64_t>(12, 0)));
    put(cap, i, "f20", u16s(std::vector<int64_t>(12, 0)));
    put(cap, i, "ref", u16s(std::vector<int64_t>(12, 9)));
    put(cap, i, "gray", std::vector<uint8_t>(48, 3));
    // A non-constant image next to the constant ones, and a field that moves.
    std::vector<int64_t> e0acc(12);
    for (auto& x : e0acc) x = static_cast<int64_t>(rng() % 60000);
    put(cap, i, "e0acc", u32s(e0acc));
    // Only the fourth u32 changes, taking the pair index, so this field differs from pair to pair
    // while the rest stay zero.
    put(cap, i, "win", u32s({0, 0, 0, i, 0, 0, 0, 0}));
  }
  return cap;
}

}  // namespace relfx
