// irprobe-report: turns an irprobe capture directory (and optionally the
// run's saved standard output) into one self-contained HTML page.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture_model.h"
#include "format/capture_format.h"
#include "html_page.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: irprobe-report CAPTURE_DIR [REPORT_TXT] [-o report.html]\n       irprobe-report --describe-formats\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "irprobe-report: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--describe-formats") == 0) {
    capfmt::describeFormatsJson([](const char* text, size_t len, void*) { std::fwrite(text, 1, len, stdout); }, nullptr);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string positional[2];
  int count = 0;
  std::string output;
  bool haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      // An empty name is no page to write (not the default either).
      if (i + 1 >= argc || haveOutput || argv[i + 1][0] == '\0') return usage();
      output = argv[++i];
      haveOutput = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else {
      if (count == 2) return usage();
      positional[count++] = argv[i];
    }
  }
  if (count == 0) return usage();
  const std::filesystem::path dir = positional[0];
  const std::filesystem::path logPath = positional[1];
  if (!haveOutput) output = (dir / "report.html").string();

  std::string error;
  const auto cap = irreport::loadCapture(dir, count == 2 ? &logPath : nullptr, error);
  if (!cap) return fail(error);
  const std::string page = irreport::buildPage(*cap);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  out.close();
  if (!out) return fail("cannot write " + output);
  std::printf("irprobe-report: wrote %s (%zu pairs, %zu notes)\n", output.c_str(), cap->pairs.size(), cap->notes.size());
  return 0;
}
