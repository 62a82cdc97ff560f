// The capture format: every fact about what irprobe writes that a reader of
// a capture needs. The per-pair file kinds (order, size rule, element type,
// when they are written), the named fields of the word records, the pair
// file name, the display/sensor geometry rule, the twelve sample points and
// the console lines that readers parse. The tool's dump steps write through
// these tables, irprobe-report reads through them, the tests check both
// against them, and `irprobe-report --describe-formats` prints them as JSON
// for readers in other languages.
//
// Plain data and free functions only; no allocation, no I/O, so the tool
// and the report (and both toolchains) can share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace capfmt {

// ---- Element types -------------------------------------------------------

enum class Elem : uint8_t { U8, U16, S16, U32, S32, F32, F64 };

// "u8", "u16", "s16", "u32", "s32", "f32", "f64".
const char* elemName(Elem e);
size_t elemBytes(Elem e);
// Parses a name as elemName gives it; false when unknown.
bool elemFromName(const char* name, Elem& out);

// ---- Little-endian words ------------------------------------------------

// The word at byte `at` of a file's bytes; the caller makes sure that
// at + the word's size <= bytes.size().
uint16_t u16At(std::span<const uint8_t> bytes, size_t at);
uint32_t u32At(std::span<const uint8_t> bytes, size_t at);
int32_t s32At(std::span<const uint8_t> bytes, size_t at);

// ---- Geometry ------------------------------------------------------------

constexpr int32_t kMaxDisplaySide = 1000;  // a header side beyond this is not believed
constexpr int32_t kFallbackDispW = 160;
constexpr int32_t kFallbackDispH = 120;
constexpr size_t kHeaderWidthOffset = 4;   // i32 in the frame header (and the .hdr file)
constexpr size_t kHeaderHeightOffset = 8;  // i32 in the frame header (and the .hdr file)

struct Geometry {
  int32_t dispW, dispH, sensW, sensH;
};

// A header size of 1..1000 each way is taken as it is; anything else gives
// 160 x 120. The sensor is the display halved (remainder dropped).
Geometry settleGeometry(int32_t headerW, int32_t headerH);

// Byte counts of the geometry, formed in 64 bits (a side is at most 1000,
// so none of them can overflow).
uint64_t displayPixels(const Geometry& g);  // dispW * dispH
uint64_t sensorPixels(const Geometry& g);   // sensW * sensH
uint64_t rawFrameBytes(const Geometry& g);  // sensor pixels * 2
uint64_t sensorMapBytes(const Geometry& g); // sensor pixels * 4

// ---- The nsegs-dependent sizes -------------------------------------------

constexpr uint32_t kSegmentBytes = 76800;      // gain bytes per segment
constexpr uint32_t kThrCap = 4096;             // the thr file never exceeds this
constexpr uint32_t kGainMaxBytes = 0x1800000;  // no gain file beyond this length ...
constexpr uint32_t kGainMaxSegs = 512;         // ... or this many segments

// min(2 * nsegs, 4096), the doubling in 32 bits (it wraps for nsegs >= 2^31,
// as the tool has always computed it).
uint32_t thrBytes(uint32_t nsegs);
// nsegs * 76800 in 32-bit arithmetic (wraps above nsegs 55924): the value the
// table_bytes line prints and the length of the gain file.
uint32_t tableBytes(uint32_t nsegs);
// Whether the gain file is written: table_bytes <= 0x1800000 and nsegs <= 512.
bool gainFileWritten(uint32_t nsegs);

// ---- Pair file names -----------------------------------------------------

constexpr const char* kPairNameFormat = "pair_%03d";
constexpr size_t kPairNameCap = 32;  // "pair_" + an int + '\0' always fits

// Writes "pair_%03d" into buf (cap >= kPairNameCap); returns buf.
char* pairName(char* buf, size_t cap, int32_t index);
// Writes "pair_%03d.<ext>" into buf; false when it does not fit.
bool pairFileName(char* buf, size_t cap, int32_t index, const char* ext);
// Parses "pair_NNN.ext": NNN exactly as "%03d" writes a non-negative index
// below 10^9, ext one of the file kinds. On success sets index and kind.
struct FileKind;
bool parsePairFileName(const char* name, int32_t& index, const FileKind*& kind);

// ---- Word records: named fields ------------------------------------------

struct Field {
  const char* name;  // as the README's output reference names it
  uint32_t offset;   // byte offset in the file
  Elem type;
  uint32_t count;    // 1 for a scalar, else the number of consecutive elements
};

// ---- File kinds ----------------------------------------------------------

// How a file's full size follows from the capture.
enum class Size : uint8_t {
  Fixed,      // `bytes`
  Display,    // W * H
  Display3,   // W * H * 3
  Sensor16,   // sensor pixels * 2
  Sensor32,   // sensor pixels * 4
  Thr,        // thrBytes(nsegs)
  Gain,       // tableBytes(nsegs)
  Callback3,  // cbW * cbH * 3 of the last delegate image (the [n] line's cb=)
};
const char* sizeName(Size s);

// How an array reader should shape a file.
enum class Shape : uint8_t {
  Flat,      // one dimension
  Record,    // named fields (the word records)
  Display,   // (H, W)
  Display3,  // (H, W, 3)
  Sensor,    // (sensH, sensW)
  Callback3, // (cbH, cbW, 3)
};
const char* shapeName(Shape s);

// When a pair writes the file.
enum class When : uint8_t {
  Always,
  GainWritten,      // gainFileWritten(nsegs)
  RefpSet,          // refp (device 0x41ef0, from the snapshot) non-null
  SlotSet,          // that ptrs418x slot non-null
  SmoSet,           // the smo record pointer and its +0x10 / +0x18 pointer non-null
  PointerSet,       // the device pointer named in `content` non-null
  StreamRecord,     // the channel-table entry readable and non-null
  TempData,         // MAG_GetTemperatureData_Raw bound and returned non-zero
  ColourBar,        // MAG_GetOutputColorBardata bound, non-zero, data pointer set
};
const char* whenName(When w);

struct FileKind {
  const char* ext;       // without the dot
  Size size;
  uint32_t bytes;        // for Size::Fixed
  Elem elem;             // the element type of the file's values
  Shape shape;
  When when;
  // The file copies SDK memory directly and may legitimately hold only the
  // readable prefix of its range (shorter than `size` gives).
  bool prefixAllowed;
  const Field* fields;   // named fields (Shape::Record and hdr/barinfo), else null
  size_t fieldCount;
  const char* content;   // one line for people
};

constexpr size_t kFileKindCount = 35;


inline constexpr Field kWinRecord[] = {{"hi", 0, Elem::U32, 1},       {"lo", 4, Elem::U32, 1},
                                {"pixels", 8, Elem::U32, 1},   {"comp_off", 12, Elem::U32, 1},
                                {"shift", 16, Elem::U32, 1},   {"gain", 20, Elem::U32, 1},
                                {"sm", 24, Elem::U32, 1},      {"ref", 28, Elem::U32, 1}};
inline constexpr Field kWin2Record[] = {
    {"p47944", 0, Elem::U32, 1},  {"p47950", 4, Elem::U32, 1},    {"p47954", 8, Elem::U32, 1},
    {"t_base", 12, Elem::U32, 1}, {"t_now", 16, Elem::U32, 1},    {"41848", 20, Elem::U32, 1},
    {"41858", 24, Elem::U32, 1},  {"41340", 28, Elem::U32, 1},    {"41348", 32, Elem::U32, 1},
    {"41fe0", 36, Elem::U32, 1},  {"comp_off", 40, Elem::U32, 1}, {"shift", 44, Elem::U32, 1},
    {"gain", 48, Elem::U32, 1},   {"sm", 52, Elem::U32, 1}};
inline constexpr Field kNuctabRecord[] = {{"th", 0, Elem::U16, 16}, {"g0", 32, Elem::U16, 16}, {"g1", 64, Elem::U16, 16}};
inline constexpr Field kCntRecord[] = {{"e0", 0, Elem::U32, 1},
                                {"f10", 4, Elem::U32, 1},
                                {"globframe", 8, Elem::U32, 1},
                                {"ffcstate", 12, Elem::U32, 1}};
// The sixth word repeats device 0x41fdc: the record keeps the layout the
// modes file has always had.
inline constexpr Field kModesRecord[] = {{"fd8", 0, Elem::U32, 1},  {"fdc", 4, Elem::U32, 1},   {"fe0", 8, Elem::U32, 1},
                                  {"fe4", 12, Elem::U32, 1}, {"fdc2", 16, Elem::U32, 1}, {"11c", 20, Elem::U32, 1}};
inline constexpr Field kStreamRecord[] = {{"2d78", 0, Elem::U32, 1},  {"2d88", 4, Elem::U32, 1},  {"2d8c", 8, Elem::U32, 1},
                                   {"2d90", 12, Elem::U32, 1}, {"2d94", 16, Elem::U32, 1}, {"2d98", 20, Elem::U32, 1}};
// The frame header: a 40-byte bitmap information header, then colour entries.
inline constexpr Field kHdrRecord[] = {
    {"size", 0, Elem::U32, 1},        {"width", 4, Elem::S32, 1},     {"height", 8, Elem::S32, 1},
    {"planes", 12, Elem::U16, 1},     {"bit_count", 14, Elem::U16, 1}, {"compression", 16, Elem::U32, 1},
    {"size_image", 20, Elem::U32, 1}, {"x_ppm", 24, Elem::S32, 1},    {"y_ppm", 28, Elem::S32, 1},
    {"clr_used", 32, Elem::U32, 1},   {"clr_important", 36, Elem::U32, 1}, {"colours", 40, Elem::U32, 14}};
inline constexpr Field kBarinfoRecord[] = {{"words", 0, Elem::U32, 16}};

#define IRP_FIELDS(a) a, sizeof(a) / sizeof((a)[0])

inline constexpr FileKind kFileKinds[kFileKindCount] = {
    {"win", Size::Fixed, 32, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kWinRecord),
     "window record from the pair's state snapshot"},
    {"win2", Size::Fixed, 56, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kWin2Record),
     "second window record from the pair's state snapshot"},
    {"nuctab", Size::Fixed, 96, Elem::U16, Shape::Record, When::Always, false, IRP_FIELDS(kNuctabRecord),
     "three NUC tables of 16 u16: th (device 0x41858), g0 (0x41870), g1 (0x54470)"},
    {"thr", Size::Thr, 0, Elem::U16, Shape::Flat, When::Always, true, nullptr, 0, "device bytes from 0x41848"},
    {"gain", Size::Gain, 0, Elem::U16, Shape::Flat, When::GainWritten, true, nullptr, 0, "device bytes from 0x41870"},
    {"lut", Size::Fixed, 1024, Elem::U8, Shape::Flat, When::Always, true, nullptr, 0,
     "device bytes 0x4284c..0x42c4b (the 8-bit AGC LUT)"},
    {"hist", Size::Fixed, 1024, Elem::U32, Shape::Flat, When::Always, true, nullptr, 0,
     "device bytes 0x4204c..0x4244b (the AGC histogram)"},
    {"ref", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::RefpSet, true, nullptr, 0,
     "raw frame at refp (device 0x41ef0)"},
    {"b00", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 0"},
    {"b01", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 1"},
    {"b02", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 2"},
    {"b03", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 3"},
    {"b04", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 4"},
    {"b05", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 5"},
    {"b06", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 6"},
    {"b07", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SlotSet, true, nullptr, 0, "raw frame at ptrs418x slot 7"},
    {"smo", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::SmoSet, true, nullptr, 0,
     "raw frame at the smo record's pointer +0x10"},
    {"smoacc", Size::Sensor32, 0, Elem::U32, Shape::Sensor, When::SmoSet, true, nullptr, 0,
     "sensor map at the smo record's pointer +0x18"},
    {"f20", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::PointerSet, true, nullptr, 0,
     "raw frame at the pointer at device 0x41f20"},
    {"e0acc", Size::Sensor32, 0, Elem::U32, Shape::Sensor, When::PointerSet, true, nullptr, 0,
     "sensor map at the pointer at device 0x41ef8"},
    {"e0buf", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::PointerSet, true, nullptr, 0,
     "raw frame at the pointer at device 0x41ee8"},
    {"cnt", Size::Fixed, 16, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kCntRecord),
     "counters: device 0x41f00, 0x41f30, globals 0x73bec, 0x73bf4"},
    {"smo1", Size::Fixed, 64, Elem::U32, Shape::Flat, When::Always, true, nullptr, 0, "device bytes 0x41ee0..0x41f1f"},
    {"smo2", Size::Fixed, 64, Elem::U32, Shape::Flat, When::Always, true, nullptr, 0, "device bytes 0x41f10..0x41f4f"},
    {"modes", Size::Fixed, 24, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kModesRecord),
     "device words 0x41fd8, 0x41fdc, 0x41fe0, 0x41fe4, 0x41fdc again, 0x11c"},
    {"stream", Size::Fixed, 24, Elem::U32, Shape::Record, When::StreamRecord, false, IRP_FIELDS(kStreamRecord),
     "stream record words 0x2d78, 0x2d88, 0x2d8c, 0x2d90, 0x2d94, 0x2d98"},
    {"gray", Size::Display, 0, Elem::U8, Shape::Display, When::Always, false, nullptr, 0, "the display gray image"},
    {"rgb", Size::Display3, 0, Elem::U8, Shape::Display3, When::Always, false, nullptr, 0,
     "the RGB24 image in the SDK's byte order"},
    {"raw", Size::Sensor16, 0, Elem::U16, Shape::Sensor, When::Always, false, nullptr, 0, "the raw sensor frame"},
    {"pal", Size::Fixed, 1024, Elem::U8, Shape::Flat, When::Always, false, nullptr, 0,
     "the frame header's colour table (header bytes 40..1063)"},
    {"cbrgb", Size::Callback3, 0, Elem::U8, Shape::Callback3, When::Always, false, nullptr, 0,
     "the last image the frame delegate accepted"},
    {"t32", Size::Sensor32, 0, Elem::U32, Shape::Sensor, When::TempData, false, nullptr, 0,
     "temperature data from MAG_GetTemperatureData_Raw"},
    {"hdr", Size::Fixed, 96, Elem::U32, Shape::Record, When::Always, true, IRP_FIELDS(kHdrRecord),
     "frame header bytes 0..95"},
    {"bar", Size::Fixed, 4096, Elem::U8, Shape::Flat, When::ColourBar, true, nullptr, 0, "colour bar data"},
    {"barinfo", Size::Fixed, 64, Elem::U32, Shape::Record, When::ColourBar, true, IRP_FIELDS(kBarinfoRecord),
     "colour bar information (the data's first 64 bytes when the info pointer is null)"},
};

#undef IRP_FIELDS


// Each kind by name, as an index into kFileKinds (the order a pair writes them).
enum Kind : size_t {
  kWin, kWin2, kNuctab, kThr, kGain, kLut, kHist, kRef, kB00, kB01, kB02, kB03, kB04, kB05, kB06, kB07,
  kSmo, kSmoacc, kF20, kE0acc, kE0buf, kCnt, kSmo1, kSmo2, kModes, kStream, kGray, kRgb, kRaw, kPal,
  kCbrgb, kT32, kHdr, kBar, kBarinfo,
};
static_assert(kBarinfo + 1 == kFileKindCount);

constexpr bool extIs(Kind k, const char* ext) {
  const char* a = kFileKinds[k].ext;
  while (*a && *a == *ext) ++a, ++ext;
  return *a == *ext;
}
static_assert(extIs(kWin, "win") && extIs(kNuctab, "nuctab") && extIs(kHist, "hist") && extIs(kB07, "b07") &&
              extIs(kE0buf, "e0buf") && extIs(kStream, "stream") && extIs(kCbrgb, "cbrgb") && extIs(kBarinfo, "barinfo"));
// Slot i's buffer file.
constexpr Kind slotKind(int i) { return static_cast<Kind>(kB00 + i); }

// The kind of that extension (without the dot), or null.
const FileKind* findFileKind(const char* ext);

// What the size of a file is determined by, beyond the geometry.
struct SizeInputs {
  Geometry geo;
  uint32_t nsegs = 1;            // for thr and gain
  int32_t cbW = 0, cbH = 0;      // for cbrgb (the [n] line's cb=WxH)
};
// The full size of the file (what a pair with every byte readable writes).
uint64_t fileBytes(const FileKind& kind, const SizeInputs& in);
// The largest size a file of this kind can have in any capture (display
// 1000 x 1000, nsegs at the gain limit, a full callback image); readers
// never need to read more of a file than this.
uint64_t maxFileBytes(const FileKind& kind);

constexpr size_t kCallbackImageBytes = 230400;  // the delegate keeps at most 320 x 240 x 3

// ---- The FFC schedule and the phase of a pair ------------------------------

// The tool switches FFC on before pair pairs / 3 and off before pair
// 2 * pairs / 3 (both may fall on the same pair); -1 when the run has no
// pairs. A reader without the report's ">>> TriggerFFC" lines assumes these.
constexpr int32_t kFfcOnNumerator = 1;
constexpr int32_t kFfcOffNumerator = 2;
constexpr int32_t kFfcDenominator = 3;
int32_t ffcOnPair(int32_t pairs);
int32_t ffcOffPair(int32_t pairs);

// 0 before FFC on, 1 from FFC on, 2 from FFC off; a switch pair of -1 means
// that switch was not seen (an FFC off without an FFC on still starts
// phase 2).
constexpr int kPhaseCount = 3;
int pairPhase(int64_t pair, int64_t ffcOn, int64_t ffcOff);

// ---- Sample points -------------------------------------------------------

struct SamplePoint {
  int32_t x, y;  // display position; the raw value is read at (x / 2, y / 2)
};
constexpr size_t kSamplePointCount = 12;
extern const SamplePoint kSamplePoints[kSamplePointCount];

// ---- Console lines that readers parse --------------------------------------
//
// The tool prints these with its console formatter (%p: 16 lower-case hex
// digits) and readers match them with matchLine, so a changed line breaks
// both sides together.

namespace line {
// Start-up, in the order the tool prints them.
constexpr const char* kHandles = "T=%p C=%p\n";
constexpr const char* kEntryPoints = "Start=%p TempPoint=%p Gray=%p RGB=%p TempRaw=%p Bar=%p\n";
constexpr const char* kMissingExport = "missing export\n";
constexpr const char* kBoundary = "SetTempBoundary(%.1f, %.1f, %.1f)\n";
constexpr const char* kStartCall = "Start()...\n";
constexpr const char* kStartResult = "Start=%d\n";
constexpr const char* kWarming = "warming %d ms...\n";
constexpr const char* kChannel = "chan %d: rc=%d gray=%p hdr=%p\n";
constexpr const char* kNoChannel = "no channel\n";
constexpr const char* kDevice = "dev=%p w=%d h=%d graybuf=%p rawp=%p\n";
constexpr const char* kDeviceWord = "  dev+0x%03x = %p\n";
constexpr const char* kOutOfMemory = "out of memory for the capture buffers\n";
// The capture.
constexpr const char* kCapturing = "capturing %d pairs (disp %dx%d, sensor %dx%d)...\n";
constexpr const char* kTriggerFFCAddress = "TriggerFFC=%p\n";
constexpr const char* kFfcOn = ">>> TriggerFFC(1)\n";
constexpr const char* kFfcOff = ">>> TriggerFFC(0)\n";
constexpr const char* kNuctab = "  nuctab th[0:4]=%d,%d,%d,%d g0[0:4]=%d,%d,%d,%d g1[0:4]=%d,%d,%d,%d\n";
constexpr const char* kNsegsPointers = "  nsegs=%u thrp=%p gainp=%p\n";
constexpr const char* kNsegsTable = "  nsegs=%u table_bytes=%u\n";
constexpr const char* kPtrsHead = "  ptrs418x: ";
constexpr const char* kPtrsSlot = "%d=%p ";
constexpr const char* kCnt = "  cnt: e0=%u f10=%u globframe=%u ffcstate=%u\n";
constexpr const char* kModes = "  modes: fd8=%u fdc=%u fe0=%u fe4=%u 11c=%u refp=%p f20p=%p\n";
constexpr const char* kStream = "  stream: 2d78=%u 2d88=%u 2d8c=%u 2d90=%u 2d94=%u 2d98=%u\n";
constexpr const char* kWindow =
    "  window hi=%u lo=%u span=%u pixels=%u comp_off=%u shift=%u gain=%u sm=%u ref=%u\n";
constexpr const char* kWin2 =
    "  p47944=%u p47950=%u p47954=%u t_base=%u t_now=%u 41848=%u 41858=%u 41340=%u 41348=%u 41fe0=%u\n";
constexpr const char* kF3c = "  f3c=%u 41840=%u 41554=%u 41558=%u 4155c=%u 41560=%u b64_0=%u b68_0=%u dev54=%u\n";
constexpr const char* kBar = "  bar rc=%d data=%p info=%p\n";
constexpr const char* kPair = "[%d] frames=%d fcnt=%u rc_rgb=%d rc_temp=%d cb=%dx%d\n";
constexpr const char* kPoint =
    "  pt(%3d,%3d) raw@(%3d,%3d)=%5u gray=%3u temp32=%10u tempRaw=%.2f tempArm=%.2f\n";
constexpr const char* kFrameStats = "raw160: min=%u max=%u mean=%.1f   gray320: min=%u max=%u mean=%.1f\n";
constexpr const char* kHistogramHead = "gray histogram (nonzero bins):\n";
constexpr const char* kHistogramBin = "  %3d:%6u\n";
constexpr const char* kScanHead = "struct scan:\n";
constexpr const char* kScanU32 = "  dev+0x%04x u32 = %d (t%d)\n";
constexpr const char* kScanU16 = "  dev+0x%04x u16 = %d (t%d)\n";
constexpr const char* kScanLut = "  LUT candidate dev+0x%04x: min=%d max=%d first=%d last=%d\n";
constexpr const char* kScanDouble = "  dev+0x%04x double ~= %.1f\n";
constexpr const char* kDone = "done\n";

// Every line above by the name --describe-formats gives it.
struct Named {
  const char* name;
  const char* format;
};
inline constexpr Named kAll[] = {
    {"handles", kHandles},
    {"entry_points", kEntryPoints},
    {"missing_export", kMissingExport},
    {"boundary", kBoundary},
    {"start_call", kStartCall},
    {"start_result", kStartResult},
    {"warming", kWarming},
    {"channel", kChannel},
    {"no_channel", kNoChannel},
    {"device", kDevice},
    {"device_word", kDeviceWord},
    {"out_of_memory", kOutOfMemory},
    {"capturing", kCapturing},
    {"trigger_ffc_address", kTriggerFFCAddress},
    {"ffc_on", kFfcOn},
    {"ffc_off", kFfcOff},
    {"nuctab", kNuctab},
    {"nsegs_pointers", kNsegsPointers},
    {"nsegs_table", kNsegsTable},
    {"ptrs_head", kPtrsHead},
    {"ptrs_slot", kPtrsSlot},
    {"cnt", kCnt},
    {"modes", kModes},
    {"stream", kStream},
    {"window", kWindow},
    {"win2", kWin2},
    {"f3c", kF3c},
    {"bar", kBar},
    {"pair", kPair},
    {"point", kPoint},
    {"frame_stats", kFrameStats},
    {"histogram_head", kHistogramHead},
    {"histogram_bin", kHistogramBin},
    {"scan_head", kScanHead},
    {"scan_u32", kScanU32},
    {"scan_u16", kScanU16},
    {"scan_lut", kScanLut},
    {"scan_double", kScanDouble},
    {"done", kDone},
};
// The format of that name, or null.
const char* byName(const char* name);
}  // namespace line

// One value matched from a line.
struct LineValue {
  char conv;      // 'd', 'u', 'x', 'p', 'f'
  int64_t i;      // 'd' (fits int32), 'u' and 'x' (fit uint32)
  uint64_t p;     // 'p'
  double f;       // 'f' (also "nan")
};

// Matches a whole line (without its line end) against one of the formats
// above: literal text must match exactly (the line end of the format is not
// part of the match); a conversion with a width may be preceded by the
// padding it prints. %d must fit a signed 32-bit value, %u and %x (lower-case
// hex digits) an unsigned 32-bit value, %p is exactly 16 lower-case hex
// digits; %f is [-] then nan, inf, digits or [digits].digits, nothing more
// (so "1.2.3" and "..5" are no numbers). A value that does not fit is no
// match (never wrapped). Writes at most `cap` values; returns the number of
// conversions matched, or -1 when the line does not match.
int matchLine(const char* format, const char* text, size_t textLen, LineValue* values, size_t cap);

// The whole description as JSON (the output of --describe-formats), written
// through `out(text, len, ctx)` in pieces.
using WriteFn = void (*)(const char* text, size_t len, void* ctx);
void describeFormatsJson(WriteFn out, void* ctx);

}  // namespace capfmt
