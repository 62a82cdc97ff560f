// Base64 encoding (RFC 4648, with padding) for data: URIs and the data
// embedded in the page.
#include "output/base64.h"

namespace irreport {

void appendBase64(std::string& out, const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t start = out.size();
  // Four characters per started group of three bytes, so 4 bytes take 8, two of them '='.
  out.resize(start + (size + 2) / 3 * 4);
  char* o = out.data() + start;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, read as four 6-bit alphabet indices, high bits first.
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  if (i < size) {
    // One leftover byte yields two characters and "==", two leftover bytes three characters and
    // "=".
    const bool two = i + 1 < size;
    // The missing third byte counts as zero, and its bits never reach an emitted character.
    const uint32_t v = (uint32_t{data[i]} << 16) | (two ? uint32_t{data[i + 1]} << 8 : 0u);
    *o++ = kAlphabet[(v >> 18) & 63];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = two ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

std::string base64(const uint8_t* data, size_t size) {
  std::string out;
  appendBase64(out, data, size);
  return out;
}

}  // namespace irreport
