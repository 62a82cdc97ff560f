// Tests of the frame delegate: which frames it keeps, that every call is
// counted, and that the main thread never sees a torn image while the
// delegate runs on another thread (meaningful under ThreadSanitizer).
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/delegate.h"

namespace {

// One source frame large enough for the oversize case, refilled per row.
std::vector<unsigned char> g_source(640 * 480 * 3);

TEST(Delegate, KeepsOnlyFramesThatFitAndCountsEveryCall) {
  struct Row {
    const char* what;
    bool nullData;
    int w, h, pixelSize;
    bool kept;
  };
  // Applied in order: each row starts from the state the previous one left.
  const Row rows[] = {
      {"exact 320x240 fill", false, 320, 240, 3, true},
      {"null data", true, 320, 240, 3, false},
      {"width 0", false, 0, 240, 3, false},
      {"height 0", false, 320, 0, 3, false},
      {"negative width", false, -320, 240, 3, false},
      {"negative height", false, 320, -240, 3, false},
      {"both negative", false, -320, -240, 3, false},
      {"pixel size 4", false, 320, 240, 4, false},
      {"pixel size 1", false, 320, 240, 1, false},
      {"oversize 640x480", false, 640, 480, 3, false},
      {"one column too wide", false, 321, 240, 3, false},
      {"product wraps in 32 bits", false, 0x10000, 0x10000, 3, false},
      {"smaller frame overwrites only its prefix", false, 100, 50, 3, true},
      {"oversize after a small frame keeps the small one", false, 640, 480, 3, false},
      {"one row frame", false, 320, 1, 3, true},
  };
  std::vector<unsigned char> before(kCallbackImageBytes);
  int seed = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (size_t i = 0; i < g_source.size(); ++i) g_source[i] = static_cast<unsigned char>(i * 31 + seed * 17);
    ++seed;
    int32_t w0 = 0, h0 = 0;
    const size_t had = copyCallbackImage(before.data(), &w0, &h0);
    std::memcpy(before.data(), g_cb, kCallbackImageBytes);  // the whole buffer, not only the last frame
    const int32_t frames0 = frameCount();

    onIR(r.nullData ? nullptr : g_source.data(), r.w, r.h, r.pixelSize);

    EXPECT_EQ(frameCount(), frames0 + 1);
    int32_t w = -1, h = -1;
    std::vector<unsigned char> out(kCallbackImageBytes);
    const size_t got = copyCallbackImage(out.data(), &w, &h);
    if (r.kept) {
      const size_t n = static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 3;
      EXPECT_EQ(w, r.w);
      EXPECT_EQ(h, r.h);
      EXPECT_EQ(got, n);
      EXPECT_EQ(std::memcmp(g_cb, g_source.data(), n), 0);
      EXPECT_EQ(std::memcmp(g_cb + n, before.data() + n, kCallbackImageBytes - n), 0) << "bytes past the frame changed";
      EXPECT_EQ(std::memcmp(out.data(), g_source.data(), n), 0);
    } else {
      EXPECT_EQ(w, w0);
      EXPECT_EQ(h, h0);
      EXPECT_EQ(got, had);
      EXPECT_EQ(std::memcmp(g_cb, before.data(), kCallbackImageBytes), 0);
    }
    int32_t sw = -1, sh = -1;
    callbackImageSize(&sw, &sh);
    EXPECT_EQ(sw, w);
    EXPECT_EQ(sh, h);
  }
}

// Sizes whose byte count overflows 32 or 64 bits, or lands just past g_cb,
// are skipped (counted, previous image and size kept); the largest sizes
// that fit are kept. The data buffer is exactly as large as the call claims
// when that is small, and 3 bytes otherwise, so any read past what the call
// may touch shows under AddressSanitizer.
TEST(Delegate, SizesAtTheEdgeOfTheBufferAndOfOverflow) {
  struct Row {
    const char* what;
    int w, h;
    bool kept;
  };
  const Row rows[] = {
      {"0x7fffffff x 0x7fffffff: 64-bit product overflows", 0x7fffffff, 0x7fffffff, false},
      {"2000000000 x 1900000000: 64-bit product overflows", 2000000000, 1900000000, false},
      {"INT_MAX x 1", INT_MAX, 1, false},
      {"1 x INT_MAX", 1, INT_MAX, false},
      {"INT_MAX x 2", INT_MAX, 2, false},
      {"0x55555556 x 1: times 3 wraps to 2 in 32 bits", 0x55555556, 1, false},
      {"1 x 0x55555556", 1, 0x55555556, false},
      {"65536 x 65536: product wraps to 0 in 32 bits", 65536, 65536, false},
      {"exactly 230400 bytes: 320 x 240", 320, 240, true},
      {"exactly 230400 bytes: 240 x 320", 240, 320, true},
      {"one pixel more: 76801 x 1", 76801, 1, false},
      {"one pixel more: 1 x 76801", 1, 76801, false},
      {"one row more: 320 x 241", 320, 241, false},
      {"widest that fits: 76800 x 1", 76800, 1, true},
      {"tallest that fits: 1 x 76800", 1, 76800, true},
      {"one pixel", 1, 1, true},
  };
  // A known frame before each row: 7 x 5, so a kept row always changes the size.
  std::vector<unsigned char> prior(7 * 5 * 3);
  std::vector<unsigned char> before(kCallbackImageBytes), after(kCallbackImageBytes);
  int seed = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (size_t i = 0; i < prior.size(); ++i) prior[i] = static_cast<unsigned char>(i * 13 + seed);
    onIR(prior.data(), 7, 5, 3);
    std::memcpy(before.data(), g_cb, kCallbackImageBytes);
    const int32_t frames0 = frameCount();

    const uint64_t claimed = uint64_t{static_cast<uint32_t>(r.w)} * static_cast<uint32_t>(r.h) * 3;
    std::vector<unsigned char> data(claimed <= kCallbackImageBytes + 3 ? claimed : 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 29 + seed * 7 + 1);
    ++seed;
    onIR(data.data(), r.w, r.h, 3);

    EXPECT_EQ(frameCount(), frames0 + 1);
    int32_t w = -1, h = -1;
    const size_t got = copyCallbackImage(after.data(), &w, &h);
    if (r.kept) {
      EXPECT_EQ(w, r.w);
      EXPECT_EQ(h, r.h);
      ASSERT_EQ(got, claimed);
      EXPECT_EQ(std::memcmp(after.data(), data.data(), got), 0);
      EXPECT_EQ(std::memcmp(g_cb + got, before.data() + got, kCallbackImageBytes - got), 0);
    } else {
      EXPECT_EQ(w, 7);
      EXPECT_EQ(h, 5);
      EXPECT_EQ(got, prior.size());
      EXPECT_EQ(std::memcmp(after.data(), prior.data(), got), 0);
      EXPECT_EQ(std::memcmp(g_cb, before.data(), kCallbackImageBytes), 0);
    }
  }
}

// The delegate delivers uniform frames of two sizes from its own thread; the
// main thread's copies must always be one whole frame of one size.
TEST(Delegate, MainThreadNeverSeesATornImage) {
  constexpr int kFrames = 400;
  static std::vector<unsigned char> big(kCallbackImageBytes), small(160 * 120 * 3);
  // Start from a uniform frame so every state the reader can meet is one.
  std::memset(small.data(), 0xee, small.size());
  onIR(small.data(), 160, 120, 3);
  const int32_t start = frameCount();
  std::atomic<bool> done{false};
  std::thread sdk([&] {
    for (int i = 0; i < kFrames; ++i) {
      const bool large = i % 2 == 0;
      std::vector<unsigned char>& frame = large ? big : small;
      std::memset(frame.data(), i & 0xff, frame.size());
      onIR(frame.data(), large ? 320 : 160, large ? 240 : 120, 3);
    }
    done.store(true);
  });
  std::vector<unsigned char> copy(kCallbackImageBytes);
  int torn = 0, sizeMismatch = 0, reads = 0;
  while (!done.load() || reads == 0) {
    int32_t w = 0, h = 0;
    const size_t n = copyCallbackImage(copy.data(), &w, &h);
    ++reads;
    if (n != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) ++sizeMismatch;
    if (!((w == 320 && h == 240) || (w == 160 && h == 120))) ++sizeMismatch;
    for (size_t i = 1; i < n; ++i)
      if (copy[i] != copy[0]) {
        ++torn;
        break;
      }
  }
  sdk.join();
  EXPECT_EQ(frameCount(), start + kFrames);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(sizeMismatch, 0);
}

}  // namespace
