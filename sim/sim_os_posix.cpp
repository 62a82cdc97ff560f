// The simulated SDK's operating-system layer on POSIX: mmap, dladdr, dlopen.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "sim_os.h"

namespace simos {

// Wraps the POSIX memory and dynamic-loading calls behind the simos functions. It provides
// anonymous private read-write mappings that can later be made inaccessible or unmapped. It finds
// the load offset and directory of the library that contains a given address. It also finds, loads
// and queries libraries by name.
size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

unsigned char* mapReadWrite(size_t length) {
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // MAP_FAILED is turned into nullptr, so callers test only for null.
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void protectNoAccess(unsigned char* at, size_t length) { mprotect(at, length, PROT_NONE); }

void unmapPages(unsigned char* base, size_t length) { munmap(base, length); }

uintptr_t imageBaseOf(const void* inside) {
  Dl_info info{};
  link_map* map = nullptr;
  // Returns 0 when the address lies in no loaded object; otherwise the result is the link map's
  // load offset.
  if (!dladdr1(inside, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return 0;
  return static_cast<uintptr_t>(map->l_addr);
}

bool libraryDirectory(const void* inside, char* out, size_t cap) {
  Dl_info info{};
  if (!dladdr(inside, &info) || !info.dli_fname) return false;
  const char* path = info.dli_fname;
  const char* cut = std::strrchr(path, '/');
  if (!cut) return false;
  // The length keeps the trailing slash: for "/opt/lib/libx.so" the cut is at index 8, so dir is 9
  // and the result is "/opt/lib/".
  const int dir = static_cast<int>(cut - path + 1);
  // False when the directory did not fit in cap.
  return std::snprintf(out, cap, "%.*s", dir, path) < static_cast<int>(cap);
}

// With RTLD_NOLOAD this yields null unless the library is already loaded.
void* loadedLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_NOLOAD); }

void* loadLibrary(const char* nameOrPath) { return dlopen(nameOrPath, RTLD_NOW); }

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace simos
