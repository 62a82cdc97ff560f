// Fuzz target: the report's parser of a saved console report, over
// arbitrary text. It must either refuse the text with a reason or return a
// run log.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load/run_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto log = irreport::parseRunLog(text, error);
  if (!log && error.empty()) {
    std::fprintf(stderr, "fuzz_run_log: parseRunLog refused the text without a reason\n");
    std::abort();
  }
  return 0;
}
