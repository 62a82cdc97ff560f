// Pages ending in a barrier for the shared test support, with VirtualAlloc:
// a no-access page, a guard page, or address space reserved but not
// committed.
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

void* mapPagesWithBarrier(size_t body, size_t guard, PageBarrier barrier) {
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, body + guard, MEM_RESERVE, PAGE_NOACCESS));
  if (!base) return nullptr;
  bool ok = body == 0 || VirtualAlloc(base, body, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  DWORD old = 0;
  if (ok && barrier == PageBarrier::NoAccess)
    ok = VirtualAlloc(base + body, guard, MEM_COMMIT, PAGE_READWRITE) != nullptr &&
         VirtualProtect(base + body, guard, PAGE_NOACCESS, &old) != 0;
  if (ok && barrier == PageBarrier::Guard)
    ok = VirtualAlloc(base + body, guard, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD) != nullptr;
  if (!ok) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return base;
}

void unmapPages(void* map, size_t) { VirtualFree(map, 0, MEM_RELEASE); }
