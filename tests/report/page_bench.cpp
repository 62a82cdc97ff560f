// Time to build the page of a 24-pair 320x240 capture: loading the files and
// the saved report, the change view, the plots, every PNG, the phase
// classification and the embedded data; against the floor of compressing
// the same capture bytes once with zlib at the same level (each file on its
// own), measured in the same run, for time and for size.
// Both on synthetic data (mostly noise: the worst case for any compression)
// and on a capture of the simulated camera, made once by running the tool.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "output/blob_writer.h"
#include "load/capture_model.h"
#include "format/capture_format.h"
#include "output/html_page.h"
#include "test.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 24, kW = 320, kH = 240, kSW = kW / 2, kSH = kH / 2;

void writeFile(const fs::path& dir, int pair, const char* ext, const std::vector<uint8_t>& bytes) {
  char name[capfmt::kPairNameCap + 16];
  capfmt::pairFileName(name, sizeof name, pair, ext);
  ::writeFile((dir / name).string(), bytes);
}

// Noisy images and tables of the real sizes; correction buffers move at the
// FFC pairs, the rest a little every pair.
fs::path makeCapture() {
  const fs::path dir = makeTempDir("irprobe_report_bench");
  std::mt19937 rng(7);
  auto noise = [&](size_t n, int lo, int spread) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(lo + static_cast<int>(rng() % static_cast<unsigned>(spread)));
    return v;
  };
  std::string report = "capturing 24 pairs (disp 320x240, sensor 160x120)...\nTriggerFFC=00007f0000001000\n";
  const auto corr = noise(kSW * kSH * 2, 0, 256);
  for (int i = 0; i < kPairs; ++i) {
    if (i == kPairs / 3) report += ">>> TriggerFFC(1)\n";
    if (i == 2 * kPairs / 3) report += ">>> TriggerFFC(0)\n";
    std::vector<uint8_t> hdr(96, 0);
    hdr[4] = kW & 0xff;
    hdr[5] = kW >> 8;
    hdr[8] = kH;
    writeFile(dir, i, "hdr", hdr);
    writeFile(dir, i, "gray", noise(kW * kH, 0, 256));
    writeFile(dir, i, "rgb", noise(kW * kH * 3, 0, 256));
    writeFile(dir, i, "cbrgb", noise(kW * kH * 3, 0, 256));
    std::vector<uint8_t> raw = noise(kSW * kSH * 2, 0, 256);
    for (size_t k = 1; k < raw.size(); k += 2) raw[k] = 0x20;  // counts around 8200
    writeFile(dir, i, "raw", raw);
    writeFile(dir, i, "t32", noise(kSW * kSH * 4, 0, 4));
    const bool on = i >= kPairs / 3 && i < 2 * kPairs / 3;
    for (const char* ext : {"ref", "b00", "b01", "b02", "b03", "b05", "b06", "e0buf"})
      writeFile(dir, i, ext, on ? corr : std::vector<uint8_t>(corr.size(), 0));
    for (const char* ext : {"b04", "b07", "smo", "f20"}) writeFile(dir, i, ext, noise(kSW * kSH * 2, 0, 256));
    for (const char* ext : {"smoacc", "e0acc", "gain"}) writeFile(dir, i, ext, noise(kSW * kSH * 4, 0, 2));
    for (const char* ext : {"lut", "hist", "pal"}) writeFile(dir, i, ext, noise(1024, 0, 3));
    writeFile(dir, i, "nuctab", std::vector<uint8_t>(96, 1));
    writeFile(dir, i, "thr", {0, 0});
    writeFile(dir, i, "cnt", noise(16, 0, 2));
    writeFile(dir, i, "win", noise(32, 0, 2));
    writeFile(dir, i, "win2", noise(56, 0, 2));
    writeFile(dir, i, "smo1", noise(64, 0, 2));
    writeFile(dir, i, "smo2", noise(64, 0, 2));
    writeFile(dir, i, "modes", std::vector<uint8_t>(24, 1));
    writeFile(dir, i, "stream", noise(24, 0, 2));
    report += "[" + std::to_string(i) + "] frames=" + std::to_string(3 * i + 1) + " fcnt=" + std::to_string(i) +
              " rc_rgb=1 rc_temp=1 cb=320x240\n";
  }
  std::ofstream(dir / "report.txt") << report << "done\n";
  return dir;
}

void BM_Page24Pairs320x240(benchmark::State& state) {
  const fs::path dir = makeCapture();
  const fs::path log = dir / "report.txt";
  size_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    const auto cap = irreport::loadCapture(dir, &log, error);
    if (!cap) {
      state.SkipWithError(error.c_str());
      break;
    }
    const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap));
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  removeTree(dir.string());
}
BENCHMARK(BM_Page24Pairs320x240)->Unit(benchmark::kMillisecond);

// The capture to measure: the synthetic one above (range(0) == 0) or one the
// tool makes with the simulated camera (range(0) == 1).
struct Loaded {
  fs::path dir;
  bool made = false;
  std::optional<irreport::Capture> cap;
  std::string report;
  std::string error;
};

Loaded load(int which) {
  Loaded l;
  if (which == 0) {
    l.dir = makeCapture();
    l.made = true;
  } else {
    l.dir = fs::temp_directory_path() / "irprobe_report_bench_sim";
    l.made = true;
    fs::remove_all(l.dir);
    fs::create_directories(l.dir);
    const std::string command = "cd '" + l.dir.string() + "' && LD_LIBRARY_PATH='" IRPROBE_SIMLIB_DIR "/default' '" +
                                IRPROBE_TOOL_PATH "' . 24 0 > report.txt";
    if (std::system(command.c_str()) != 0) {
      l.error = "the simulated capture failed: " + command;
      return l;
    }
  }
  const fs::path log = l.dir / "report.txt";
  std::ifstream in(log, std::ios::binary);
  l.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  l.cap = irreport::loadCapture(l.dir, &log, l.error);
  return l;
}

// Each file compressed on its own at the page's level: the floor's size.
size_t compressEachFile(const irreport::Capture& cap, std::vector<uint8_t>& buf) {
  size_t total = 0;
  for (const auto& pair : cap.pairs)
    for (const auto& [ext, f] : pair.files) {
      const irreport::Bytes bytes = irreport::fileBytes(f);
      uLongf size = compressBound(static_cast<uLong>(bytes->size()));
      if (buf.size() < size) buf.resize(size);
      compress2(buf.data(), &size, bytes->data(), static_cast<uLong>(bytes->size()), irreport::kBlobLevel);
      total += size;
    }
  return total;
}

void BM_ZlibFloor(benchmark::State& state) {
  Loaded l = load(static_cast<int>(state.range(0)));
  if (!l.cap) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  std::vector<uint8_t> buf;
  size_t bytes = 0;
  for (auto _ : state) bytes = compressEachFile(*l.cap, buf);
  state.counters["floor_bytes"] = static_cast<double>(bytes);
  if (l.made) fs::remove_all(l.dir);
}
BENCHMARK(BM_ZlibFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The page from a loaded capture (what the floor is compared with), and its
// size against the floor's.
void BM_PageBuild(benchmark::State& state) {
  Loaded l = load(static_cast<int>(state.range(0)));
  if (!l.cap) {
    state.SkipWithError(l.error.c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string page = irreport::buildPage(*l.cap, irreport::analyseCapture(*l.cap), &l.report);
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  std::vector<uint8_t> buf;
  const size_t floor = compressEachFile(*l.cap, buf);
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["size_vs_floor"] = static_cast<double>(bytes) / static_cast<double>(floor);
  if (l.made) fs::remove_all(l.dir);
}
BENCHMARK(BM_PageBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
