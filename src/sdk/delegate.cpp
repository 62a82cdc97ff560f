// The frame delegate onIR and the frame state it shares with the main
// thread. Everything here stays valid until the process is gone: the SDK's
// thread may still deliver a frame while the process exits, so nothing the
// delegate touches has a static destructor.
#include "sdk/delegate.h"

#include <cstring>

std::atomic<int32_t> g_frames{0};
unsigned char g_cb[kCallbackImageBytes];
int32_t g_cbw = 0;
int32_t g_cbh = 0;

std::mutex& callbackImageMutex() {
  static std::mutex& m = *new std::mutex;  // deliberately never destroyed
  return m;
}

void prepareDelegate() {
  // Creates the mutex, and takes it once so that a platform mutex set up
  // lazily on its first lock is set up here too, not on the SDK's thread.
  std::lock_guard<std::mutex> lock(callbackImageMutex());
}

namespace {

// Whether a width x height frame of 3-byte pixels fits g_cb, tested by
// division: no product of the two SDK values is formed (3 * height < 2^33).
bool fitsCallbackImage(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  const uint64_t w = static_cast<uint32_t>(width);
  const uint64_t h = static_cast<uint32_t>(height);
  return w <= kCallbackImageBytes / (3 * h);
}

}  // namespace

void onIR(const unsigned char* data, int width, int height, int pixelSize) {
  // A frame larger than g_cb is counted but not kept.
  if (data && pixelSize == 3 && fitsCallbackImage(width, height)) {
    // Both sides are known small now: the product is at most the capacity.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::lock_guard<std::mutex> lock(callbackImageMutex());
    std::memcpy(g_cb, data, bytes);
    g_cbw = width;
    g_cbh = height;
  }
  g_frames.fetch_add(1, std::memory_order_release);
}

int32_t frameCount() { return g_frames.load(std::memory_order_acquire); }

size_t copyCallbackImage(unsigned char* dst, int32_t* w, int32_t* h) {
  std::lock_guard<std::mutex> lock(callbackImageMutex());
  *w = g_cbw;
  *h = g_cbh;
  const size_t bytes = static_cast<size_t>(g_cbw) * static_cast<size_t>(g_cbh) * 3;
  std::memcpy(dst, g_cb, bytes);
  return bytes;
}

void callbackImageSize(int32_t* w, int32_t* h) {
  std::lock_guard<std::mutex> lock(callbackImageMutex());
  *w = g_cbw;
  *h = g_cbh;
}
