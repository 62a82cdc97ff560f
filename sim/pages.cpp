// Page mapping for the simulated SDK, used for device records and buffers
// whose ends must be exact (the system calls are in sim_os_*.cpp).
#include "pages.h"

#include "sim_os.h"

unsigned char* mapGuarded(size_t size, bool flushEnd, PageBlock* block) {
  const size_t page = simos::pageSize();
  const size_t body = (size + page - 1) / page * page;
  unsigned char* base = simos::mapReadWrite(body + page);
  if (!base) return nullptr;
  simos::protectNoAccess(base + body, page);
  if (block) *block = {base, body + page};
  return flushEnd ? base + body - size : base;
}

void unmapBlock(PageBlock& block) {
  if (!block.base) return;
  simos::unmapPages(block.base, block.length);
  block = {};
}

uintptr_t noAccessAddress(unsigned n) {
  static unsigned char* region = [] {
    unsigned char* p = simos::mapReadWrite(simos::pageSize() * 4);
    if (p) simos::protectNoAccess(p, simos::pageSize() * 4);
    return p;
  }();
  return region ? reinterpret_cast<uintptr_t>(region) + (n % 256u) * 64u : unmappedAddress(n);
}

uintptr_t unmappedAddress(unsigned n) {
  // The lowest 64 KiB are never mapped, and the second address lies above
  // the highest user address of both systems.
  return n % 2 == 0 ? 0x3000u + (n % 16u) * 0x100u : 0x0000800000000000ull + (n % 16u) * 0x1000u;
}
