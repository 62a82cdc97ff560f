// The console lines of a synthetic capture, from its files.
#include "synth/synth_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "driver/console.h"

namespace synth {

namespace {

namespace line = capfmt::line;

// Where the report says the device's buffers are: made-up addresses, never
// null (null would say the pair wrote no such file).
constexpr uint64_t kSlotBase = 0x00007f4500100000, kSlotStep = 0xb000;
// The buffer addresses the report prints as pointer values; pointer() only turns them into const
// void* for formatting, and nothing reads through them.
constexpr uint64_t kRefp = 0x00007f4500200000, kF20p = 0x00007f4500300000, kThrp = 0x00007f4500400000,
                   kGainp = 0x00007f4500500000, kBarData = 0x00007f4500600000, kBarInfo = 0x00007f4500610000,
                   kTriggerFfc = 0x00007f4500700000;

// Goes through uintptr_t so a 64-bit constant becomes a pointer value for the line's pointer
// conversion.
const void* pointer(uint64_t address) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(address)); }

std::string text(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = formatTextV(buf, sizeof buf, format, args);
  va_end(args);
  // The count from formatTextV is clamped to 0..511, so the string never runs past the buffer: n =
  // 600 keeps 511 bytes, and n = -1 gives an empty string.
  return std::string(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// Finds the first file of the kind. When the pair wrote none, it returns a static empty vector, so
// the reference stays valid and word() reads every word of it as 0.
const std::vector<uint8_t>& fileOf(const std::vector<PairFile>& files, capfmt::Kind kind) {
  static const std::vector<uint8_t> none;
  for (const PairFile& f : files)
    if (f.kind == kind) return f.bytes;
  return none;
}

// Word `i` (u16 or u32 by `bytes`) of a file, 0 beyond its end.
unsigned word(const std::vector<uint8_t>& file, size_t i, size_t bytes) {
  // The word needs bytes i*bytes up to (i+1)*bytes − 1: for i = 3 and bytes = 4 that is bytes
  // 12..15, so a 15-byte file gives 0.
  if ((i + 1) * bytes > file.size()) return 0;
  return bytes == 2 ? capfmt::u16At(file, i * 2) : capfmt::u32At(file, i * 4);
}

// Builds the state lines in a fixed order: nuctab, the two nsegs lines, the slot pointers, cnt,
// modes, stream, window, win2 and bar. File values come from the pair's files, and a missing file
// prints zeros. Pointers are the constants above.
std::string stateLines(const std::vector<PairFile>& files) {
  const auto& nuc = fileOf(files, capfmt::kNuctab);
  const auto& cnt = fileOf(files, capfmt::kCnt);
  const auto& modes = fileOf(files, capfmt::kModes);
  const auto& stream = fileOf(files, capfmt::kStream);
  const auto& win = fileOf(files, capfmt::kWin);
  const auto& win2 = fileOf(files, capfmt::kWin2);
  // n reads u16 words and u reads u32 words, each by word index rather than byte offset.
  const auto n = [](const std::vector<uint8_t>& f, size_t i) { return word(f, i, 2); };
  const auto u = [](const std::vector<uint8_t>& f, size_t i) { return word(f, i, 4); };
  // Takes u16 words 0–3, 16–19 and 32–35: four words from each of three 16-word strides.
  std::string out = text(line::kNuctab, n(nuc, 0), n(nuc, 1), n(nuc, 2), n(nuc, 3), n(nuc, 16), n(nuc, 17), n(nuc, 18),
                         n(nuc, 19), n(nuc, 32), n(nuc, 33), n(nuc, 34), n(nuc, 35));
  // nsegs is printed as 1 here, and the table line below uses tableBytes(1) so the two agree.
  out += text(line::kNsegsPointers, 1u, pointer(kThrp), pointer(kGainp));
  out += text(line::kNsegsTable, 1u, capfmt::tableBytes(1));
  out += line::kPtrsHead;
  // Slot s sits at kSlotBase + s*kSlotStep; for example, slot 2 is at base + 0x16000.
  for (int s = 0; s < 8; ++s) out += text(line::kPtrsSlot, s, pointer(kSlotBase + static_cast<uint64_t>(s) * kSlotStep));
  // Closes the run of slot entries with a line end.
  out += "\n";
  out += text(line::kCnt, u(cnt, 0), u(cnt, 1), u(cnt, 2), u(cnt, 3));
  // Prints modes words 0–3 and word 5; word 4 is not printed.
  out += text(line::kModes, u(modes, 0), u(modes, 1), u(modes, 2), u(modes, 3), u(modes, 5), pointer(kRefp), pointer(kF20p));
  out += text(line::kStream, u(stream, 0), u(stream, 1), u(stream, 2), u(stream, 3), u(stream, 4), u(stream, 5));
  // The third value is word 0 minus word 1 in unsigned arithmetic, so 5 − 7 prints as 4294967294.
  out += text(line::kWindow, u(win, 0), u(win, 1), u(win, 0) - u(win, 1), u(win, 2), u(win, 3), u(win, 4), u(win, 5),
              u(win, 6), u(win, 7));
  out += text(line::kWin2, u(win2, 0), u(win2, 1), u(win2, 2), u(win2, 3), u(win2, 4), u(win2, 5), u(win2, 6), u(win2, 7),
              u(win2, 8), u(win2, 9));
  // The bar line always reports one entry, with the fixed data and info addresses.
  out += text(line::kBar, 1, pointer(kBarData), pointer(kBarInfo));
  return out;
}

// The twelve points as the tool reads them: raw at half the display
// position, gray and temp32 at the display position, 0 where it falls
// outside; the point temperature is the scene's at the raw position.
std::string pointLines(const capfmt::Geometry& geo, const std::vector<PairFile>& files) {
  const auto& raw = fileOf(files, capfmt::kRaw);
  const auto& gray = fileOf(files, capfmt::kGray);
  const auto& t32 = fileOf(files, capfmt::kT32);
  std::string out;
  for (const capfmt::SamplePoint& p : capfmt::kSamplePoints) {
    // Integer halving maps a display point to the sensor grid: (101, 57) reads raw at (50, 28).
    const int rx = p.x / 2, ry = p.y / 2;
    const bool onSensor = rx < geo.sensW && ry < geo.sensH, onDisplay = p.x < geo.dispW && p.y < geo.dispH;
    // Row-major indices. ri uses the sensor width for raw and the point temperature, and di uses
    // the display width for gray and temp32.
    const size_t ri = static_cast<size_t>(ry) * static_cast<size_t>(geo.sensW) + static_cast<size_t>(rx);
    const size_t di = static_cast<size_t>(p.y) * static_cast<size_t>(geo.dispW) + static_cast<size_t>(p.x);
    const unsigned rawValue = onSensor ? word(raw, ri, 2) : 0u;
    // Gray holds one byte per pixel and is indexed directly, so it is checked against the file
    // size here instead of through word().
    const unsigned grayValue = onDisplay && di < gray.size() ? gray[di] : 0u;
    const unsigned temp32 = onDisplay ? word(t32, di, 4) : 0u;
    // The t32 word at the raw index is taken as thousandths of a kelvin: 300150 gives 300.15 −
    // 273.15 = 27.0.
    const double temp = onSensor ? word(t32, ri, 4) / 1000.0 - 273.15 : 0.0;
    // The point temperature fills two fields of the line.
    out += text(line::kPoint, p.x, p.y, rx, ry, rawValue, grayValue, temp32, temp, temp);
  }
  return out;
}

}  // namespace

// The capturing line with pair count and both geometries, followed by the TriggerFFC address line.
std::string runHead(int pairs, const capfmt::Geometry& geo) {
  return text(line::kCapturing, pairs, geo.dispW, geo.dispH, geo.sensW, geo.sensH) +
         text(line::kTriggerFFCAddress, pointer(kTriggerFfc));
}

std::string ffcLine(bool on) { return on ? line::kFfcOn : line::kFfcOff; }

std::string pairLines(int pair, const capfmt::Geometry& geo, const std::vector<PairFile>& files) {
  const auto& cnt = fileOf(files, capfmt::kCnt);
  // The frame count is u32 word 2 of cnt (0 without a cnt file). It is passed both as int and as
  // unsigned for the line's two conversions.
  const int frames = static_cast<int>(word(cnt, 2, 4));
  return stateLines(files) +
         text(line::kPair, pair, frames, static_cast<unsigned>(frames), 1, 1, geo.dispW, geo.dispH) +
         pointLines(geo, files);
}

std::string runTail(const capfmt::Geometry& geo, const std::vector<PairFile>& lastPair) {
  const auto& raw = fileOf(lastPair, capfmt::kRaw);
  const auto& gray = fileOf(lastPair, capfmt::kGray);
  // Each start value is the opposite extreme of its range, so the first sample replaces it. With
  // no samples the line prints raw 65535/0 and gray 255/0, with mean 0.
  unsigned rawMin = 65535, rawMax = 0, grayMin = 255, grayMax = 0;
  double rawSum = 0, graySum = 0;
  const size_t sp = static_cast<size_t>(capfmt::sensorPixels(geo)), dp = static_cast<size_t>(capfmt::displayPixels(geo));
  for (size_t i = 0; i < sp; ++i) {
    // A raw file shorter than sp reads zeros past its end; these pull the minimum to 0 and count
    // toward the mean.
    const unsigned v = word(raw, i, 2);
    rawMin = std::min(rawMin, v);
    rawMax = std::max(rawMax, v);
    rawSum += v;
  }
  // Stops at the end of the gray file, but the mean below still divides by dp.
  for (size_t i = 0; i < dp && i < gray.size(); ++i) {
    grayMin = std::min<unsigned>(grayMin, gray[i]);
    grayMax = std::max<unsigned>(grayMax, gray[i]);
    graySum += gray[i];
  }
  return text(line::kFrameStats, rawMin, rawMax, sp ? rawSum / static_cast<double>(sp) : 0.0, grayMin, grayMax,
              dp ? graySum / static_cast<double>(dp) : 0.0) +
         line::kDone;
}

}  // namespace synth
