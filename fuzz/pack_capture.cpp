// pack_capture: turns a real capture directory (and its saved report) into
// one fuzz_capture_dir input, for the seed corpus. Pairs 0 to 15 are taken
// (a larger capture is cut there). Every pair file keeps its length; its
// content is cut to the first MAX_CONTENT bytes, which the fuzzer repeats
// up to the length, except for the kinds named as KEEP_WHOLE (give raw and
// gray with a report: the report generator checks the report's sample
// points against them and refuses a report that most pairs disagree with).
//
//   pack_capture CAPTURE_DIR REPORT_TXT|- MAX_CONTENT OUT [KEEP_WHOLE...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "capture_input.h"
#include "format/capture_format.h"

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void append(std::string& out, uint8_t pair, uint32_t kind, const std::string& bytes, size_t maxContent) {
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(bytes.size(), capin::kMaxLength));
  const uint32_t content = static_cast<uint32_t>(std::min<size_t>(length, maxContent));
  capin::appendEntry(out, pair, kind, length, bytes.data(), content);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: pack_capture CAPTURE_DIR REPORT_TXT|- MAX_CONTENT OUT [KEEP_WHOLE...]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string report = argv[2];
  char* endp = nullptr;
  const unsigned long maxContent = std::strtoul(argv[3], &endp, 10);
  if (!endp || *endp != '\0') {
    std::fprintf(stderr, "pack_capture: MAX_CONTENT must be a number\n");
    return 2;
  }
  std::string out;
  for (int32_t pair = 0; pair < capin::kSmallPairs; ++pair) {
    for (uint32_t k = 0; k < capfmt::kFileKindCount; ++k) {
      char name[capfmt::kPairNameCap + 16];
      if (!capfmt::pairFileName(name, sizeof name, pair, capfmt::kFileKinds[k].ext)) continue;
      std::string bytes;
      if (!fs::is_regular_file(dir / name) || !readFile(dir / name, bytes)) continue;
      bool whole = false;
      for (int a = 5; a < argc; ++a) whole = whole || std::strcmp(argv[a], capfmt::kFileKinds[k].ext) == 0;
      append(out, static_cast<uint8_t>(pair), k, bytes, whole ? bytes.size() : maxContent);
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "pack_capture: no pair file in %s\n", dir.string().c_str());
    return 1;
  }
  if (report != "-") {
    std::string text;
    if (!readFile(report, text)) {
      std::fprintf(stderr, "pack_capture: cannot read %s\n", report.c_str());
      return 1;
    }
    append(out, 0, capin::kReportKind, text, text.size());
  }
  std::ofstream f(argv[4], std::ios::binary | std::ios::trunc);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  f.close();
  if (!f) {
    std::fprintf(stderr, "pack_capture: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
