// Memory that ends in an unreadable page, with VirtualAlloc: a no-access
// page, a guard page, or address space that is reserved but not committed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "test.h"

size_t pageBytes() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

GuardedRegion mapGuarded(size_t bytes, size_t guardBytes, PageBarrier barrier) {
  const size_t page = pageBytes();
  const size_t body = (bytes + page - 1) / page * page;
  const size_t guard = guardBytes > page ? (guardBytes + page - 1) / page * page : page;
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, body + guard, MEM_RESERVE, PAGE_NOACCESS));
  if (!base) return GuardedRegion{};
  bool ok = body == 0 || VirtualAlloc(base, body, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  DWORD old = 0;
  if (ok && barrier == PageBarrier::NoAccess)
    ok = VirtualAlloc(base + body, guard, MEM_COMMIT, PAGE_READWRITE) != nullptr &&
         VirtualProtect(base + body, guard, PAGE_NOACCESS, &old) != 0;
  if (ok && barrier == PageBarrier::Guard)
    ok = VirtualAlloc(base + body, guard, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD) != nullptr;
  if (!ok) {
    VirtualFree(base, 0, MEM_RELEASE);
    return GuardedRegion{};
  }
  GuardedRegion r;
  r.map = base;
  r.mapBytes = body + guard;
  r.guard = reinterpret_cast<uintptr_t>(base + body);
  r.start = r.guard - bytes;
  return r;
}

void unmapGuarded(GuardedRegion& region) {
  if (region.map) VirtualFree(region.map, 0, MEM_RELEASE);
  region = GuardedRegion{};
}
