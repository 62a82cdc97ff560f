// Sample-point readout: twelve fixed display positions read from the pair's
// gray, raw and temperature buffers and asked of the SDK, one line each.
#include "dump/sample_points.h"

#include <cstring>

#include "driver/console.h"
#include "format/capture_format.h"

namespace {

constexpr size_t kPointResultBytes = 64;  // what ReadTemperatureAtPoint may write
constexpr size_t kTempRawAt = 16;         // the two doubles of the result
constexpr size_t kTempArmAt = 24;

// Whether index row * stride + col lies in a buffer of rows * stride entries
// (tested in 64 bits, so no product can overflow).
bool inside(int32_t col, int32_t row, int32_t stride, int32_t rows) {
  const int64_t index = int64_t{row} * stride + col;
  return index >= 0 && index < int64_t{rows} * stride;
}

}  // namespace

void readSamplePoints(ReadTemperatureFn readTemperature, const CaptureContext& ctx, const PairState& pair) {
  const int32_t dispW = ctx.dispW, dispH = ctx.dispH, sensW = ctx.sensW, sensH = ctx.sensH;
  for (const capfmt::SamplePoint& p : capfmt::kSamplePoints) {
    unsigned char result[kPointResultBytes] = {};
    double tempRaw = 0.0, tempArm = 0.0;
    if (readTemperature) {
      readTemperature(p.x, p.y, result);
      memcpy(&tempRaw, result + kTempRawAt, sizeof tempRaw);
      memcpy(&tempArm, result + kTempArmAt, sizeof tempArm);
    }
    const int32_t rx = p.x / 2;
    const int32_t ry = p.y / 2;
    const bool onDisplay = inside(p.x, p.y, dispW, dispH);
    const unsigned rawValue = inside(rx, ry, sensW, sensH) ? ctx.raw[ry * sensW + rx] : 0u;
    const unsigned grayValue = onDisplay ? ctx.gray[p.y * dispW + p.x] : 0u;
    const unsigned temp32 = pair.rc_temp != 0 && onDisplay ? ctx.temp[p.y * dispW + p.x] : 0u;
    report(capfmt::line::kPoint, p.x, p.y, rx, ry, rawValue, grayValue, temp32, tempRaw, tempArm);
  }
}
