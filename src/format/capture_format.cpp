// The capture format's tables and the few rules that go with them.
#include "format/capture_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace capfmt {

// ---- Element types -------------------------------------------------------

namespace {

struct ElemInfo {
  Elem elem;
  const char* name;
  size_t bytes;
};
constexpr ElemInfo kElems[] = {{Elem::U8, "u8", 1},   {Elem::U16, "u16", 2}, {Elem::S16, "s16", 2},
                               {Elem::U32, "u32", 4}, {Elem::S32, "s32", 4}, {Elem::F32, "f32", 4},
                               {Elem::F64, "f64", 8}};

}  // namespace

const char* elemName(Elem e) { return kElems[static_cast<size_t>(e)].name; }
size_t elemBytes(Elem e) { return kElems[static_cast<size_t>(e)].bytes; }

bool elemFromName(const char* name, Elem& out) {
  for (const ElemInfo& info : kElems)
    if (std::strcmp(info.name, name) == 0) {
      out = info.elem;
      return true;
    }
  return false;
}

// ---- Little-endian words ------------------------------------------------

uint16_t u16At(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t u32At(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

int32_t s32At(std::span<const uint8_t> bytes, size_t at) { return static_cast<int32_t>(u32At(bytes, at)); }

// ---- Geometry ------------------------------------------------------------

Geometry settleGeometry(int32_t headerW, int32_t headerH) {
  Geometry g{kFallbackDispW, kFallbackDispH, 0, 0};
  if (headerW >= 1 && headerW <= kMaxDisplaySide && headerH >= 1 && headerH <= kMaxDisplaySide) {
    g.dispW = headerW;
    g.dispH = headerH;
  }
  g.sensW = g.dispW >> 1;
  g.sensH = g.dispH >> 1;
  return g;
}

namespace {
uint64_t side(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
}  // namespace

uint64_t displayPixels(const Geometry& g) { return side(g.dispW) * side(g.dispH); }
uint64_t sensorPixels(const Geometry& g) { return side(g.sensW) * side(g.sensH); }
uint64_t rawFrameBytes(const Geometry& g) { return sensorPixels(g) * 2; }
uint64_t sensorMapBytes(const Geometry& g) { return sensorPixels(g) * 4; }

// ---- nsegs ---------------------------------------------------------------

uint32_t thrBytes(uint32_t nsegs) {
  const uint32_t twice = nsegs * 2u;  // wraps for nsegs >= 2^31
  return twice < kThrCap ? twice : kThrCap;
}

uint32_t tableBytes(uint32_t nsegs) { return nsegs * kSegmentBytes; }

bool gainFileWritten(uint32_t nsegs) { return tableBytes(nsegs) <= kGainMaxBytes && nsegs <= kGainMaxSegs; }

// ---- Records -------------------------------------------------------------

namespace {

constexpr Field kWinFields[] = {{"hi", 0, Elem::U32, 1},       {"lo", 4, Elem::U32, 1},
                                {"pixels", 8, Elem::U32, 1},   {"comp_off", 12, Elem::U32, 1},
                                {"shift", 16, Elem::U32, 1},   {"gain", 20, Elem::U32, 1},
                                {"sm", 24, Elem::U32, 1},      {"ref", 28, Elem::U32, 1}};
constexpr Field kWin2Fields[] = {
    {"p47944", 0, Elem::U32, 1},  {"p47950", 4, Elem::U32, 1},    {"p47954", 8, Elem::U32, 1},
    {"t_base", 12, Elem::U32, 1}, {"t_now", 16, Elem::U32, 1},    {"41848", 20, Elem::U32, 1},
    {"41858", 24, Elem::U32, 1},  {"41340", 28, Elem::U32, 1},    {"41348", 32, Elem::U32, 1},
    {"41fe0", 36, Elem::U32, 1},  {"comp_off", 40, Elem::U32, 1}, {"shift", 44, Elem::U32, 1},
    {"gain", 48, Elem::U32, 1},   {"sm", 52, Elem::U32, 1}};
constexpr Field kNuctabFields[] = {{"th", 0, Elem::U16, 16}, {"g0", 32, Elem::U16, 16}, {"g1", 64, Elem::U16, 16}};
constexpr Field kCntFields[] = {{"e0", 0, Elem::U32, 1},
                                {"f10", 4, Elem::U32, 1},
                                {"globframe", 8, Elem::U32, 1},
                                {"ffcstate", 12, Elem::U32, 1}};
// The sixth word repeats device 0x41fdc: the record keeps the layout the
// modes file has always had.
constexpr Field kModesFields[] = {{"fd8", 0, Elem::U32, 1},  {"fdc", 4, Elem::U32, 1},   {"fe0", 8, Elem::U32, 1},
                                  {"fe4", 12, Elem::U32, 1}, {"fdc2", 16, Elem::U32, 1}, {"11c", 20, Elem::U32, 1}};
constexpr Field kStreamFields[] = {{"2d78", 0, Elem::U32, 1},  {"2d88", 4, Elem::U32, 1},  {"2d8c", 8, Elem::U32, 1},
                                   {"2d90", 12, Elem::U32, 1}, {"2d94", 16, Elem::U32, 1}, {"2d98", 20, Elem::U32, 1}};
// The frame header: a 40-byte bitmap information header, then colour entries.
constexpr Field kHdrFields[] = {
    {"size", 0, Elem::U32, 1},        {"width", 4, Elem::S32, 1},     {"height", 8, Elem::S32, 1},
    {"planes", 12, Elem::U16, 1},     {"bit_count", 14, Elem::U16, 1}, {"compression", 16, Elem::U32, 1},
    {"size_image", 20, Elem::U32, 1}, {"x_ppm", 24, Elem::S32, 1},    {"y_ppm", 28, Elem::S32, 1},
    {"clr_used", 32, Elem::U32, 1},   {"clr_important", 36, Elem::U32, 1}, {"colours", 40, Elem::U32, 14}};
constexpr Field kBarinfoFields[] = {{"words", 0, Elem::U32, 16}};

#define IRP_FIELDS(a) a, sizeof(a) / sizeof((a)[0])

}  // namespace

const FileKind kFileKinds[kFileKindCount] = {
    {"win", Size::Fixed, 32, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kWinFields),
     "window record from the pair's state snapshot"},
    {"win2", Size::Fixed, 56, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kWin2Fields),
     "second window record from the pair's state snapshot"},
    {"nuctab", Size::Fixed, 96, Elem::U16, Shape::Record, When::Always, false, IRP_FIELDS(kNuctabFields),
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
    {"cnt", Size::Fixed, 16, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kCntFields),
     "counters: device 0x41f00, 0x41f30, globals 0x73bec, 0x73bf4"},
    {"smo1", Size::Fixed, 64, Elem::U32, Shape::Flat, When::Always, true, nullptr, 0, "device bytes 0x41ee0..0x41f1f"},
    {"smo2", Size::Fixed, 64, Elem::U32, Shape::Flat, When::Always, true, nullptr, 0, "device bytes 0x41f10..0x41f4f"},
    {"modes", Size::Fixed, 24, Elem::U32, Shape::Record, When::Always, false, IRP_FIELDS(kModesFields),
     "device words 0x41fd8, 0x41fdc, 0x41fe0, 0x41fe4, 0x41fdc again, 0x11c"},
    {"stream", Size::Fixed, 24, Elem::U32, Shape::Record, When::StreamRecord, false, IRP_FIELDS(kStreamFields),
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
    {"hdr", Size::Fixed, 96, Elem::U32, Shape::Record, When::Always, true, IRP_FIELDS(kHdrFields),
     "frame header bytes 0..95"},
    {"bar", Size::Fixed, 4096, Elem::U8, Shape::Flat, When::ColourBar, true, nullptr, 0, "colour bar data"},
    {"barinfo", Size::Fixed, 64, Elem::U32, Shape::Record, When::ColourBar, true, IRP_FIELDS(kBarinfoFields),
     "colour bar information (the data's first 64 bytes when the info pointer is null)"},
};

#undef IRP_FIELDS

const FileKind* findFileKind(const char* ext) {
  for (const FileKind& k : kFileKinds)
    if (std::strcmp(k.ext, ext) == 0) return &k;
  return nullptr;
}

const char* sizeName(Size s) {
  static const char* const kNames[] = {"fixed",    "display",  "display3", "sensor16",
                                       "sensor32", "thr",      "gain",     "callback3"};
  return kNames[static_cast<size_t>(s)];
}

const char* shapeName(Shape s) {
  static const char* const kNames[] = {"flat", "record", "display", "display3", "sensor", "callback3"};
  return kNames[static_cast<size_t>(s)];
}

const char* whenName(When w) {
  static const char* const kNames[] = {"always",        "gain_written",  "refp_set",  "slot_set",  "smo_set",
                                       "pointer_set",   "stream_record", "temp_data", "colour_bar"};
  return kNames[static_cast<size_t>(w)];
}

uint64_t fileBytes(const FileKind& kind, const SizeInputs& in) {
  switch (kind.size) {
    case Size::Fixed: return kind.bytes;
    case Size::Display: return displayPixels(in.geo);
    case Size::Display3: return displayPixels(in.geo) * 3;
    case Size::Sensor16: return rawFrameBytes(in.geo);
    case Size::Sensor32: return sensorMapBytes(in.geo);
    case Size::Thr: return thrBytes(in.nsegs);
    case Size::Gain: return tableBytes(in.nsegs);
    case Size::Callback3: {
      // Only a size the delegate can have kept counts; anything else is 0.
      if (in.cbW <= 0 || in.cbH <= 0) return 0;
      const uint64_t bytes = uint64_t(uint32_t(in.cbW)) * uint64_t(uint32_t(in.cbH)) * 3;
      return bytes <= kCallbackImageBytes ? bytes : 0;
    }
  }
  return 0;
}

uint64_t maxFileBytes(const FileKind& kind) {
  const Geometry largest = settleGeometry(kMaxDisplaySide, kMaxDisplaySide);
  switch (kind.size) {
    case Size::Fixed: return kind.bytes;
    case Size::Display: return displayPixels(largest);
    case Size::Display3: return displayPixels(largest) * 3;
    case Size::Sensor16: return rawFrameBytes(largest);
    case Size::Sensor32: return sensorMapBytes(largest);
    case Size::Thr: return kThrCap;
    case Size::Gain: return uint64_t{kGainMaxBytes / kSegmentBytes} * kSegmentBytes;
    case Size::Callback3: return kCallbackImageBytes;
  }
  return 0;
}

// ---- Pair names ----------------------------------------------------------

char* pairName(char* buf, size_t cap, int32_t index) {
  std::snprintf(buf, cap, kPairNameFormat, index);
  return buf;
}

bool pairFileName(char* buf, size_t cap, int32_t index, const char* ext) {
  const int n = std::snprintf(buf, cap, "pair_%03d.%s", index, ext);
  return n > 0 && static_cast<size_t>(n) < cap;
}

bool parsePairFileName(const char* name, int32_t& index, const FileKind*& kind) {
  if (std::strncmp(name, "pair_", 5) != 0) return false;
  const char* digits = name + 5;
  size_t n = 0;
  while (digits[n] >= '0' && digits[n] <= '9') ++n;
  if (n < 3 || n > 9 || digits[n] != '.') return false;
  // "%03d" pads to three digits and never writes a leading zero beyond that.
  if (n > 3 && digits[0] == '0') return false;
  int32_t value = 0;
  for (size_t i = 0; i < n; ++i) value = value * 10 + (digits[i] - '0');
  const FileKind* k = findFileKind(digits + n + 1);
  if (!k) return false;
  index = value;
  kind = k;
  return true;
}

// ---- Sample points -------------------------------------------------------

const SamplePoint kSamplePoints[kSamplePointCount] = {{80, 60}, {40, 40},   {120, 80}, {80, 30},
                                                      {30, 90}, {130, 100}, {10, 10},  {150, 110},
                                                      {80, 10}, {5, 115},   {155, 5},  {20, 60}};

// ---- Line matching -------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int matchLine(const char* format, const char* text, size_t textLen, LineValue* values, size_t cap) {
  const char* f = format;
  size_t t = 0;
  int matched = 0;
  while (*f && !(f[0] == '\n' && f[1] == '\0')) {
    if (*f != '%') {
      if (t >= textLen || text[t] != *f) return -1;
      ++t;
      ++f;
      continue;
    }
    ++f;
    if (*f == '%') {
      if (t >= textLen || text[t] != '%') return -1;
      ++t;
      ++f;
      continue;
    }
    int width = 0;
    while (isDigit(*f)) width = width * 10 + (*f++ - '0');
    if (*f == '.') {
      ++f;
      while (isDigit(*f)) ++f;
    }
    const char conv = *f++;
    if (width > 0)
      while (t < textLen && text[t] == ' ') ++t;
    LineValue v{conv, 0, 0, 0.0};
    if (conv == 'd' || conv == 'u') {
      bool negative = false;
      if (conv == 'd' && t < textLen && text[t] == '-') {
        negative = true;
        ++t;
      }
      size_t digits = 0;
      uint64_t magnitude = 0;
      while (t < textLen && isDigit(text[t])) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[t] - '0');
        if (magnitude > 0xffffffffull) return -1;  // no 32-bit field holds it
        ++t;
        ++digits;
      }
      if (digits == 0) return -1;
      if (conv == 'u') {
        v.i = static_cast<int64_t>(magnitude);
      } else {
        const int64_t s = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (s < INT32_MIN || s > INT32_MAX) return -1;
        v.i = s;
      }
    } else if (conv == 'p') {
      if (textLen - t < 16) return -1;
      uint64_t p = 0;
      for (int i = 0; i < 16; ++i) {
        const char c = text[t + static_cast<size_t>(i)];
        const int d = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) return -1;
        p = p << 4 | static_cast<uint64_t>(d);
      }
      t += 16;
      v.p = p;
    } else if (conv == 'f') {
      // [-]digits[.digits], or nan / inf / -inf as the console prints them.
      char buf[400];
      size_t n = 0;
      if (t < textLen && text[t] == '-') buf[n++] = text[t++];
      if (textLen - t >= 3 && (std::strncmp(text + t, "nan", 3) == 0 || std::strncmp(text + t, "inf", 3) == 0)) {
        std::memcpy(buf + n, text + t, 3);
        n += 3;
        t += 3;
      } else {
        size_t digits = 0;
        while (t < textLen && n + 1 < sizeof buf && (isDigit(text[t]) || text[t] == '.')) {
          digits += isDigit(text[t]) ? 1 : 0;
          buf[n++] = text[t++];
        }
        if (digits == 0) return -1;
      }
      buf[n] = '\0';
      v.f = std::strtod(buf, nullptr);
    } else {
      return -1;  // the formats above use no other conversion
    }
    if (static_cast<size_t>(matched) < cap) values[matched] = v;
    ++matched;
  }
  return t == textLen ? matched : -1;
}

// ---- JSON ----------------------------------------------------------------

namespace {

struct Json {
  WriteFn out;
  void* ctx;
  void raw(const char* s) { out(s, std::strlen(s), ctx); }
  void str(const char* s) {
    raw("\"");
    for (const char* p = s; *p; ++p) {
      char esc[8];
      if (*p == '"' || *p == '\\') {
        esc[0] = '\\';
        esc[1] = *p;
        out(esc, 2, ctx);
      } else if (*p == '\n') {
        raw("\\n");
      } else if (static_cast<unsigned char>(*p) < 0x20) {
        std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(*p));
        raw(esc);
      } else {
        out(p, 1, ctx);
      }
    }
    raw("\"");
  }
  void num(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    raw(buf);
  }
  void key(const char* k) {
    str(k);
    raw(": ");
  }
};

}  // namespace

void describeFormatsJson(WriteFn out, void* ctx) {
  Json j{out, ctx};
  j.raw("{\n  ");
  j.key("pair_name");
  j.str(kPairNameFormat);
  j.raw(",\n  ");
  j.key("geometry");
  j.raw("{");
  j.key("header_width_offset");
  j.num(kHeaderWidthOffset);
  j.raw(", ");
  j.key("header_height_offset");
  j.num(kHeaderHeightOffset);
  j.raw(", ");
  j.key("max_side");
  j.num(kMaxDisplaySide);
  j.raw(", ");
  j.key("fallback_display");
  j.raw("[");
  j.num(kFallbackDispW);
  j.raw(", ");
  j.num(kFallbackDispH);
  j.raw("], ");
  j.key("sensor");
  j.str("display halved, remainder dropped");
  j.raw("},\n  ");
  j.key("sizes");
  j.raw("{");
  j.key("segment_bytes");
  j.num(kSegmentBytes);
  j.raw(", ");
  j.key("thr_cap");
  j.num(kThrCap);
  j.raw(", ");
  j.key("gain_max_bytes");
  j.num(kGainMaxBytes);
  j.raw(", ");
  j.key("gain_max_segments");
  j.num(kGainMaxSegs);
  j.raw(", ");
  j.key("callback_image_bytes");
  j.num(kCallbackImageBytes);
  j.raw("},\n  ");
  j.key("sample_points");
  j.raw("[");
  for (size_t i = 0; i < kSamplePointCount; ++i) {
    j.raw(i ? ", [" : "[");
    j.num(static_cast<uint64_t>(kSamplePoints[i].x));
    j.raw(", ");
    j.num(static_cast<uint64_t>(kSamplePoints[i].y));
    j.raw("]");
  }
  j.raw("],\n  ");
  j.key("files");
  j.raw("[");
  for (size_t i = 0; i < kFileKindCount; ++i) {
    const FileKind& k = kFileKinds[i];
    j.raw(i ? ",\n    {" : "\n    {");
    j.key("ext");
    j.str(k.ext);
    j.raw(", ");
    j.key("size");
    j.str(sizeName(k.size));
    j.raw(", ");
    j.key("bytes");
    if (k.size == Size::Fixed)
      j.num(k.bytes);
    else
      j.raw("null");
    j.raw(", ");
    j.key("max_bytes");
    j.num(maxFileBytes(k));
    j.raw(", ");
    j.key("type");
    j.str(elemName(k.elem));
    j.raw(", ");
    j.key("shape");
    j.str(shapeName(k.shape));
    j.raw(", ");
    j.key("when");
    j.str(whenName(k.when));
    j.raw(", ");
    j.key("prefix_allowed");
    j.raw(k.prefixAllowed ? "true" : "false");
    j.raw(", ");
    j.key("fields");
    if (!k.fields) {
      j.raw("null");
    } else {
      j.raw("[");
      for (size_t f = 0; f < k.fieldCount; ++f) {
        const Field& fd = k.fields[f];
        j.raw(f ? ", {" : "{");
        j.key("name");
        j.str(fd.name);
        j.raw(", ");
        j.key("offset");
        j.num(fd.offset);
        j.raw(", ");
        j.key("type");
        j.str(elemName(fd.type));
        j.raw(", ");
        j.key("count");
        j.num(fd.count);
        j.raw("}");
      }
      j.raw("]");
    }
    j.raw(", ");
    j.key("content");
    j.str(k.content);
    j.raw("}");
  }
  j.raw("\n  ],\n  ");
  j.key("lines");
  j.raw("{");
  struct NamedLine {
    const char* name;
    const char* format;
  };
  const NamedLine lines[] = {{"capturing", line::kCapturing},   {"trigger_ffc_address", line::kTriggerFFCAddress},
                             {"ffc_on", line::kFfcOn},          {"ffc_off", line::kFfcOff},
                             {"nuctab", line::kNuctab},         {"nsegs_pointers", line::kNsegsPointers},
                             {"nsegs_table", line::kNsegsTable}, {"ptrs_head", line::kPtrsHead},
                             {"ptrs_slot", line::kPtrsSlot},    {"cnt", line::kCnt},
                             {"modes", line::kModes},           {"stream", line::kStream},
                             {"window", line::kWindow},         {"win2", line::kWin2},
                             {"f3c", line::kF3c},               {"bar", line::kBar},
                             {"pair", line::kPair},             {"point", line::kPoint},
                             {"frame_stats", line::kFrameStats}, {"histogram_head", line::kHistogramHead},
                             {"histogram_bin", line::kHistogramBin}, {"scan_head", line::kScanHead},
                             {"done", line::kDone}};
  bool first = true;
  for (const NamedLine& l : lines) {
    j.raw(first ? "\n    " : ",\n    ");
    first = false;
    j.key(l.name);
    j.str(l.format);
  }
  j.raw("\n  }\n}\n");
}

}  // namespace capfmt
