// Captures in memory for the relation finder's tests and benchmark.
#include "relation_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "format/capture_format.h"

namespace relfx {

irreport::Capture emptyCapture(int pairs, int w, int h) {
  irreport::Capture cap;
  cap.dir = "memory";
  cap.geo = {w, h, w / 2, h / 2};
  cap.geometryFrom = "test";
  cap.pairs.resize(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) cap.pairs[static_cast<size_t>(i)].index = i;
  cap.ffcOn = pairs >= 1 ? pairs / 3 : -1;
  cap.ffcOff = pairs >= 1 ? 2 * pairs / 3 : -1;
  return cap;
}

void put(irreport::Capture& cap, int pair, const std::string& ext, std::vector<uint8_t> bytes) {
  cap.pairs[static_cast<size_t>(pair)].files[ext] = irreport::heldFile(std::move(bytes));
}

std::vector<uint8_t> u16s(const std::vector<int64_t>& v) {
  std::vector<uint8_t> out;
  out.reserve(v.size() * 2);
  for (int64_t x : v) {
    out.push_back(static_cast<uint8_t>(x));
    out.push_back(static_cast<uint8_t>(x >> 8));
  }
  return out;
}

std::vector<uint8_t> u32s(const std::vector<int64_t>& v) {
  std::vector<uint8_t> out;
  out.reserve(v.size() * 4);
  for (int64_t x : v)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(x >> (8 * k)));
  return out;
}

irreport::Capture randomCapture(uint32_t seed, int pairs, int w, int h) {
  irreport::Capture cap = emptyCapture(pairs, w, h);
  std::mt19937 rng(seed);
  capfmt::SizeInputs in;
  in.geo = capfmt::settleGeometry(w, h);
  in.cbW = w;
  in.cbH = h;
  for (int i = 0; i < pairs; ++i)
    for (const capfmt::FileKind& k : capfmt::kFileKinds) {
      std::vector<uint8_t> bytes(static_cast<size_t>(capfmt::fileBytes(k, in)));
      for (size_t b = 0; b + 4 <= bytes.size(); b += 4) {
        const uint32_t r = rng();
        for (int j = 0; j < 4; ++j) bytes[b + static_cast<size_t>(j)] = static_cast<uint8_t>(r >> (8 * j));
      }
      for (size_t b = bytes.size() & ~size_t{3}; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(rng());
      put(cap, i, k.ext, std::move(bytes));
    }
  return cap;
}

namespace {

struct Window {
  int64_t lo, hi, min, max, shift;
};

}  // namespace

irreport::Capture pipelineCapture(uint32_t seed, int pairs, int w, int h) {
  irreport::Capture cap = emptyCapture(pairs, w, h);
  const int sw = w / 2, sh = h / 2;
  const size_t sp = static_cast<size_t>(sw) * static_cast<size_t>(sh), dp = static_cast<size_t>(w) * h;
  std::mt19937 rng(seed);
  std::vector<int64_t> pattern(sp), ref(sp), e0acc(sp), smo(sp), smoacc(sp, 0), prev(sp, 8000);
  for (auto& p : pattern) p = static_cast<int64_t>(rng() % 101) - 50;
  std::vector<uint8_t> pal(1024, 0);
  for (size_t g = 0; g < 256; ++g) {
    pal[4 * g] = static_cast<uint8_t>(255 - g);
    pal[4 * g + 1] = static_cast<uint8_t>(g * g / 255);
    pal[4 * g + 2] = static_cast<uint8_t>(g);
  }
  auto takeReference = [&](int64_t level) {
    for (size_t i = 0; i < sp; ++i) {
      e0acc[i] = 0;
      for (int k = 0; k < 4; ++k) e0acc[i] += level + pattern[i] + static_cast<int64_t>(rng() % 9) - 4;
      ref[i] = e0acc[i] / 4;
    }
  };
  takeReference(8600);
  bool on = false;
  int64_t frame = 0, sinceSwitch = 0, switches = 0;
  for (int p = 0; p < pairs; ++p) {
    if (p == cap.ffcOn || p == cap.ffcOff) {
      on = p == cap.ffcOn;
      if (on) {
        takeReference(8800);
        ++switches;
      }
      std::fill(smoacc.begin(), smoacc.end(), 0);
      sinceSwitch = 0;
      frame += 7;
    }
    ++frame;
    ++sinceSwitch;
    int64_t refMean = 0;
    for (int64_t r : ref) refMean += r;
    refMean /= static_cast<int64_t>(sp);
    std::vector<int64_t> raw(sp), t32(sp);
    const double cx = 0.5 + 0.3 * std::sin(0.4 * static_cast<double>(frame)), cy = 0.5 + 0.25 * std::cos(0.3 * static_cast<double>(frame));
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const size_t i = static_cast<size_t>(y) * sw + x;
        const double u = (x + 0.5) / sw - cx, v = (y + 0.5) / sh - cy;
        const double temp = 21.0 + 4.0 * (y + 0.5) / sh + 20.0 * std::exp(-(u * u + v * v) / 0.01);
        t32[i] = static_cast<int64_t>((temp + 273.15) * 1000.0);
        const int64_t sensor = static_cast<int64_t>(8000 + (temp - 20.0) * 100.0) + pattern[i] + static_cast<int64_t>(rng() % 9) - 4;
        raw[i] = std::clamp<int64_t>(sensor - (on ? ref[i] - refMean : 0), 0, 65535);
      }
    if (p == 0) smo = raw;
    for (size_t i = 0; i < sp; ++i) {
      smo[i] = (7 * smo[i] + raw[i] + 4) / 8;
      smoacc[i] += raw[i];
    }
    // The window, histogram and LUT of the gain control.
    const auto [mn, mx] = std::minmax_element(raw.begin(), raw.end());
    Window win{0, 0, *mn, *mx, 0};
    while (((win.max - win.min) >> win.shift) > 255) ++win.shift;
    std::vector<int64_t> hist(256, 0);
    for (int64_t r : raw) ++hist[static_cast<size_t>((r - win.min) >> win.shift)];
    win.lo = win.min + (win.max - win.min) / 100;
    win.hi = win.max - (win.max - win.min) / 100;
    std::vector<uint8_t> lut(1024), gray(dp), rgb(dp * 3);
    for (size_t i = 0; i < 1024; ++i) lut[i] = static_cast<uint8_t>(std::sqrt(static_cast<double>(i) / 1023.0) * 255.0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t d = static_cast<size_t>(y) * w + x;
        const int64_t r = raw[static_cast<size_t>(std::min(y / 2, sh - 1)) * sw + std::min(x / 2, sw - 1)];
        gray[d] = lut[static_cast<size_t>((std::clamp(r, win.lo, win.hi) - win.lo) * 1023 / (win.hi - win.lo))];
        for (int k = 0; k < 3; ++k) rgb[3 * d + static_cast<size_t>(k)] = pal[4 * gray[d] + static_cast<size_t>(k)];
      }
    std::vector<int64_t> b00(sp), b01(sp), b02(sp), b03(sp);
    for (size_t i = 0; i < sp; ++i) {
      const int64_t off = on ? ref[i] - refMean : 0;
      b00[i] = off & 0xffff;
      b01[i] = 16384 + 3 * off;
      b02[i] = off > 45 || off < -45 ? 1 : 0;
      b03[i] = 16 + std::abs(off);
    }
    put(cap, p, "raw", u16s(raw));
    put(cap, p, "f20", u16s(raw));
    put(cap, p, "b04", u16s(prev));
    put(cap, p, "smo", u16s(smo));
    put(cap, p, "b07", u16s(smo));
    put(cap, p, "smoacc", u32s(smoacc));
    put(cap, p, "ref", u16s(ref));
    put(cap, p, "e0buf", u16s(ref));
    put(cap, p, "b05", u16s(ref));
    put(cap, p, "e0acc", u32s(e0acc));
    put(cap, p, "b00", u16s(b00));
    put(cap, p, "b01", u16s(b01));
    put(cap, p, "b06", u16s(b01));
    put(cap, p, "b02", u16s(b02));
    put(cap, p, "b03", u16s(b03));
    put(cap, p, "t32", u32s(t32));
    put(cap, p, "gray", gray);
    put(cap, p, "rgb", rgb);
    put(cap, p, "cbrgb", rgb);
    put(cap, p, "lut", lut);
    put(cap, p, "pal", pal);
    put(cap, p, "hist", u32s(hist));
    put(cap, p, "win", u32s({win.hi, win.lo, static_cast<int64_t>(sp), win.min, win.shift, 65280 / (win.hi - win.lo), 8, refMean}));
    put(cap, p, "win2", u32s({1000 + 40 * frame, win.min, win.max, 28, 1000 + 40 * frame, 7, 7, 4096, 1, 1, win.min,
                              win.shift, 65280 / (win.hi - win.lo), 8}));
    put(cap, p, "cnt", u32s({switches, sinceSwitch, frame, on ? 1 : 0}));
    put(cap, p, "stream", u32s({frame, w, h, 25, static_cast<int64_t>(dp * 3), 0}));
    std::vector<uint8_t> hdr(96, 0);
    hdr[0] = 40;
    hdr[4] = static_cast<uint8_t>(w);
    hdr[5] = static_cast<uint8_t>(w >> 8);
    hdr[8] = static_cast<uint8_t>(h);
    hdr[9] = static_cast<uint8_t>(h >> 8);
    put(cap, p, "hdr", hdr);
    prev = raw;
  }
  return cap;
}

size_t captureBytes(const irreport::Capture& cap) {
  size_t total = 0;
  for (const auto& p : cap.pairs)
    for (const auto& [ext, f] : p.files) total += f.size;
  return total;
}

irreport::Capture constantArraysCapture() {
  irreport::Capture cap = emptyCapture(4, 8, 6);
  std::mt19937 rng(5);
  for (int i = 0; i < 4; ++i) {
    put(cap, i, "raw", u16s(std::vector<int64_t>(12, 0)));
    put(cap, i, "f20", u16s(std::vector<int64_t>(12, 0)));
    put(cap, i, "ref", u16s(std::vector<int64_t>(12, 9)));
    put(cap, i, "gray", std::vector<uint8_t>(48, 3));
    // A non-constant image next to the constant ones, and a field that moves.
    std::vector<int64_t> e0acc(12);
    for (auto& x : e0acc) x = static_cast<int64_t>(rng() % 60000);
    put(cap, i, "e0acc", u32s(e0acc));
    put(cap, i, "win", u32s({0, 0, 0, i, 0, 0, 0, 0}));
  }
  return cap;
}

}  // namespace relfx
