// A scripted clock standing in for the platform's tick and sleep, so the
// frame wait can be driven without real time passing.
#pragma once

#include <cstdint>
#include <vector>

struct FakeClock {
  uint32_t now = 0;               // current tick
  std::vector<uint32_t> frameAt;  // ticks at which a frame is counted (during a sleep)
  uint64_t slept = 0;             // total of every sleep requested
};
extern FakeClock g_clock;

// A wait that has slept this long on the fake clock never ends: the sleep
// throws instead of sleeping on.
constexpr uint64_t kFakeSleepLimitMs = 600000;
