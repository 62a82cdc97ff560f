// Memory that ends in an unreadable page, with mmap and mprotect.
#include <sys/mman.h>
#include <unistd.h>

#include "test.h"

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

GuardedRegion mapGuarded(size_t bytes, size_t guardBytes, PageBarrier barrier) {
  const size_t page = pageBytes();
  const size_t body = (bytes + page - 1) / page * page;
  const size_t guard = guardBytes > page ? (guardBytes + page - 1) / page * page : page;
  void* map = mmap(nullptr, body + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return GuardedRegion{};
  auto* base = static_cast<unsigned char*>(map);
  // Write the barrier's pages first, so a reader that ignores protections
  // would find bytes there rather than zeros.
  for (size_t i = 0; i < guard; ++i) base[body + i] = 0xee;
  const int rc = barrier == PageBarrier::Unmapped ? munmap(base + body, guard) : mprotect(base + body, guard, PROT_NONE);
  if (rc != 0) {
    munmap(map, body + guard);
    return GuardedRegion{};
  }
  GuardedRegion r;
  r.map = map;
  r.mapBytes = body + guard;
  r.guard = reinterpret_cast<uintptr_t>(base + body);
  r.start = r.guard - bytes;
  return r;
}

void unmapGuarded(GuardedRegion& region) {
  if (region.map) munmap(region.map, region.mapBytes);  // an already unmapped tail is fine
  region = GuardedRegion{};
}
