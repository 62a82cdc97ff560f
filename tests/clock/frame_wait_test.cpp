// The frame wait against a scripted clock, by what it does: true as soon as
// a fresh frame is counted (within one 5 ms poll of its arrival), false once
// 3000 ms have passed without one (and not long after), the same when the
// 32-bit tick wraps around during the wait.
#include <gtest/gtest.h>

#include "capture/frame_wait.h"
#include "fake_clock.h"
#include "sdk/delegate.h"

namespace {

constexpr uint32_t kLimitMs = 3000;
constexpr uint32_t kPollMs = 5;

struct WaitCase {
  const char* name;
  uint32_t start;
  std::vector<uint32_t> frameAt;  // relative to start
  bool frameBefore;               // a frame already counted before the wait
  bool expectFrame;
};

class FrameWait : public testing::TestWithParam<WaitCase> {};

TEST_P(FrameWait, EndsOnAFreshFrameOrAfterTheLimit) {
  const WaitCase& c = GetParam();
  g_clock = FakeClock{};
  g_clock.now = c.start;
  for (uint32_t t : c.frameAt) g_clock.frameAt.push_back(c.start + t);
  const int32_t last = frameCount();
  if (c.frameBefore) onIR(nullptr, 0, 0, 0);

  EXPECT_EQ(waitForFrame(last), c.expectFrame);
  const uint32_t elapsed = g_clock.now - c.start;  // wrap-safe
  if (c.frameBefore) {
    EXPECT_EQ(elapsed, 0u) << "a frame counted before the wait ends it at once";
  } else if (c.expectFrame) {
    ASSERT_FALSE(c.frameAt.empty());
    EXPECT_GE(elapsed, c.frameAt.front()) << "ended before the frame came";
    EXPECT_LT(elapsed, c.frameAt.front() + kPollMs) << "noticed the frame late";
  } else {
    EXPECT_GE(elapsed, kLimitMs) << "gave up before the limit";
    EXPECT_LT(elapsed, kLimitMs + kPollMs) << "went on waiting past the limit";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameWait,
    testing::Values(WaitCase{"frame_already_counted", 1000, {}, true, true},
                    WaitCase{"frame_after_12ms", 1000, {12}, false, true},
                    WaitCase{"no_frame_times_out", 1000, {}, false, false},
                    WaitCase{"frame_at_2999ms", 0, {2999}, false, true},
                    WaitCase{"frame_after_the_limit_is_not_waited_for", 0, {3001}, false, false},
                    WaitCase{"tick_wraps_during_wait", 0xFFFFFF00u, {}, false, false},
                    WaitCase{"tick_wraps_then_frame", 0xFFFFFFF0u, {100}, false, true},
                    WaitCase{"frame_right_at_the_wrap", 0xFFFFFFFEu, {2}, false, true}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

}  // namespace
