// Tests of the SDK memory reader: module globals and channel entries of a
// library image at a non-default base, scalars of a device record that ends
// early, and copies through pointer fields.
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/sdkmem.h"
#include "test.h"

namespace {

// Each named field read through the map finds the value planted at the
// address written out here by hand: a wrong constant reads another word.
TEST(SdkMem, DeviceFieldsLieAtTheirOffsets) {
  const struct {
    const char* name;
    uint32_t named;   // the map's constant
    uint32_t offset;  // where the field is, by hand
  } fields[] = {
      {"fcnt", dev::kFcnt, 0x8},          {"dev54", dev::kDev54, 0x54},         {"11c", dev::k11c, 0x11c},
      {"words first", dev::kWordsFirst, 0x240}, {"rawp", dev::kRawp, 0x270},   {"words last", dev::kWordsLast, 0x2b0},
      {"header", dev::kHeader, 0xaf0},    {"width", dev::kWidth, 0xaf4},        {"height", dev::kHeight, 0xaf8},
      {"41340", dev::k41340, 0x41340},    {"41348", dev::k41348, 0x41348},      {"nsegs", dev::kNsegs, 0x41554},
      {"41558", dev::k41558, 0x41558},    {"4155c", dev::k4155c, 0x4155c},      {"41560", dev::k41560, 0x41560},
      {"b64_0", dev::kB64_0, 0x41564},    {"b68_0", dev::kB68_0, 0x41568},      {"ptrs418x", dev::kPtrs418x, 0x41840},
      {"41848", dev::k41848, 0x41848},    {"thrp", dev::kThrp, 0x41858},        {"gainp", dev::kGainp, 0x41870},
      {"smo1", dev::kSmo1, 0x41ee0},      {"e0buf", dev::kE0buf, 0x41ee8},      {"refp", dev::kRefp, 0x41ef0},
      {"e0acc", dev::kE0acc, 0x41ef8},    {"e0", dev::kE0, 0x41f00},            {"ref", dev::kRef, 0x41f0c},
      {"smo record", dev::kSmoRecord, 0x41f10}, {"f20", dev::kF20, 0x41f20},   {"f10", dev::kF10, 0x41f30},
      {"f3c", dev::kF3c, 0x41f3c},        {"fd8", dev::kFd8, 0x41fd8},          {"fdc", dev::kFdc, 0x41fdc},
      {"fe0", dev::kFe0, 0x41fe0},        {"fe4", dev::kFe4, 0x41fe4},          {"hi", dev::kHi, 0x4202c},
      {"lo", dev::kLo, 0x42030},          {"hist", dev::kHist, 0x4204c},        {"lut", dev::kLut, 0x4284c},
      {"pixels", dev::kPixels, 0x47938},  {"p47944", dev::kP47944, 0x47944},    {"comp_off", dev::kCompOff, 0x47948},
      {"shift", dev::kShift, 0x4794c},    {"p47950", dev::kP47950, 0x47950},    {"p47954", dev::kP47954, 0x47954},
      {"g1", dev::kG1, 0x54470},
  };
  std::vector<unsigned char> record(0x54470 + 16, 0);
  const uintptr_t base = reinterpret_cast<uintptr_t>(record.data());
  for (size_t i = 0; i < std::size(fields); ++i) putU32(&record[fields[i].offset], 0xa5000000u + static_cast<uint32_t>(i));
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(devU32(base, fields[i].named), 0xa5000000u + i) << fields[i].name << " belongs at 0x" << std::hex << fields[i].offset;
  // The smo record's two pointers, and the stream record's six words in file order.
  EXPECT_EQ(smo::kBuf, 0x10u);
  EXPECT_EQ(smo::kAcc, 0x18u);
  const uint32_t stream[6] = {0x2d78, 0x2d88, 0x2d8c, 0x2d90, 0x2d94, 0x2d98};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(kStreamFields[i], stream[i]) << i;
}

// Module globals and channel entries at offsets written out by hand in a
// stand-in for the library image, wherever the allocator put it, and at the
// preferred base 0x180000000.
TEST(SdkMem, ModuleGlobalsLieAtTheirImageOffsets) {
  EXPECT_EQ(moduleAddr(0x180000000u, img::kGlobframe), 0x180073becu);
  EXPECT_EQ(channelEntry(0x180000000u, 2), 0x1800740a8u);

  std::vector<unsigned char> image(0x990c4 + 16);
  const uintptr_t base = reinterpret_cast<uintptr_t>(image.data());
  ASSERT_NE(base, 0x180000000u);
  putU32(&image[0x6ea60], 0x11111111u);
  putU32(&image[0x73bec], 0x22222222u);
  putU32(&image[0x73bf4], 0x33333333u);
  putU32(&image[0x990c0], 0x44444444u);
  putU32(&image[0x990c4], 0x55555555u);
  for (int c = 0; c < 8; ++c) putU64(&image[0x73758 + c * 0x4a8], 0x1000u + static_cast<uint64_t>(c));

  EXPECT_EQ(readU32(moduleAddr(base, img::kGain)), 0x11111111u);
  EXPECT_EQ(readU32(moduleAddr(base, img::kGlobframe)), 0x22222222u);
  EXPECT_EQ(readU32(moduleAddr(base, img::kFfcstate)), 0x33333333u);
  EXPECT_EQ(readU32(moduleAddr(base, img::kTBase)), 0x44444444u);
  EXPECT_EQ(readU32(moduleAddr(base, img::kTNow)), 0x55555555u);
  for (int c = 0; c < 8; ++c) EXPECT_EQ(readPtr(channelEntry(base, c)), 0x1000u + static_cast<uintptr_t>(c)) << c;
  // The two counters lie inside channel 0's entry whatever channel is in use.
  EXPECT_EQ(moduleAddr(base, img::kGlobframe) - channelEntry(base, 0), 0x494u);
  EXPECT_EQ(moduleAddr(base, img::kFfcstate) - channelEntry(base, 0), 0x49cu);
}

TEST(SdkMem, ScalarsAreLittleEndianAtAnyAlignment) {
  alignas(8) unsigned char bytes[32] = {};
  const unsigned char le[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  std::memcpy(bytes + 3, le, sizeof le);
  const uintptr_t at = reinterpret_cast<uintptr_t>(bytes + 3);
  EXPECT_EQ(readU16(at), 0x0201u);
  EXPECT_EQ(readU32(at), 0x04030201u);
  EXPECT_EQ(readI32(at + 4), static_cast<int32_t>(0x88070605u));
  EXPECT_EQ(readPtr(at), 0x8807060504030201u);
  putF64(bytes + 17, 25167.5);
  EXPECT_EQ(readF64(reinterpret_cast<uintptr_t>(bytes + 17)), 25167.5);
}

// A device record that stops long before the offsets the map names: every
// field past its end reads as 0 and range copies take only what exists.
TEST(SdkMem, ShortDeviceRecordYieldsZerosAndPrefixes) {
  const size_t recordBytes = 0x2000;
  // The rest of the map's reach, up to past its last fixed field, cannot be read.
  GuardedRegion region = mapGuarded(recordBytes, dev::kG1 + 0x20 - recordBytes);
  ASSERT_NE(region.map, nullptr);
  auto* rec = reinterpret_cast<unsigned char*>(region.start);
  std::memset(rec, 0x7f, recordBytes);
  const uintptr_t dev = region.start;

  putU32(rec + dev::kWidth, 320);
  putU64(rec + dev::kRawp, dev + 0x100);
  putU64(rec + 0x20, 0);
  EXPECT_EQ(devI32(dev, dev::kWidth), 320);
  EXPECT_EQ(devU32(dev, dev::kNsegs), 0u);
  EXPECT_EQ(devPtr(dev, dev::kGainp), 0u);
  EXPECT_EQ(devU16(dev, dev::kG1), 0u);
  EXPECT_EQ(devU16(dev, recordBytes - 1), 0u);  // straddles the end

  std::vector<unsigned char> buf(0x1000, 0xcc);
  EXPECT_EQ(copyDev(dev, recordBytes - 0x100, buf.data(), buf.size()), 0x100u);
  EXPECT_EQ(buf[0xff], 0x7f);
  EXPECT_EQ(buf[0x100], 0xcc);  // untouched past the prefix
  EXPECT_EQ(copyDev(dev, dev::kHist, buf.data(), 1024), 0u);

  // Through pointer fields: a good one, a null one, one that cannot be read.
  EXPECT_EQ(copyVia(dev + dev::kRawp, buf.data(), 16), 16u);
  EXPECT_EQ(copyVia(dev + 0x20, buf.data(), 16), 0u);
  EXPECT_EQ(copyVia(dev + dev::kRefp, buf.data(), 16), 0u);
  putU64(rec + 0x10, dev + recordBytes + 8);  // stale: into the no-access page
  EXPECT_EQ(copyVia(dev + 0x10, buf.data(), 16), 0u);
  unmapGuarded(region);
}

}  // namespace
