// Fuzz target: the device structure scan over arbitrary record bytes and
// readable lengths. The record lies in memory mapped here: device offset
// 0x100 (where the scan starts) is the first byte of the readable pages,
// and a no-access page follows them, so the scan sees a record that ends at
// a page boundary as a live one would. The scan prints to standard output,
// which goes to /dev/null.
//
// Input: [0] readable length in pages (modulo the pages the scan range
// spans, plus one: 0 is no readable byte at all), then the record bytes
// from device offset 0x100 on; the rest of the readable pages is zero.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/struct_scan.h"

namespace {

size_t g_page = 0;
size_t g_rangePages = 0;  // pages that hold the scan range kScanFirst..kScanEnd
unsigned char* g_map = nullptr;  // g_rangePages + 1 pages

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_struct_scan: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) fail("cannot send standard output to /dev/null");
  g_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  g_rangePages = (kScanBytes + g_page - 1) / g_page;
  void* p = mmap(nullptr, (g_rangePages + 1) * g_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) fail("cannot map the record");
  g_map = static_cast<unsigned char*>(p);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t pages = data[0] % (g_rangePages + 1);
  const size_t readable = pages * g_page;
  // The readable pages first, everything behind them no access.
  if (mprotect(g_map, (g_rangePages + 1) * g_page, PROT_NONE) != 0 ||
      (readable && mprotect(g_map, readable, PROT_READ | PROT_WRITE) != 0)) {
    fail("mprotect failed");
  }
  const size_t bytes = std::min(size - 1, readable);
  if (readable) {
    std::memcpy(g_map, data + 1, bytes);
    std::memset(g_map + bytes, 0, readable - bytes);
    if (mprotect(g_map, readable, PROT_READ) != 0) fail("mprotect failed");
  }
  scanDeviceRecord(reinterpret_cast<uintptr_t>(g_map) - kScanFirst);
  return 0;
}
