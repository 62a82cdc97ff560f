// The relation finder on captures shaped like the simulated camera's, at 6,
// 12 and 24 pairs and 160 x 120 and 320 x 240, against the floor of reading
// the same capture's bytes from its files once, in the same run.
// Run by hand: irprobe_relation_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "analysis/relation_finder.h"
#include "relation_fixture.h"

namespace fs = std::filesystem;

namespace {

// Captures are cached per (pairs, width) with seed 7 and height w * 3 / 4 (160 gives 120, 320
// gives 240), so building them is never timed. The unique_ptr keeps each returned reference valid
// while the map grows.
const irreport::Capture& capture(int pairs, int w) {
  static std::map<std::pair<int, int>, std::unique_ptr<irreport::Capture>> made;
  auto& slot = made[{pairs, w}];
  if (!slot) slot = std::make_unique<irreport::Capture>(relfx::pipelineCapture(7, pairs, w, w * 3 / 4));
  return *slot;
}

// The capture written to files once; the paths of its files.
const std::vector<fs::path>& files(int pairs, int w) {
  static std::map<std::pair<int, int>, std::vector<fs::path>> written;
  auto& list = written[{pairs, w}];
  // An empty list means this size has not been written yet.
  if (!list.empty()) return list;
  const fs::path dir = fs::temp_directory_path() / ("irprobe_relation_bench_" + std::to_string(pairs) + "_" + std::to_string(w));
  // Clears files left over from an earlier run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& p : capture(pairs, w).pairs)
    for (const auto& [ext, f] : p.files) {
      char name[48];
      std::snprintf(name, sizeof name, "pair_%03d.%s", p.index, ext.c_str());
      std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(f.held->data()),
                                                        static_cast<std::streamsize>(f.held->size()));
      list.push_back(dir / name);
    }
  return list;
}

void setCounters(benchmark::State& state, int pairs, int w) {
  // For 6 pairs at 160 wide this is 6 * 160 * 120 = 115200. The invariant-rate flag scales the
  // count by iterations over time, and kInvert turns that rate into time per pair-pixel.
  const double elements = static_cast<double>(pairs) * w * (w * 3 / 4);
  state.counters["ns_per_pair_pixel"] =
      benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Both benchmarks report throughput against the same capture byte count, so the finder and the
  // read floor compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * relfx::captureBytes(capture(pairs, w))));
}

void BM_Finder(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
  const irreport::Capture& cap = capture(pairs, w);
  size_t found = 0;
  for (auto _ : state) {
    const auto rs = irreport::findRelations(cap);
    found = rs.size();
    benchmark::DoNotOptimize(rs.data());
  }
  state.counters["relations"] = static_cast<double>(found);
  setCounters(state, pairs, w);
}

void BM_ReadFloor(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1));
  // The files are written before the timing loop, so only reading is measured. A file that fails
  // to open is skipped.
  const auto& list = files(pairs, w);
  std::vector<char> buf;
  for (auto _ : state) {
    size_t total = 0;
    for (const fs::path& p : list) {
      std::FILE* f = std::fopen(p.string().c_str(), "rb");
      if (!f) continue;
      buf.resize(static_cast<size_t>(fs::file_size(p)));
      total += std::fread(buf.data(), 1, buf.size(), f);
      std::fclose(f);
    }
    benchmark::DoNotOptimize(total);
  }
  setCounters(state, pairs, w);
}

// Width is the outer loop, giving (6,160), (12,160), (24,160), (6,320), (12,320) and (24,320).
void sizes(benchmark::internal::Benchmark* b) {
  for (int w : {160, 320})
    for (int pairs : {6, 12, 24}) b->Args({pairs, w});
}

}  // namespace

// Both benchmarks use the same sizes, so each finder row has a read-floor row of the same shape.
BENCHMARK(BM_Finder)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloor)->Apply(sizes)->Unit(benchmark::kMillisecond);
