// The portable part of the shared test support: temporary directories,
// guarded regions over the system's pages, lines, files, little-endian
// words and the point-temperature stand-in.
#include "test.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

// The serial is shared across calls and threads, so names made in one process differ even if
// random_device repeats a value. There are up to 100 tries.
std::string makeTempDir(const std::string& prefix, const std::string& root) {
  static std::atomic<unsigned> serial{0};
  const char* tmp = std::getenv("TMPDIR");
  std::error_code ec;
  // Root wins, then a non-empty TMPDIR, then the system's directory. Only the last can set ec,
  // which returns "".
  const fs::path under = !root.empty() ? fs::path(root) : tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path(ec);
  if (ec) return "";
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The suffix is '-' plus 8 hex digits of randomness and the serial's low 16 bits in 4 hex
    // digits, e.g. "-1a2b3c4d0007".
    std::snprintf(name, sizeof name, "-%08x%04x", static_cast<unsigned>(seed()), serial++ & 0xffffu);
    const fs::path dir = under / (prefix + name);
    if (fs::create_directory(dir, ec)) return dir.string();  // false when it already existed
  }
  return "";
}

void removeTree(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

GuardedRegion mapGuarded(size_t bytes, size_t guardBytes, PageBarrier barrier) {
  const size_t page = pageBytes();
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages gives an 8192-byte body.
  const size_t body = (bytes + page - 1) / page * page;
  const size_t guard = guardBytes > page ? (guardBytes + page - 1) / page * page : page;
  GuardedRegion r;
  r.map = mapPagesWithBarrier(body, guard, barrier);
  if (!r.map) return GuardedRegion{};
  r.mapBytes = body + guard;
  r.guard = reinterpret_cast<uintptr_t>(r.map) + body;
  // Places the requested bytes at the end of the body, so the last one touches the barrier: 5000
  // bytes in an 8192-byte body start 3192 bytes into the map.
  r.start = r.guard - bytes;
  return r;
}

void unmapGuarded(GuardedRegion& region) {
  if (region.map) unmapPages(region.map, region.mapBytes);
  // The reset leaves map null, so a second unmapGuarded on the same region does nothing.
  region = GuardedRegion{};
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t nl = text.find('\n', from);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    lines.emplace_back(text.substr(from, end - from));
    // A trailing '\n' ends the loop without an empty last line: "a\nb\n" gives {"a","b"}, while
    // "a\n\nb" gives {"a","","b"}.
    from = end + 1;
  }
  return lines;
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

bool endsWithLineEnd(std::string_view text) { return text.empty() || text.back() == '\n'; }

std::vector<unsigned char> readFile(const std::string& path, bool* found) {
  std::vector<unsigned char> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (found) *found = f != nullptr;
  if (!f) return bytes;
  unsigned char chunk[65536];
  // Reads in 64 KiB chunks until fread returns 0; a read error stops the loop just as end of file
  // does.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

std::string readText(const std::string& path) {
  const std::vector<unsigned char> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool writeFile(const std::string& path, const void* data, size_t len) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool whole = len == 0 || std::fwrite(data, 1, len, f) == len;  // fwrite of nothing may get a null buffer
  // fclose is called before whole is checked, so the file is closed even after a short write.
  return std::fclose(f) == 0 && whole;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return writeFile(path, bytes.data(), bytes.size());
}

namespace {

// Least significant byte first: 0x1234 over two bytes stores 34 then 12.
void putLittle(void* at, uint64_t v, size_t bytes) {
  auto* p = static_cast<unsigned char*>(at);
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void putU16(void* at, uint16_t v) { putLittle(at, v, 2); }
void putU32(void* at, uint32_t v) { putLittle(at, v, 4); }
void putU64(void* at, uint64_t v) { putLittle(at, v, 8); }

void putF64(void* at, double v) {
  uint64_t bits;
  // memcpy copies the double's bit pattern into an integer without breaking aliasing rules.
  std::memcpy(&bits, &v, sizeof bits);
  putU64(at, bits);
}

uint32_t getU32(const void* at) {
  const auto* p = static_cast<const unsigned char*>(at);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::vector<unsigned char> wordBytes(std::initializer_list<uint32_t> words) {
  std::vector<unsigned char> out(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) putU32(out.data() + 4 * at++, w);
  return out;
}

std::vector<uint32_t> bytesToWords(const std::vector<unsigned char>& bytes) {
  // Integer division drops a trailing partial word: 7 bytes give one word.
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = getU32(bytes.data() + 4 * i);
  return words;
}

int g_pointCalls = 0;

// The result buffer must have at least 32 bytes. For example, x = 15, y = 20 writes 1.5 at byte 16
// and −2.0 at byte 24.
int pointTemperatureStub(int x, int y, void* result) {
  ++g_pointCalls;
  putF64(static_cast<unsigned char*>(result) + 16, x / 10.0);
  putF64(static_cast<unsigned char*>(result) + 24, -y / 10.0);
  return 1;
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int runShell(const std::string& command) {
  const int rc = std::system(command.c_str());
#if defined(_WIN32)
  return rc;
#else
  // Decodes the wait status: a normal exit gives its code, and termination by a signal gives −1.
  // On Windows, system's value is returned as is.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
}
