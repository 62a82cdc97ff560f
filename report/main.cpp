// irprobe-report: turns an irprobe capture directory (and optionally the
// run's saved standard output) into one self-contained HTML page, and the
// phase classification of its files into a JSON file beside it; prints the
// capture format as JSON or writes it as Kaitai Struct descriptions.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "analysis/relation_finder.h"
#include "format/capture_format.h"
#include "load/capture_model.h"
#include "load/memory_budget.h"
#include "output/field_classes_json.h"
#include "output/html_page.h"
#include "output/ksy_writer.h"
#include "output/relation_text.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: irprobe-report CAPTURE_DIR [REPORT_TXT] [-o report.html] [--embed | --link] [--memory-budget MB]\n       irprobe-report --relations-only CAPTURE_DIR [REPORT_TXT] [--memory-budget MB]\n       irprobe-report --describe-formats [--ksy OUT_DIR]\n");
  return 2;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "irprobe-report: %s\n", message.c_str());
  return 1;
}

// Writes the .ksy files into `dir`, creating it when missing; other files in
// it are left alone.
int writeKsyDir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec))
    return fail(dir.string() + " is not a directory");
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
  const auto files = irreport::ksyFiles();
  for (const auto& f : files)
    if (!writeBytes((dir / f.name).string(), f.text)) return fail("cannot write " + (dir / f.name).string());
  std::printf("irprobe-report: wrote %zu .ksy files in %s\n", files.size(), dir.string().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--describe-formats") == 0) {
    capfmt::describeFormatsJson([](const char* text, size_t len, void*) { std::fwrite(text, 1, len, stdout); }, nullptr);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--describe-formats") == 0) {
    if (argc != 4 || std::strcmp(argv[2], "--ksy") != 0 || argv[3][0] == '\0') return usage();
    return writeKsyDir(argv[3]);
  }
  std::string positional[2];
  int count = 0;
  std::string output;
  bool haveOutput = false;
  bool relationsOnly = false;
  std::optional<irreport::PageFiles> pageFiles;  // default: by the capture's size
  std::optional<uint64_t> budget;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--relations-only") == 0 && i == 1) {
      relationsOnly = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      // An empty name is no page to write (not the default either).
      if (i + 1 >= argc || haveOutput || argv[i + 1][0] == '\0') return usage();
      output = argv[++i];
      haveOutput = true;
    } else if (std::strcmp(argv[i], "--embed") == 0 || std::strcmp(argv[i], "--link") == 0) {
      if (pageFiles) return usage();  // one choice only
      pageFiles = argv[i][2] == 'e' ? irreport::PageFiles::Embedded : irreport::PageFiles::Linked;
    } else if (std::strcmp(argv[i], "--memory-budget") == 0) {
      if (i + 1 >= argc || budget) return usage();
      if (!(budget = irreport::parseMemoryBudget(argv[++i]))) {
        std::fprintf(stderr, "irprobe-report: --memory-budget takes whole MiB from 0 to %llu, not \"%s\"\n",
                     static_cast<unsigned long long>(irreport::kMaxBudgetMiB), argv[i]);
        return usage();
      }
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else {
      if (count == 2) return usage();
      positional[count++] = argv[i];
    }
  }
  if (count == 0 || (relationsOnly && (haveOutput || pageFiles))) return usage();
  const std::filesystem::path dir = positional[0];
  const std::filesystem::path logPath = positional[1];
  if (!haveOutput) output = (dir / "report.html").string();

  // One budget for the files held and for the pairs the finder keeps decoded.
  const uint64_t memory = budget ? *budget : irreport::budgetForMemory(irreport::physicalMemory());
  const irreport::FinderOptions finder{static_cast<size_t>(memory)};
  std::string error;
  const auto cap = irreport::loadCapture(dir, count == 2 ? &logPath : nullptr, error, irreport::LoadOptions{memory});
  if (!cap) return fail(error);
  if (relationsOnly) {
    for (const auto& line : irreport::relationLines(irreport::findRelationFindings(*cap, finder))) std::printf("%s\n", line.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const irreport::Analysis analysis = irreport::analyseCapture(*cap, finder);
  // The report's bytes as the loader read them, for the page's download link.
  const irreport::PageFiles files = pageFiles.value_or(irreport::defaultPageFiles(*cap));
  const std::string page = irreport::buildPage(*cap, analysis, cap->log ? &cap->reportText : nullptr, files);
  if (!writeBytes(output, page)) return fail("cannot write " + output);
  // x.html -> x.fields.json and x.relations.json beside it.
  const std::string fieldsPath = std::filesystem::path(output).replace_extension(".fields.json").string();
  if (!writeBytes(fieldsPath, irreport::fieldClassesJson(analysis.fields))) return fail("cannot write " + fieldsPath);
  const std::string relationsPath = std::filesystem::path(output).replace_extension(".relations.json").string();
  if (!writeBytes(relationsPath, irreport::relationsJson(analysis.relations))) return fail("cannot write " + relationsPath);
  std::printf("irprobe-report: wrote %s (%zu pairs, %zu notes); pair files %s\n", output.c_str(), cap->pairs.size(),
              cap->notes.size(),
              files == irreport::PageFiles::Embedded ? "embedded" : "linked: open the capture folder from the page");
  return 0;
}
