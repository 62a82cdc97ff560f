// The pipeline of synthetic captures, one pair at a time.
#include "synth/synth_pipeline.h"

#include <algorithm>
#include <cmath>

namespace synth {

namespace {

struct Window {
  // lo and hi are the clip range, each 1% of the span in from min and max. shift is the right
  // shift that fits the span into 256 histogram bins.
  int64_t lo, hi, min, max, shift;
};

void takeReference(PipelineState& st, int64_t level) {
  for (size_t i = 0; i < st.ref.size(); ++i) {
    st.e0acc[i] = 0;
    // Sums four samples, each carrying noise in -4..4. For example, level 8600 with pattern 10 and
    // noise summing to 0 gives e0acc 34440 and ref 8610.
    for (int k = 0; k < 4; ++k) st.e0acc[i] += level + st.pattern[i] + static_cast<int64_t>(st.rng() % 9) - 4;
    st.ref[i] = st.e0acc[i] / 4;
  }
}

// FFC on takes a new reference; either switch restarts the smoothing and
// skips the frames the switch takes.
void switchFfc(PipelineState& st, int p) {
  // on is true only at the FFC-on pair. The off switch clears it and leaves ref as it was.
  st.on = p == st.ffcOn;
  if (st.on) {
    takeReference(st, 8800);
    ++st.switches;
  }
  std::fill(st.smoacc.begin(), st.smoacc.end(), 0);
  st.sinceSwitch = 0;
  // The seven skipped frames, plus the increment in nextPair, move the scene's spot on by eight
  // steps.
  st.frame += 7;
}

// The raw frame of a warm spot moving over a gradient, with the fixed
// pattern and noise; with FFC on the reference's offsets taken out. t32
// gets the scene's temperatures.
void sense(PipelineState& st, int64_t refMean, std::vector<int64_t>& raw, std::vector<int64_t>& t32) {
  const double f = static_cast<double>(st.frame);
  // The spot's centre orbits inside the frame, with cx in 0.2..0.8 and cy in 0.25..0.75.
  const double cx = 0.5 + 0.3 * std::sin(0.4 * f), cy = 0.5 + 0.25 * std::cos(0.3 * f);
  for (int y = 0; y < st.sh; ++y)
    for (int x = 0; x < st.sw; ++x) {
      const size_t i = static_cast<size_t>(y) * st.sw + x;
      const double u = (x + 0.5) / st.sw - cx, v = (y + 0.5) / st.sh - cy;
      // The scene is 21 °C at the top, rising 4 °C to the bottom, plus a 20 °C Gaussian spot. t32
      // holds millikelvin, so 21 °C gives 294150.
      const double temp = 21.0 + 4.0 * (y + 0.5) / st.sh + 20.0 * std::exp(-(u * u + v * v) / 0.01);
      t32[i] = static_cast<int64_t>((temp + 273.15) * 1000.0);
      const int64_t sensor =
          static_cast<int64_t>(8000 + (temp - 20.0) * 100.0) + st.pattern[i] + static_cast<int64_t>(st.rng() % 9) - 4;
      // With FFC on, each pixel's reference deviation from the mean is subtracted, which largely
      // cancels the fixed pattern. The result is clamped to u16.
      raw[i] = std::clamp<int64_t>(sensor - (st.on ? st.ref[i] - refMean : 0), 0, 65535);
    }
}

// The gain control's window over the raw frame and its histogram.
Window windowOf(const std::vector<int64_t>& raw, std::vector<int64_t>& hist) {
  const auto [mn, mx] = std::minmax_element(raw.begin(), raw.end());
  Window win{0, 0, *mn, *mx, 0};
  while (((win.max - win.min) >> win.shift) > 255) ++win.shift;
  for (int64_t r : raw) ++hist[static_cast<size_t>((r - win.min) >> win.shift)];
  win.lo = win.min + (win.max - win.min) / 100;
  win.hi = win.max - (win.max - win.min) / 100;
  return win;
}

// The display images: each raw pixel doubled, through the window and the
// LUT to gray, through the palette to RGB.
void render(const PipelineState& st, const std::vector<int64_t>& raw, const Window& win, const std::vector<uint8_t>& lut,
            std::vector<uint8_t>& gray, std::vector<uint8_t>& rgb) {
  for (int y = 0; y < st.h; ++y)
    for (int x = 0; x < st.w; ++x) {
      const size_t d = static_cast<size_t>(y) * st.w + x;
      // Nearest-neighbour doubling. The min calls cover odd sizes: with w 161, sw is 80, and x 160
      // would index 80, so it is held at 79.
      const int64_t r = raw[static_cast<size_t>(std::min(y / 2, st.sh - 1)) * st.sw + std::min(x / 2, st.sw - 1)];
      // The clipped raw value is scaled to a LUT index in 0..1023.
      gray[d] = lut[static_cast<size_t>((std::clamp(r, win.lo, win.hi) - win.lo) * 1023 / (win.hi - win.lo))];
      // Palette entries are four bytes wide, and only the first three go into RGB.
      for (int k = 0; k < 3; ++k) rgb[3 * d + static_cast<size_t>(k)] = st.pal[4 * gray[d] + static_cast<size_t>(k)];
    }
}

std::vector<uint8_t> header(int w, int h) {
  // A 96-byte header with 40 in its first byte, and the width and height as little-endian 16-bit
  // values at capfmt's offsets.
  std::vector<uint8_t> hdr(96, 0);
  hdr[0] = 40;
  hdr[capfmt::kHeaderWidthOffset] = static_cast<uint8_t>(w);
  hdr[capfmt::kHeaderWidthOffset + 1] = static_cast<uint8_t>(w >> 8);
  hdr[capfmt::kHeaderHeightOffset] = static_cast<uint8_t>(h);
  hdr[capfmt::kHeaderHeightOffset + 1] = static_cast<uint8_t>(h >> 8);
  return hdr;
}

}  // namespace

std::vector<uint8_t> u16s(const std::vector<int64_t>& v) {
  std::vector<uint8_t> out;
  out.reserve(v.size() * 2);
  for (int64_t x : v) {
    // Casting to uint8_t keeps the low byte modulo 256, so negatives wrap. For example, -3 is
    // written as FD FF.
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

PipelineState startPipeline(uint32_t seed, int pairs, int w, int h) {
  PipelineState st;
  st.pairs = pairs;
  st.w = w;
  st.h = h;
  // The sensor is the display halved, with integer division, so a 161 x 121 display gives an 80 x
  // 60 sensor.
  st.sw = w / 2;
  st.sh = h / 2;
  st.ffcOn = capfmt::ffcOnPair(pairs);
  st.ffcOff = capfmt::ffcOffPair(pairs);
  st.rng.seed(seed);
  const size_t sp = static_cast<size_t>(st.sw) * static_cast<size_t>(st.sh);
  st.pattern.resize(sp);
  st.ref.resize(sp);
  st.e0acc.resize(sp);
  st.smo.resize(sp);
  st.smoacc.assign(sp, 0);
  // prev starts flat at 8000, so pair 0's previous-frame file has a defined value.
  st.prev.assign(sp, 8000);
  // The pattern is drawn in -50..50 before the first reference, so the seed fixes both the pattern
  // and the reference noise.
  for (auto& p : st.pattern) p = static_cast<int64_t>(st.rng() % 101) - 50;
  st.pal.assign(1024, 0);
  for (size_t g = 0; g < 256; ++g) {
    // Red falls, green rises quadratically and blue rises with the gray level. The fourth byte
    // stays 0.
    st.pal[4 * g] = static_cast<uint8_t>(255 - g);
    st.pal[4 * g + 1] = static_cast<uint8_t>(g * g / 255);
    st.pal[4 * g + 2] = static_cast<uint8_t>(g);
  }
  // This starting reference at level 8600 is written out but not subtracted, since on stays false
  // until the FFC-on pair.
  takeReference(st, 8600);
  return st;
}

std::vector<PairFile> nextPair(PipelineState& st) {
  const int p = st.next++;
  const size_t sp = st.ref.size(), dp = static_cast<size_t>(st.w) * static_cast<size_t>(st.h);
  // The switch runs before the frame counter advances, so the switch pair's frame is eight past
  // the one before it.
  if (p == st.ffcOn || p == st.ffcOff) switchFfc(st, p);
  ++st.frame;
  ++st.sinceSwitch;
  int64_t refMean = 0;
  for (int64_t r : st.ref) refMean += r;
  refMean /= static_cast<int64_t>(sp);
  std::vector<int64_t> raw(sp), t32(sp);
  sense(st, refMean, raw, t32);
  // Pair 0 seeds the smoother with its own frame. The step below then gives (8r + 4) / 8 = r,
  // rather than decaying from zero.
  if (p == 0) st.smo = raw;
  for (size_t i = 0; i < sp; ++i) {
    // A 1/8-weight running average with rounding. For example, smo 8000 and raw 8080 give (56000 +
    // 8080 + 4) / 8 = 8010.
    st.smo[i] = (7 * st.smo[i] + raw[i] + 4) / 8;
    // smoacc sums raw frames since the last switch, which zeroes it.
    st.smoacc[i] += raw[i];
  }
  std::vector<int64_t> hist(256, 0);
  const Window win = windowOf(raw, hist);
  std::vector<uint8_t> lut(1024), gray(dp), rgb(dp * 3);
  // A square-root curve. Index 1023 gives 255, and index 256 gives sqrt(0.25) * 255, truncated to
  // 127.
  for (size_t i = 0; i < 1024; ++i) lut[i] = static_cast<uint8_t>(std::sqrt(static_cast<double>(i) / 1023.0) * 255.0);
  render(st, raw, win, lut, gray, rgb);
  // The correction buffers: the reference's offsets in four encodings.
  std::vector<int64_t> b00(sp), b01(sp), b02(sp), b03(sp);
  for (size_t i = 0; i < sp; ++i) {
    const int64_t off = st.on ? st.ref[i] - refMean : 0;
    // Four encodings of the reference offset: 16-bit two's complement; 16384 + 3 * off; a flag
    // when |off| exceeds 45; and 16 + |off|. With FFC off, every offset is 0.
    b00[i] = off & 0xffff;
    b01[i] = 16384 + 3 * off;
    b02[i] = off > 45 || off < -45 ? 1 : 0;
    b03[i] = 16 + std::abs(off);
  }
  // For example, hi - lo of 1000 gives a gain of 65.
  const int64_t gain = 65280 / (win.hi - win.lo), frame = st.frame;
  // Several kinds get the same bytes (f20 and raw, smo and b07, ref, e0buf and b05, b01 and b06,
  // rgb and cbrgb), which irprobe-report's equal relations look for.
  std::vector<PairFile> files = {
      {capfmt::kRaw, u16s(raw)},
      {capfmt::kF20, u16s(raw)},
      {capfmt::kB04, u16s(st.prev)},
      {capfmt::kSmo, u16s(st.smo)},
      {capfmt::kB07, u16s(st.smo)},
      {capfmt::kSmoacc, u32s(st.smoacc)},
      {capfmt::kRef, u16s(st.ref)},
      {capfmt::kE0buf, u16s(st.ref)},
      {capfmt::kB05, u16s(st.ref)},
      {capfmt::kE0acc, u32s(st.e0acc)},
      {capfmt::kB00, u16s(b00)},
      {capfmt::kB01, u16s(b01)},
      {capfmt::kB06, u16s(b01)},
      {capfmt::kB02, u16s(b02)},
      {capfmt::kB03, u16s(b03)},
      {capfmt::kT32, u32s(t32)},
      {capfmt::kGray, gray},
      {capfmt::kRgb, rgb},
      {capfmt::kCbrgb, rgb},
      {capfmt::kLut, lut},
      {capfmt::kPal, st.pal},
      {capfmt::kHist, u32s(hist)},
      {capfmt::kWin, u32s({win.hi, win.lo, static_cast<int64_t>(sp), win.min, win.shift, gain, 8, refMean})},
      {capfmt::kWin2, u32s({1000 + 40 * frame, win.min, win.max, 28, 1000 + 40 * frame, 7, 7, 4096, 1, 1, win.min,
                            win.shift, gain, 8})},
      {capfmt::kCnt, u32s({st.switches, st.sinceSwitch, frame, st.on ? 1 : 0})},
      {capfmt::kStream, u32s({frame, st.w, st.h, 25, static_cast<int64_t>(dp * 3), 0})},
      {capfmt::kHdr, header(st.w, st.h)},
  };
  // Moved in only after the files are built, so the next pair's b04 holds this frame.
  st.prev = std::move(raw);
  return files;
}

std::vector<PairFile> deviceTables(int w, int h) {
  capfmt::SizeInputs in;
  in.geo = capfmt::settleGeometry(w, h);
  in.nsegs = 1;
  // Each table is zero-filled to capfmt's full size for its kind at this geometry with nsegs 1.
  auto sized = [&](capfmt::Kind k) { return std::vector<uint8_t>(static_cast<size_t>(capfmt::fileBytes(capfmt::kFileKinds[k], in))); };
  std::vector<int64_t> nuctab(48);
  for (size_t i = 0; i < 16; ++i) {
    // Three 16-entry blocks. The first two step down in a cycle of four, and the third rises by
    // 11.
    nuctab[i] = 45056 - 4096 * static_cast<int64_t>(i % 4);
    nuctab[16 + i] = 40960 - 2048 * static_cast<int64_t>(i % 4);
    nuctab[32 + i] = 16384 + 11 * static_cast<int64_t>(i);
  }
  std::vector<uint8_t> thr = sized(capfmt::kThr), gain = sized(capfmt::kGain), bar = sized(capfmt::kBar);
  for (size_t i = 0; i < thr.size(); ++i) thr[i] = static_cast<uint8_t>(0x40 + i);
  // Writes little-endian u16 words. With an odd size, the last byte stays 0.
  for (size_t i = 0; i + 1 < gain.size(); i += 2) {
    const auto g = static_cast<uint16_t>(16384 + (i / 2) * 37 % 97);
    gain[i] = static_cast<uint8_t>(g);
    gain[i + 1] = static_cast<uint8_t>(g >> 8);
  }
  // Each value fills 16 consecutive bytes.
  for (size_t i = 0; i < bar.size(); ++i) bar[i] = static_cast<uint8_t>(i / 16);
  return {
      {capfmt::kNuctab, u16s(nuctab)},
      {capfmt::kThr, thr},
      {capfmt::kGain, gain},
      {capfmt::kSmo1, u32s({1, 3000, 4400, 0, 1, 76800, 0, 3700, 8, 4, 0, 0, 150, 0, 1, 0})},
      {capfmt::kSmo2, u32s({0, 1, 76800, 0, 3700, 8, 4, 0, 0, 150, 0, 1, 0, 2, 16, 0})},
      {capfmt::kModes, u32s({1, 8, 1, 0, 8, 0})},
      {capfmt::kBar, bar},
      {capfmt::kBarinfo, u32s({256, 16, 30, 44, 37, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
  };
}

}  // namespace synth
