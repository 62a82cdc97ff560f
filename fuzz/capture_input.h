// The input layout of fuzz_capture_dir: a sequence of entries, each an
// 8-byte head and its content bytes, that become the files of a capture
// directory and, optionally, its saved report. fuzz_capture_dir reads it,
// pack_capture writes it from a real capture.
//
// Head: [0] pair selector, [1] kind selector, [2..4] file length and [5..7]
// content length (both 24-bit little-endian). The file holds the content
// repeated up to the file length (zeros when there is no content), so a
// small input can stand for a full-size file. The content length is cut to
// what the input still holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/capture_format.h"

namespace capin {

constexpr size_t kHeadBytes = 8;

// Pair selectors below kLargeFirst give index selector % kSmallPairs (pages
// of a few pairs build fast); the others pick an index from this table
// (stray files far beyond a run, and names that are no pair file at all).
constexpr uint8_t kLargeFirst = 0xf0;
constexpr int32_t kSmallPairs = 16;
constexpr int32_t kLargeIndices[16] = {999,     1000,     9999,      10000,      99999,      100000,
                                       999999,  1000000,  99999999,  100000000,  999999999,  1000000000,
                                       12345,   65535,    2147483647, 4096};

// Kind selector: the low 6 bits modulo kKindCount pick a file kind by its
// place in capfmt::kFileKinds, or kReportKind for the saved report
// (report.txt in the directory). The top 2 bits say what is made under
// that name: 0 and 1 a regular file, 2 a directory, 3 a dangling link.
constexpr uint32_t kReportKind = static_cast<uint32_t>(capfmt::kFileKindCount);
constexpr uint32_t kKindCount = kReportKind + 1;
enum class Make : uint8_t { File, Directory, DanglingLink };

// All file lengths of one input together stay below this.
constexpr uint64_t kMaxTotalBytes = 2u << 20;
constexpr uint32_t kMaxLength = (1u << 24) - 1;

struct Entry {
  int32_t pair = 0;
  uint32_t kind = 0;
  Make make = Make::File;
  uint32_t length = 0;
  const uint8_t* content = nullptr;
  size_t contentBytes = 0;
};

inline uint32_t readU24(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }

inline int32_t pairIndex(uint8_t selector) {
  return selector < kLargeFirst ? selector % kSmallPairs : kLargeIndices[selector - kLargeFirst];
}

// Takes the next entry from [p, end) and advances p; false when no whole
// head is left.
inline bool nextEntry(const uint8_t*& p, const uint8_t* end, Entry& e) {
  if (static_cast<size_t>(end - p) < kHeadBytes) return false;
  e.pair = pairIndex(p[0]);
  e.kind = (p[1] & 0x3fu) % kKindCount;
  const uint8_t make = p[1] >> 6;
  e.make = make == 2 ? Make::Directory : make == 3 ? Make::DanglingLink : Make::File;
  e.length = readU24(p + 2);
  const uint32_t claimed = readU24(p + 5);
  p += kHeadBytes;
  e.contentBytes = claimed < static_cast<size_t>(end - p) ? claimed : static_cast<size_t>(end - p);
  e.content = p;
  p += e.contentBytes;
  return true;
}

inline void appendU24(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
  out += static_cast<char>((v >> 16) & 0xff);
}

// Appends a regular file entry for pair index `pair` (< kSmallPairs).
inline void appendEntry(std::string& out, uint8_t pair, uint32_t kind, uint32_t length, const void* content,
                        uint32_t contentBytes) {
  out += static_cast<char>(pair);
  out += static_cast<char>(kind);
  appendU24(out, length);
  appendU24(out, contentBytes);
  out.append(static_cast<const char*>(content), contentBytes);
}

}  // namespace capin
