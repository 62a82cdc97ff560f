// Fuzz target: the report's loader of a capture directory and the page
// built from it. Each input becomes the files of one directory (layout in
// capture_input.h: pair files of any kind, length and content, stray
// indices, directories and dangling links under pair file names, and
// optionally report.txt given as the saved report); the loader must either
// refuse it with a reason or load it, and then the page must build.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "capture_input.h"
#include "load/capture_model.h"
#include "output/html_page.h"

namespace fs = std::filesystem;

namespace {

fs::path g_base;  // a fresh directory of this process, removed at exit
fs::path g_dir;   // g_base/capture, emptied before each input

void removeBase() {
  std::error_code ec;
  fs::remove_all(g_base, ec);
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_capture_dir: %s\n", what);
  std::abort();
}

void clearDir() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_dir, ec)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  if (ec) fail("cannot list the scratch directory");
}

// Writes the entry's content repeated up to `length` bytes.
void writeFile(const fs::path& path, const capin::Entry& e, uint32_t length) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot create a scratch file");
  static const uint8_t zeros[4096] = {};
  uint32_t left = length;
  while (left > 0) {
    const uint8_t* src = e.contentBytes ? e.content : zeros;
    const size_t avail = e.contentBytes ? e.contentBytes : sizeof zeros;
    const size_t n = left < avail ? left : avail;
    if (std::fwrite(src, 1, n, f) != n) fail("cannot write a scratch file");
    left -= static_cast<uint32_t>(n);
  }
  if (std::fclose(f) != 0) fail("cannot close a scratch file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (fs::temp_directory_path() / "fuzz_capture_dir.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) fail("cannot make a scratch directory");
  g_base = tmpl;
  g_dir = g_base / "capture";
  fs::create_directory(g_dir);
  std::atexit(removeBase);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clearDir();
  bool haveReport = false;
  uint64_t total = 0;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  capin::Entry e;
  while (capin::nextEntry(p, end, e)) {
    char name[capfmt::kPairNameCap + 16];
    if (e.kind == capin::kReportKind) {
      std::snprintf(name, sizeof name, "report.txt");
      haveReport = true;  // also a directory or a dangling link
    } else if (!capfmt::pairFileName(name, sizeof name, e.pair, capfmt::kFileKinds[e.kind].ext)) {
      continue;
    }
    const fs::path path = g_dir / name;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (e.make == capin::Make::Directory) {
      fs::create_directory(path, ec);
    } else if (e.make == capin::Make::DanglingLink) {
      fs::create_symlink(g_base / "nowhere", path, ec);
    } else {
      const uint64_t length = std::min<uint64_t>(e.length, capin::kMaxTotalBytes - total);
      total += length;
      writeFile(path, e, static_cast<uint32_t>(length));
    }
  }

  const fs::path log = g_dir / "report.txt";
  std::string error;
  const auto cap = irreport::loadCapture(g_dir, haveReport ? &log : nullptr, error);
  if (!cap) {
    if (error.empty()) fail("loadCapture refused the directory without a reason");
    return 0;
  }
  if (irreport::buildPage(*cap, irreport::analyseCapture(*cap)).empty()) fail("buildPage returned an empty page");
  return 0;
}
