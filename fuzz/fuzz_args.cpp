// Fuzz target: the run settings parser over arbitrary argument vectors. The
// input split at NUL bytes gives argv[0..argc-1] (argc may be 0), with
// argv[argc] null as the C runtime passes it; parseArgs must return and
// leave g_dir a string it can be read as.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One string per NUL-terminated piece; a last piece without NUL counts too.
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size && start == size) break;
    if (i == size || data[i] == 0) {
      args.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
      start = i + 1;
    }
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  parseArgs(static_cast<int>(args.size()), argv.data());
  // g_dir must be a whole string: one of the arguments or a constant.
  if (!g_dir) {
    std::fprintf(stderr, "fuzz_args: parseArgs left g_dir null\n");
    std::abort();
  }
  volatile size_t length = std::strlen(g_dir);
  (void)length;
  g_dir = ".";  // the argument strings go away with this input
  return 0;
}
