// Fuzz target: the frame delegate's accept rule and copy. Each input is a
// few calls of onIR with arbitrary width, height and pixel size; the data
// buffer holds exactly the bytes the call claims (width x height x pixel
// size) when that is at most 1 MiB, else only 64 bytes, so any copy of an
// oversized frame reads past it. After every call: the frame counter went
// up by one, g_cbw x g_cbh x 3 lies inside g_cb, and the kept image is
// either the one before (same size) or the new frame's bytes (its size); a
// frame with null data, a side below 1 or more bytes than g_cb holds is
// never kept.
//
// Input: [0] call count - 1 (low 2 bits), then per call 13 bytes: width,
// height, pixel size (i32 little-endian) and a flag byte (bit 0: null
// data); whatever follows is the pixel pattern, repeated to fill a buffer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdk/delegate.h"

namespace {

constexpr size_t kHeadBytes = 13;
constexpr uint64_t kMaxExactBytes = 1u << 20;
constexpr size_t kSmallBytes = 64;

unsigned char g_before[sizeof g_cb];
unsigned char g_after[sizeof g_cb];

void fail(const char* what, int w, int h, int ps) {
  std::fprintf(stderr, "fuzz_delegate: %s (onIR width=%d height=%d pixelSize=%d)\n", what, w, h, ps);
  std::abort();
}

int32_t readI32(const uint8_t* p) {
  uint32_t v = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Bytes the call claims, or 0 when a factor is not positive or the product
// passes kMaxExactBytes.
uint64_t claimedBytes(int32_t w, int32_t h, int32_t ps) {
  if (w <= 0 || h <= 0 || ps <= 0) return 0;
  const uint64_t wh = uint64_t(w) * uint64_t(h);  // below 2^62
  if (wh > kMaxExactBytes) return 0;
  const uint64_t bytes = wh * uint64_t(ps);  // below 2^51
  return bytes <= kMaxExactBytes ? bytes : 0;
}

// The pattern (or a counter when there is none) repeated over buf.
void fillRepeated(std::vector<unsigned char>& buf, const uint8_t* pattern, size_t patternBytes, size_t call) {
  size_t filled = std::min(buf.size(), patternBytes ? patternBytes : size_t{256});
  for (size_t i = 0; i < filled; ++i) buf[i] = patternBytes ? pattern[i] : static_cast<unsigned char>(i * 7 + call);
  while (filled < buf.size()) {
    const size_t n = std::min(filled, buf.size() - filled);
    std::memcpy(buf.data() + filled, buf.data(), n);
    filled += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t calls = (data[0] & 3u) + 1;
  if (size < 1 + calls * kHeadBytes) return 0;
  const uint8_t* pattern = data + 1 + calls * kHeadBytes;
  const size_t patternBytes = size - 1 - calls * kHeadBytes;

  for (size_t c = 0; c < calls; ++c) {
    const uint8_t* head = data + 1 + c * kHeadBytes;
    const int32_t w = readI32(head), h = readI32(head + 4), ps = readI32(head + 8);
    const bool nullData = head[12] & 1u;

    const uint64_t claimed = claimedBytes(w, h, ps);
    std::vector<unsigned char> buf(claimed ? static_cast<size_t>(claimed) : kSmallBytes);
    fillRepeated(buf, pattern, patternBytes, c);

    int32_t w0 = 0, h0 = 0;
    const size_t before = copyCallbackImage(g_before, &w0, &h0);
    const int32_t frames0 = frameCount();

    onIR(nullData ? nullptr : buf.data(), w, h, ps);

    // The counter wraps as an atomic does; compare modulo 2^32.
    if (static_cast<uint32_t>(frameCount()) != static_cast<uint32_t>(frames0) + 1u) {
      fail("the frame counter did not advance by one", w, h, ps);
    }
    int32_t w1 = 0, h1 = 0;
    callbackImageSize(&w1, &h1);
    if (w1 < 0 || h1 < 0 || uint64_t(w1) * uint64_t(h1) * 3 > sizeof g_cb) {
      fail("g_cbw x g_cbh x 3 lies outside g_cb", w, h, ps);
    }
    const size_t after = copyCallbackImage(g_after, &w1, &h1);
    const bool kept = w1 == w0 && h1 == h0 && after == before && std::memcmp(g_after, g_before, after) == 0;
    const bool taken = w1 == w && h1 == h && after <= buf.size() && !nullData &&
                       std::memcmp(g_after, buf.data(), after) == 0;
    if (!kept && !taken) fail("the kept image is neither the previous one nor the new frame", w, h, ps);
    const bool mustSkip = nullData || w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 3 > sizeof g_cb;
    if (mustSkip && !kept) fail("a frame that cannot be kept replaced the image", w, h, ps);
  }
  return 0;
}
