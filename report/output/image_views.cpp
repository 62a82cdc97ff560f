// Turning dumped pixel data into viewable pixels: little-endian words,
// auto-ranged false colour, and the SDK's blue-first byte order to RGB.
#include "output/image_views.h"

#include <algorithm>
#include <array>

#include "format/capture_format.h"

namespace irreport {

namespace {

// Dark blue through magenta and orange to pale yellow, 256 steps.
std::array<std::array<uint8_t, 3>, 256> makeScale() {
  struct Anchor {
    int at, r, g, b;
  };
  // Five anchors at 0, 64, 128, 192 and 255; every one of the 256 entries is interpolated between
  // the two anchors around it.
  static const Anchor kAnchors[] = {{0, 0, 0, 40},       {64, 80, 20, 140},  {128, 190, 40, 110},
                                    {192, 250, 140, 30}, {255, 255, 250, 200}};
  std::array<std::array<uint8_t, 3>, 256> scale{};
  for (int i = 0; i < 256; ++i) {
    // Advances to the last anchor whose next anchor is at or after i, so den is never 0; i = 255
    // stops at k = 3.
    int k = 0;
    while (kAnchors[k + 1].at < i) ++k;
    const Anchor& a = kAnchors[k];
    const Anchor& b = kAnchors[k + 1];
    // Worked case i = 96: anchors 64 and 128, num 32, den 64, giving red 80 + 110·32/64 = 135,
    // green 30, blue 140 − 30·32/64 = 125.
    const int num = i - a.at, den = b.at - a.at;
    scale[static_cast<size_t>(i)] = {static_cast<uint8_t>(a.r + (b.r - a.r) * num / den),
                                     static_cast<uint8_t>(a.g + (b.g - a.g) * num / den),
                                     static_cast<uint8_t>(a.b + (b.b - a.b) * num / den)};
  }
  return scale;
}

template <typename T>
ValueRange rangeOfWords(const std::vector<T>& values) {
  // No values give 0..0 rather than reading an empty range.
  if (values.empty()) return {};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return {*lo, *hi};
}

template <typename T>
std::vector<uint8_t> falseColourOf(const std::vector<T>& values, ValueRange range) {
  // Built once, on the first call of each instantiation.
  static const auto kScale = makeScale();
  std::vector<uint8_t> rgb(values.size() * 3);
  // A flat range (hi equal to lo) uses span 1, which avoids dividing by zero and maps every value
  // to the dark end.
  const uint64_t span = range.hi > range.lo ? uint64_t{range.hi} - range.lo : 1;
  for (size_t i = 0; i < values.size(); ++i) {
    // Values outside the range are pinned to its ends before indexing.
    const uint32_t v = std::clamp<uint32_t>(values[i], range.lo, range.hi);
    // For example lo 1000, hi 2000 and v 1500 give 500·255/1000 = 127; v = hi always gives 255.
    const auto& c = kScale[static_cast<size_t>((uint64_t{v} - range.lo) * 255 / span)];
    rgb[i * 3 + 0] = c[0];
    rgb[i * 3 + 1] = c[1];
    rgb[i * 3 + 2] = c[2];
  }
  return rgb;
}

}  // namespace

std::vector<uint16_t> wordsU16(const std::vector<uint8_t>& bytes) {
  // An odd trailing byte is dropped.
  std::vector<uint16_t> w(bytes.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = capfmt::u16At(bytes, 2 * i);
  return w;
}

std::vector<uint32_t> wordsU32(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> w(bytes.size() / 4);
  for (size_t i = 0; i < w.size(); ++i) w[i] = capfmt::u32At(bytes, 4 * i);
  return w;
}

ValueRange rangeOf(const std::vector<uint32_t>& values) { return rangeOfWords(values); }
ValueRange rangeOf(const std::vector<uint16_t>& values) { return rangeOfWords(values); }

std::vector<uint8_t> falseColour(const std::vector<uint32_t>& values, ValueRange range) {
  return falseColourOf(values, range);
}
std::vector<uint8_t> falseColour(const std::vector<uint16_t>& values, ValueRange range) {
  return falseColourOf(values, range);
}

std::vector<uint8_t> bgrToRgb(const std::vector<uint8_t>& bgr) {
  // Trailing bytes that do not make a whole pixel are dropped, and the loop bound i + 2 < size
  // stops before them.
  std::vector<uint8_t> rgb(bgr.size() / 3 * 3);
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    rgb[i] = bgr[i + 2];
    rgb[i + 1] = bgr[i + 1];
    rgb[i + 2] = bgr[i];
  }
  return rgb;
}

}  // namespace irreport
