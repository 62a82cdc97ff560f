// Test memory for the dump steps: a device record, a library image and a
// pool of pointer targets, each a region that ends right before a no-access
// page (test.h), a 320x240 capture context over them, a fresh output
// directory as g_dir, and helpers to write fields and read files back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "capture/context.h"
#include "driver/args.h"
#include "format/capture_format.h"
#include "sdk/sdkmem.h"
#include "test.h"

namespace dumptest {

inline std::vector<unsigned char> bytesAt(uintptr_t at, size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return std::vector<unsigned char>(p, p + len);
}

// The lines a step printed; every one of them must end in a line end.
inline std::vector<std::string> printedLines(const std::string& out) {
  EXPECT_TRUE(endsWithLineEnd(out)) << "unterminated line";
  return splitLines(out);
}

// Readable device bytes: enough for a gain table of 327 segments.
constexpr size_t kDeviceBytes = 0x41870 + 327u * 76800u;
constexpr size_t kImageBytes = 0xa0000;  // past every module global
constexpr size_t kPoolBytes = 1u << 20;  // pointer targets

class DumpTest : public testing::Test {
 protected:
  void SetUp() override {
    device = mapGuarded(kDeviceBytes);
    image = mapGuarded(kImageBytes);
    pool = mapGuarded(kPoolBytes, 0x4000);  // covers a stream record placed at the guard
    ASSERT_TRUE(device.map && image.map && pool.map) << "could not map the test memory";
    outDir = makeTempDir("irprobe-dump");
    ASSERT_FALSE(outDir.empty()) << "could not make a temporary directory";
    g_dir = outDir.c_str();

    ctx.dev = device.start;
    ctx.header = device.start + dev::kHeader;
    ctx.coreBase = image.start;
    ctx.channel = 0;
    ctx.channelEntry = channelEntry(ctx.coreBase, ctx.channel);
    ctx.dispW = 320, ctx.dispH = 240, ctx.sensW = 160, ctx.sensH = 120;
    ctx.dispPixels = 320 * 240;
    ctx.sensPixels = 160 * 120;
    ctx.rawBytes = 160 * 120 * 2;
    ctx.mapBytes = 160 * 120 * 4;
    gray.assign(320 * 240, 0);
    rgb.assign(320 * 240 * 3, 0);
    raw.assign(160 * 120, 0);
    pal.assign(1024, 0);
    temp.assign(320 * 240, 0);
    ctx.gray = gray.data(), ctx.rgb = rgb.data(), ctx.raw = raw.data(), ctx.pal = pal.data(), ctx.temp = temp.data();
    capfmt::pairName(pair.base, sizeof pair.base, pair.index);
  }

  void TearDown() override {
    g_dir = ".";
    removeTree(outDir);
    unmapGuarded(device);
    unmapGuarded(image);
    unmapGuarded(pool);
  }

  uintptr_t at(uint32_t devOffset) const { return device.start + devOffset; }
  uintptr_t global(uint32_t imageOffset) const { return image.start + imageOffset; }
  // A pointer target of len bytes filled with a byte pattern seeded by `seed`.
  uintptr_t target(size_t offset, size_t len, unsigned char seed) const {
    const uintptr_t p = pool.start + offset;
    for (size_t i = 0; i < len; ++i) reinterpret_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i * 7);
    return p;
  }

  std::string path(const std::string& name) const { return outDir + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  std::vector<unsigned char> file(const std::string& name) const {
    bool found = false;
    std::vector<unsigned char> bytes = readFile(path(name), &found);
    EXPECT_TRUE(found) << "missing " << name;
    return bytes;
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(outDir)) names.insert(e.path().filename().string());
    return names;
  }

  // Runs f with standard output captured and returns what it printed.
  template <typename F>
  std::string captured(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  GuardedRegion device, image, pool;
  std::string outDir;
  CaptureContext ctx;
  PairState pair;
  std::vector<unsigned char> gray, rgb, pal;
  std::vector<uint16_t> raw;
  std::vector<uint32_t> temp;
};

}  // namespace dumptest
