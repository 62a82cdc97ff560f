// Support shared by irprobe's tests and benchmarks: temporary directories,
// memory that ends in an unreadable page, line splitting, whole-file reads
// and writes, little-endian word packing and a stand-in for the SDK's
// point-temperature entry point. It uses no test framework, so the
// GoogleTest suites, the benchmarks and the plain cross-check programs
// (which are also built for Windows) all link the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---- Temporary directories -------------------------------------------------

// A fresh, empty directory "<prefix>-<random>" below root, or when root is
// empty below $TMPDIR (the system's temporary directory when that is unset);
// "" when none could be made.
std::string makeTempDir(const std::string& prefix, const std::string& root = "");
// Removes a file or directory tree; does nothing when it is not there.
void removeTree(const std::string& path);

// ---- Memory that ends in an unreadable page --------------------------------

enum class PageBarrier {
  NoAccess,  // committed pages without any access
  Unmapped,  // address space that holds nothing (released or reserved only)
  Guard,     // a Windows guard page (elsewhere the same as NoAccess)
};

// `bytes` readable and writable bytes from `start`, directly followed at
// `guard` by the barrier (guardBytes rounded up to whole pages, one page at
// least). map is null when the memory could not be set up.
struct GuardedRegion {
  void* map = nullptr;
  size_t mapBytes = 0;
  uintptr_t start = 0;
  uintptr_t guard = 0;
};

size_t pageBytes();
GuardedRegion mapGuarded(size_t bytes, size_t guardBytes = 0, PageBarrier barrier = PageBarrier::NoAccess);
void unmapGuarded(GuardedRegion& region);

// The operating system's part (test_pages_posix.cpp, test_pages_win32.cpp):
// `body` read-write bytes followed by `guard` bytes of the barrier, both
// whole pages; null when that cannot be had. unmapPages takes back the lot.
void* mapPagesWithBarrier(size_t body, size_t guard, PageBarrier barrier);
void unmapPages(void* map, size_t bytes);

// ---- Lines and files -------------------------------------------------------

// The lines of text without their '\n'; a last line without one counts too,
// an empty text has none. Carriage returns are kept.
std::vector<std::string> splitLines(std::string_view text);
// The text without any '\r' (standard output of the Windows build).
std::string withoutCarriageReturns(std::string text);
// Whether the text is empty or ends with '\n'.
bool endsWithLineEnd(std::string_view text);

// The whole file; empty (and *found false) when it cannot be opened.
std::vector<unsigned char> readFile(const std::string& path, bool* found = nullptr);
std::string readText(const std::string& path);
// Creates or replaces the file; false when it could not be written whole.
bool writeFile(const std::string& path, const void* data, size_t len);
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

// ---- Processes -------------------------------------------------------------

// The environment variable's value, "" when it is not set.
std::string envOr(const char* name);
// Runs a command through the shell; its exit code, -1 when it did not exit.
int runShell(const std::string& command);

// ---- Little-endian words ---------------------------------------------------

void putU16(void* at, uint16_t v);
void putU32(void* at, uint32_t v);
void putU64(void* at, uint64_t v);
void putF64(void* at, double v);  // the IEEE bytes, little-endian
// The same at an address held as an integer (test stand-ins for SDK memory).
inline void putU16(uintptr_t at, uint16_t v) { putU16(reinterpret_cast<void*>(at), v); }
inline void putU32(uintptr_t at, uint32_t v) { putU32(reinterpret_cast<void*>(at), v); }
inline void putPtr(uintptr_t at, uintptr_t v) { putU64(reinterpret_cast<void*>(at), v); }

uint32_t getU32(const void* at);
// The little-endian bytes of a list of u32 words, and the words of bytes (a
// trailing partial word is dropped).
std::vector<unsigned char> wordBytes(std::initializer_list<uint32_t> words);
std::vector<uint32_t> bytesToWords(const std::vector<unsigned char>& bytes);

// ---- The point-temperature entry point -------------------------------------

// A stand-in for ReadTemperatureAtPoint: writes tempRaw = x / 10 at byte 16
// and tempArm = -y / 10 at byte 24 of the result, counts the call in
// g_pointCalls and returns 1.
extern int g_pointCalls;
int pointTemperatureStub(int x, int y, void* result);
