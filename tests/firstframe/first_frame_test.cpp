// The delegate allocates nothing, not even on its first frame: start-up
// creates the delegate's mutex before it registers onIR. A binary of its own,
// so nothing has touched the delegate before start-up runs; operator new is
// counted on the thread that delivers frames, the way the SDK's thread does.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/startup.h"
#include "count_new.h"
#include "sdk/delegate.h"

namespace {

std::vector<unsigned char> g_frame(320 * 240 * 3, 0x5a);
int g_delivered = 0;

// Runs fn on a thread of its own with operator new counted there; returns
// the count.
template <typename Fn>
int newCallsOnAnotherThread(Fn fn) {
  g_newCalls.store(0);
  std::thread sdk([&] {
    t_countNew = true;
    fn();
    t_countNew = false;
  });
  sdk.join();
  return g_newCalls.load();
}

int g_newCallsInFirstFrame = -1;

// The earliest a frame can come: from the SDK's thread while the delegate is
// being registered.
int registerAndDeliverAtOnce(FrameDelegate delegate) {
  g_newCallsInFirstFrame = newCallsOnAnotherThread([&] {
    delegate(g_frame.data(), 320, 240, 3);
    ++g_delivered;
  });
  return 1;
}
int startOk() { return 1; }
int stopOk() { return 1; }
int noChannel(int, const unsigned char**, const void**) { return 0; }

TEST(FirstFrame, StartUpCreatesTheMutexBeforeRegisteringTheDelegate) {
  SdkApi api;
  api.Start = startOk;
  api.Stop = stopOk;
  api.SetNewIRFrameDelegate = registerAndDeliverAtOnce;
  api.MAG_GetOutputBMPdata = noChannel;
  RunSettings settings;
  settings.warmup_ms = 0;
  CaptureContext ctx;
  EXPECT_EQ(startCamera(api, settings, ctx), kExitNoChannel);  // start-up stops after the channel search
  ASSERT_EQ(g_delivered, 1);
  EXPECT_EQ(g_newCallsInFirstFrame, 0) << "operator new ran on the delivering thread during the first frame";
  EXPECT_EQ(frameCount(), 1);
  int32_t w = 0, h = 0;
  callbackImageSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

// The count is real: an allocation on the delivering thread is seen, one on
// this thread is not.
TEST(FirstFrame, CounterSeesAllocationsOnTheDeliveringThreadOnly) {
  EXPECT_EQ(newCallsOnAnotherThread([] { ::operator delete(::operator new(16)); }), 1);
  EXPECT_EQ(newCallsOnAnotherThread([] { onIR(g_frame.data(), 160, 120, 3); }), 0);
  g_newCalls.store(0);
  ::operator delete(::operator new(16));
  EXPECT_EQ(g_newCalls.load(), 0);
}

}  // namespace
