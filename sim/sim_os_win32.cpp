// The simulated SDK's operating-system layer on Windows: VirtualAlloc,
// module handles, LoadLibrary.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "sim_os.h"

namespace simos {

// Gives the same simos functions on Win32. Pages are reserved and committed read-write by
// VirtualAlloc, and the module handle of an address serves as its image base. The module's file
// path, cut at the last backslash, gives the library directory. Loading and symbol lookup use
// GetModuleHandle, LoadLibrary and GetProcAddress.
size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

unsigned char* mapReadWrite(size_t length) {
  return static_cast<unsigned char*>(VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void protectNoAccess(unsigned char* at, size_t length) {
  DWORD old = 0;
  VirtualProtect(at, length, PAGE_NOACCESS, &old);
}

// MEM_RELEASE needs size 0 and frees the whole region VirtualAlloc reserved, so the length is
// ignored.
void unmapPages(unsigned char* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }

namespace {

HMODULE moduleOf(const void* inside) {
  HMODULE self = nullptr;
  // The unchanged-refcount flag takes no reference, so the handle needs no FreeLibrary.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(inside), &self))
    return nullptr;
  return self;
}

}  // namespace

// A module handle is the module's load address; 0 when no module contains the address.
uintptr_t imageBaseOf(const void* inside) { return reinterpret_cast<uintptr_t>(moduleOf(inside)); }

bool libraryDirectory(const void* inside, char* out, size_t cap) {
  HMODULE self = moduleOf(inside);
  if (!self) return false;
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(self, path, sizeof path);
  // A return equal to the buffer size means the path was truncated.
  if (n == 0 || n >= sizeof path) return false;
  const char* cut = std::strrchr(path, '\\');
  if (!cut) return false;
  const int dir = static_cast<int>(cut - path + 1);
  return std::snprintf(out, cap, "%.*s", dir, path) < static_cast<int>(cap);
}

// Only finds an already loaded module and adds no reference.
void* loadedLibrary(const char* name) { return GetModuleHandleA(name); }

void* loadLibrary(const char* nameOrPath) { return LoadLibraryA(nameOrPath); }

void* findSymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace simos
