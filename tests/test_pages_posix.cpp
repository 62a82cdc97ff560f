// Pages ending in a barrier for the shared test support, with mmap,
// mprotect and munmap.
#include <sys/mman.h>
#include <unistd.h>

#include "test.h"

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void* mapPagesWithBarrier(size_t body, size_t guard, PageBarrier barrier) {
  void* map = mmap(nullptr, body + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  auto* base = static_cast<unsigned char*>(map);
  // Write the barrier's pages first, so a reader that ignores protections
  // would find bytes there rather than zeros.
  for (size_t i = 0; i < guard; ++i) base[body + i] = 0xee;
  const int rc = barrier == PageBarrier::Unmapped ? munmap(base + body, guard) : mprotect(base + body, guard, PROT_NONE);
  if (rc != 0) {
    munmap(map, body + guard);
    return nullptr;
  }
  return map;
}

void unmapPages(void* map, size_t bytes) { munmap(map, bytes); }  // an already unmapped tail is fine
