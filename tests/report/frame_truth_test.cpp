// The frame truth from a hand-written call log: a whole pair, a gray copy
// made before the frame the next call read, a frame made during the state
// dump, raw itself between two frames, and a pair the log never reaches.
#include "frame_truth.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "format/capture_format.h"

namespace {

// One pair's data calls: the frame each read and the newest finished frame
// when it began.
std::string pairLines(unsigned rgb, unsigned rgbEntry, unsigned temp, unsigned tempEntry, unsigned bar, unsigned point) {
  auto saw = [](const char* call, unsigned n, unsigned e) {
    return "10 " + std::string(call) + "(0)\n10 saw(" + call + "," + std::to_string(n) + "," + std::to_string(e) + ")\n";
  };
  return saw("MAG_GetOutputBMPdataRGB24", rgb, rgbEntry) + saw("MAG_GetTemperatureData_Raw", temp, tempEntry) +
         saw("MAG_GetOutputColorBardata", bar, bar) + saw("ReadTemperatureAtPoint", point, point) +
         saw("ReadTemperatureAtPoint", point, point);
}

}  // namespace

TEST(FrameTruth, BoundsEachReadByTheCallsAroundIt) {
  const std::string log = "0 scenario(default)\n3 Start()\n"
                          "40 frame(1)\n40 delivered(1)\n" + pairLines(1, 1, 1, 1, 1, 1) +  // 0: whole
                          "80 frame(2)\n80 delivered(2)\n90 frame(3)\n90 delivered(3)\n" +
                          pairLines(3, 2, 3, 3, 3, 3) +  // 1: gray copied while frame 3 was made
                          pairLines(3, 3, 3, 3, 3, 3) +  // 2: whole, no new frame
                          "140 frame(4)\n140 delivered(4)\n" + pairLines(4, 4, 4, 4, 5, 5) +  // 3: frame 5 in the dump
                          "150 frame(6)\n150 delivered(6)\n" + pairLines(6, 6, 7, 6, 7, 7) +   // 4: raw unsure
                          "160 Stop()\n";
  const auto t = frametruth::pairTruth(log, 6);
  ASSERT_EQ(t.size(), 6u);

  EXPECT_TRUE(t[0].whole);
  EXPECT_EQ(t[0].rawFrame, 1u);

  EXPECT_FALSE(t[1].whole);
  EXPECT_EQ(t[1].rawFrame, 3u);
  EXPECT_EQ(t[1].mayDiffer, (std::set<std::string>{"gray"}));

  EXPECT_TRUE(t[2].whole) << "a pair with no frame made since the previous one's calls";

  // Everything read between the temperature and colour-bar calls, and the
  // bar files after them; the delegate's image may be frame 4 or 5.
  EXPECT_FALSE(t[3].whole);
  EXPECT_EQ(t[3].rawFrame, 4u);
  for (const char* k : {"win", "lut", "hist", "f20", "cnt", "cbrgb", "hdr", "bar", "barinfo"})
    EXPECT_TRUE(t[3].mayDiffer.count(k)) << k;
  for (const char* k : {"gray", "rgb", "raw", "t32", "pal"}) EXPECT_FALSE(t[3].mayDiffer.count(k)) << k;

  // raw between frames 6 and 7: nothing is certain.
  EXPECT_FALSE(t[4].rawKnown);
  EXPECT_EQ(t[4].mayDiffer.size(), frametruth::placedKinds().size());

  EXPECT_FALSE(t[5].rawKnown) << "the log ends before pair 5";
  EXPECT_FALSE(t[5].whole);
}

TEST(FrameTruth, TheDelegateImageIsTheLastDeliveredBeforeTheDump) {
  // Frame 2 is made before the temperature call but delivered after it: the
  // tool may still hold frame 1's image.
  const std::string log = "40 frame(1)\n40 delivered(1)\n" + pairLines(1, 1, 2, 2, 2, 2) + "60 delivered(2)\n";
  const auto t = frametruth::pairTruth(log, 1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rawFrame, 2u) << "raw read just before a call that began with frame 2 finished";
  EXPECT_TRUE(t[0].mayDiffer.count("cbrgb"));
  EXPECT_TRUE(t[0].mayDiffer.count("rgb"));
}

TEST(FrameTruth, EveryFileKindIsPlaced) {
  auto placed = frametruth::placedKinds();
  std::sort(placed.begin(), placed.end());
  std::vector<std::string> kinds;
  for (size_t i = 0; i < capfmt::kFileKindCount; ++i) kinds.emplace_back(capfmt::kFileKinds[i].ext);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(placed, kinds);
}
