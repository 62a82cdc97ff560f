// The simulated SDK's operating-system layer: pages, its own library image
// and loading the other library. One header, a Win32 and a POSIX
// implementation (sim_os_win32.cpp, sim_os_posix.cpp), like the tool's
// platform layer, which the sim does not share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simos {

size_t pageSize();
// length bytes of zeroed read-write pages; null when they cannot be had.
unsigned char* mapReadWrite(size_t length);
// Makes whole pages inaccessible.
void protectNoAccess(unsigned char* at, size_t length);
// Returns pages that mapReadWrite gave (base and length as it gave them).
void unmapPages(unsigned char* base, size_t length);

// Base address of the loaded library image that holds `inside` (the
// module handle on Windows, the link map's load address elsewhere); 0 when
// unknown.
uintptr_t imageBaseOf(const void* inside);
// The directory of the library file that holds `inside`, with its trailing
// separator; false when unknown or when it does not fit in cap bytes.
bool libraryDirectory(const void* inside, char* out, size_t cap);

// A library that is already loaded, without loading it; null when not.
void* loadedLibrary(const char* name);
// Loads a library by name (the system's search) or by path; null on failure.
void* loadLibrary(const char* nameOrPath);
void* findSymbol(void* library, const char* name);

}  // namespace simos
