// The wait for a fresh frame.
#include "capture/frame_wait.h"

#include "platform/platform.h"
#include "sdk/delegate.h"

namespace {

constexpr uint32_t kWaitLimitMs = 3000;  // give up once this much has passed
constexpr uint32_t kPollMs = 5;

}  // namespace

bool waitForFrame(int32_t lastSeen) {
  const uint32_t t0 = plat::tickMs();
  if (frameCount() != lastSeen) return true;
  for (;;) {
    // The difference is taken in 32 bits, so the tick's wrap does not matter.
    if (static_cast<uint32_t>(plat::tickMs() - t0) >= kWaitLimitMs) return false;
    plat::sleepMs(kPollMs);
    if (frameCount() != lastSeen) return true;
  }
}
