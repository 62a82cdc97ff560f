// irprobe-synth: writes a synthetic capture of PAIRS pairs into OUT_DIR, one
// pair at a time, with the report.txt the tool would have printed for it:
// long captures for tests and benchmarks in seconds, without a camera.
//   irprobe-synth OUT_DIR PAIRS [--seed N] [--width W] [--height H]
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/capture_format.h"
#include "synth/synth_pipeline.h"
#include "synth/synth_report.h"

namespace fs = std::filesystem;

namespace {

// What irprobe-report reads at most in one capture.
constexpr long long kMaxPairs = 100000;
// The sides below which the pipeline's window has nothing to span.
constexpr long long kMinSide = 4;

struct Settings {
  fs::path dir;
  int pairs = 0;
  uint32_t seed = 1;
  int w = 320, h = 240;
};

int usage(const std::string& why) {
  std::fprintf(stderr, "irprobe-synth: %s\nusage: irprobe-synth OUT_DIR PAIRS [--seed N] [--width W] [--height H]\n",
               why.c_str());
  return 2;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "irprobe-synth: %s\n", why.c_str());
  return 1;
}

// A whole decimal number in [lo, hi], else false.
bool number(std::string_view s, long long lo, long long hi, long long& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= lo && out <= hi;
}

// The settings from the command line; an empty `why` when they read.
Settings parseSettings(int argc, char** argv, std::string& why) {
  Settings s;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc && why.empty(); ++i) {
    const std::string_view arg = argv[i];
    long long v = 0;
    const std::string_view value = i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
    if (arg == "--seed" || arg == "--width" || arg == "--height") {
      const bool seed = arg == "--seed";
      if (!number(value, seed ? 0 : kMinSide, seed ? 0xffffffffll : capfmt::kMaxDisplaySide, v))
        why = std::string(arg) + " takes a whole number " +
              (seed ? std::string("0..4294967295") : std::to_string(kMinSide) + ".." + std::to_string(capfmt::kMaxDisplaySide)) +
              ", not \"" + std::string(value) + "\"";
      else if (seed)
        s.seed = static_cast<uint32_t>(v);
      else
        (arg == "--width" ? s.w : s.h) = static_cast<int>(v);
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      why = "unknown option " + std::string(arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (!why.empty()) return s;
  if (positional.size() != 2) {
    why = "needs OUT_DIR and PAIRS";
    return s;
  }
  long long pairs = 0;
  if (!number(positional[1], 1, kMaxPairs, pairs))
    why = "PAIRS must be a whole number 1.." + std::to_string(kMaxPairs) + ", not \"" + std::string(positional[1]) + "\"";
  s.dir = fs::path(std::string(positional[0]));
  s.pairs = static_cast<int>(pairs);
  if (s.dir.empty()) why = "OUT_DIR is empty";
  return s;
}

// OUT_DIR made or found, holding no capture: empty "" when it is fit.
std::string prepareDir(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return dir.string() + " exists and is not a directory";
  fs::create_directories(dir, ec);
  if (ec) return "cannot create " + dir.string() + ": " + ec.message();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int32_t index = 0;
    const capfmt::FileKind* kind = nullptr;
    if (capfmt::parsePairFileName(name.c_str(), index, kind) || name == "report.txt")
      return dir.string() + " already holds a capture (" + name + "): give an empty or new directory";
  }
  if (ec) return "cannot list " + dir.string() + ": " + ec.message();
  return "";
}

uint64_t bytesOf(const std::vector<synth::PairFile>& files) {
  uint64_t n = 0;
  for (const auto& f : files) n += f.bytes.size();
  return n;
}

bool writeWhole(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// One pair's files, in the order a pair writes them; false with `why`.
bool writePair(const fs::path& dir, int pair, std::vector<synth::PairFile>& files, std::string& why) {
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
  for (const synth::PairFile& f : files) {
    char name[capfmt::kPairNameCap + 16];
    capfmt::pairFileName(name, sizeof name, pair, capfmt::kFileKinds[f.kind].ext);
    if (!writeWhole(dir / name, f.bytes)) {
      why = "cannot write " + (dir / name).string() + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool put(std::FILE* report, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), report) == text.size();
}

// The capture, pair by pair, with its report; adds the pair files' bytes to
// `written`. False with `why`.
bool writeCapture(const Settings& s, std::FILE* report, uint64_t& written, std::string& why) {
  const capfmt::Geometry geo = capfmt::settleGeometry(s.w, s.h);
  const std::vector<synth::PairFile> tables = synth::deviceTables(s.w, s.h);
  synth::PipelineState st = synth::startPipeline(s.seed, s.pairs, s.w, s.h);
  std::vector<synth::PairFile> files;
  bool ok = put(report, synth::runHead(s.pairs, geo));
  for (int p = 0; ok && p < s.pairs; ++p) {
    files = synth::nextPair(st);
    files.insert(files.end(), tables.begin(), tables.end());
    if (p == st.ffcOn) ok = put(report, synth::ffcLine(true));
    if (p == st.ffcOff) ok = ok && put(report, synth::ffcLine(false));
    ok = ok && put(report, synth::pairLines(p, geo, files));
    if (!ok) break;
    if (!writePair(s.dir, p, files, why)) return false;
    written += bytesOf(files);
  }
  ok = ok && put(report, synth::runTail(geo, files));
  if (!ok) why = "cannot write " + (s.dir / "report.txt").string() + ": " + std::strerror(errno);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  const Settings s = parseSettings(argc, argv, why);
  if (!why.empty()) return usage(why);
  why = prepareDir(s.dir);
  if (!why.empty()) return fail(why);
  // The first pair's size times the pair count, and a margin for the report.
  synth::PipelineState probe = synth::startPipeline(s.seed, 1, s.w, s.h);
  const uint64_t perPair = bytesOf(synth::nextPair(probe)) + bytesOf(synth::deviceTables(s.w, s.h)) + 4096;
  const uint64_t need = perPair * static_cast<uint64_t>(s.pairs);
  std::error_code ec;
  const fs::space_info space = fs::space(s.dir, ec);
  if (!ec && space.available < need)
    return fail("the capture needs " + std::to_string(need >> 20) + " MiB, " + s.dir.string() + " has " +
                std::to_string(space.available >> 20) + " MiB free");
  std::FILE* report = std::fopen((s.dir / "report.txt").string().c_str(), "wb");
  if (!report) return fail("cannot create " + (s.dir / "report.txt").string() + ": " + std::strerror(errno));
  uint64_t written = 0;
  const bool ok = writeCapture(s, report, written, why);
  if (std::fclose(report) != 0 && ok) return fail("cannot write " + (s.dir / "report.txt").string());
  if (!ok) return fail(why);
  std::printf("irprobe-synth: wrote %d pairs (%llu MiB) and report.txt in %s\n", s.pairs,
              static_cast<unsigned long long>(written >> 20), s.dir.string().c_str());
  return 0;
}
