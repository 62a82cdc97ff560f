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
#include "relation_finder.h"
#include "relation_output.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: irprobe-report CAPTURE_DIR [REPORT_TXT] [-o report.html]\n       irprobe-report --relations-only CAPTURE_DIR [REPORT_TXT]\n       irprobe-report --describe-formats\n");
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
  bool relationsOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--relations-only") == 0 && i == 1) {
      relationsOnly = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc || !output.empty()) return usage();
      output = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else {
      if (count == 2) return usage();
      positional[count++] = argv[i];
    }
  }
  if (count == 0 || (relationsOnly && !output.empty())) return usage();
  const std::filesystem::path dir = positional[0];
  const std::filesystem::path logPath = positional[1];
  if (output.empty()) output = (dir / "report.html").string();

  std::string error;
  const auto cap = irreport::loadCapture(dir, count == 2 ? &logPath : nullptr, error);
  if (!cap) return fail(error);
  const auto relations = irreport::findRelations(*cap);
  if (relationsOnly) {
    for (const auto& r : relations) std::printf("%s\n", irreport::relationLine(r).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const std::string page = irreport::buildPage(*cap, relations);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  out.close();
  if (!out) return fail("cannot write " + output);
  // The findings as JSON beside the page: x.html -> x.relations.json.
  std::filesystem::path jsonPath = output;
  jsonPath.replace_extension(".relations.json");
  std::ofstream json(jsonPath, std::ios::binary | std::ios::trunc);
  const std::string text = irreport::relationsJson(relations);
  json.write(text.data(), static_cast<std::streamsize>(text.size()));
  json.close();
  if (!json) return fail("cannot write " + jsonPath.string());
  std::printf("irprobe-report: wrote %s (%zu pairs, %zu notes)\n", output.c_str(), cap->pairs.size(), cap->notes.size());
  return 0;
}
