// Compressing bytes into the page: a zlib stream (RFC 1950, what a browser's
// DecompressionStream("deflate") reads) of several pieces, written straight
// into base64 text without holding the compressed bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace irreport {

// The zlib level of the embedded data (zlib's own default: the page's data
// is built once and read often, and this level costs about as much time as
// the PNG contact sheet).
constexpr int kBlobLevel = 6;

struct BytePiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Gives piece `index` of a stream; its bytes stay valid until the next call,
// so a caller can read one file at a time.
using PieceSource = std::function<BytePiece(size_t index)>;

// Appends the base64 text of one zlib stream holding `count` pieces one
// after another, asking `source` for each in turn. False (and `out` as it
// was) when zlib fails.
bool appendZlibBase64(std::string& out, size_t count, const PieceSource& source, int level = kBlobLevel);

// The same for pieces already in memory.
bool appendZlibBase64(std::string& out, const std::vector<BytePiece>& pieces, int level = kBlobLevel);

}  // namespace irreport
