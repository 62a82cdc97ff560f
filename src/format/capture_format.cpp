// The capture format's tables and the few rules that go with them.
#include "format/capture_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace capfmt {

// ---- Element types -------------------------------------------------------

namespace {

// One row per element type: the name the format description and elemFromName use, and its size in
// bytes.
struct ElemInfo {
  Elem elem;
  const char* name;
  size_t bytes;
};
// elemName and elemBytes index this table by the Elem value, so row i must hold the Elem whose
// value is i.
constexpr ElemInfo kElems[] = {{Elem::U8, "u8", 1},   {Elem::U16, "u16", 2}, {Elem::S16, "s16", 2},
                               {Elem::U32, "u32", 4}, {Elem::S32, "s32", 4}, {Elem::F32, "f32", 4},
                               {Elem::F64, "f64", 8}};

}  // namespace

const char* elemName(Elem e) { return kElems[static_cast<size_t>(e)].name; }
size_t elemBytes(Elem e) { return kElems[static_cast<size_t>(e)].bytes; }

// Exact, case-sensitive match against the table names; out is left untouched when nothing matches.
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
  // Little-endian: bytes 0x34 then 0x12 give 0x1234. The caller must keep at + 1 inside the span.
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Each byte is widened to uint32_t before shifting, so the top byte shifted by 24 stays unsigned:
// 01 00 00 80 gives 0x80000001.
uint32_t u32At(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Reinterprets the same four bytes as signed: ff ff ff ff gives -1.
int32_t s32At(std::span<const uint8_t> bytes, size_t at) { return static_cast<int32_t>(u32At(bytes, at)); }

// ---- Geometry ------------------------------------------------------------

Geometry settleGeometry(int32_t headerW, int32_t headerH) {
  // The header size is used only when both sides lie in 1..kMaxDisplaySide; one bad side makes
  // both fall back. The sensor is half the display with the remainder dropped: 161 by 121 gives 80
  // by 60.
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
// A zero or negative side counts as 0, so no negative value is converted into a huge unsigned
// factor.
uint64_t side(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }
}  // namespace

uint64_t displayPixels(const Geometry& g) { return side(g.dispW) * side(g.dispH); }
uint64_t sensorPixels(const Geometry& g) { return side(g.sensW) * side(g.sensH); }
// Two bytes per sensor pixel for the raw frame and four for the sensor map, both on top of the
// 64-bit pixel count.
uint64_t rawFrameBytes(const Geometry& g) { return sensorPixels(g) * 2; }
uint64_t sensorMapBytes(const Geometry& g) { return sensorPixels(g) * 4; }

// ---- nsegs ---------------------------------------------------------------

uint32_t thrBytes(uint32_t nsegs) {
  // Two bytes per segment, capped at kThrCap.
  const uint32_t twice = nsegs * 2u;  // wraps for nsegs >= 2^31
  return twice < kThrCap ? twice : kThrCap;
}

// Plain 32-bit product of the segment count and kSegmentBytes.
uint32_t tableBytes(uint32_t nsegs) { return nsegs * kSegmentBytes; }

// Both limits must hold for the gain file to be written.
bool gainFileWritten(uint32_t nsegs) { return tableBytes(nsegs) <= kGainMaxBytes && nsegs <= kGainMaxSegs; }

// Returns a pointer into the static kFileKinds table, for the first kind whose extension matches
// exactly; null otherwise.
const FileKind* findFileKind(const char* ext) {
  for (const FileKind& k : kFileKinds)
    if (std::strcmp(k.ext, ext) == 0) return &k;
  return nullptr;
}

// Indexed by the Size value, so the order of these names follows the enum.
const char* sizeName(Size s) {
  static const char* const kNames[] = {"fixed",    "display",  "display3", "sensor16",
                                       "sensor32", "thr",      "gain",     "callback3"};
  return kNames[static_cast<size_t>(s)];
}

const char* shapeName(Shape s) {
  static const char* const kNames[] = {"flat", "record", "display", "display3", "sensor", "callback3"};
  return kNames[static_cast<size_t>(s)];
}

namespace {
// One row per When value: the name used in the files list, a sentence for readers, and the console
// line that shows whether the condition held.
struct WhenInfo {
  const char* name;
  const char* text;  // the condition, for people
  const char* line;  // the console line of the pair that tells it, or null
};
// whenName indexes this table by the When value. describeWhens writes every row into the JSON.
constexpr WhenInfo kWhens[] = {
    {"always", "every pair writes it", nullptr},
    {"gain_written", "table_bytes <= gain_max_bytes and nsegs <= gain_max_segments (the nsegs_table line's values)",
     "nsegs_table"},
    {"refp_set", "refp (device 0x41ef0, from the pair's snapshot) is not null (the modes line's refp)", "modes"},
    {"slot_set", "the file's ptrs418x slot is not null (the ptrs line's pointer of that slot)", "ptrs_head"},
    {"smo_set", "the smo record pointer and its +0x10 (smo) or +0x18 (smoacc) pointer are not null", nullptr},
    {"pointer_set", "the device pointer named in the file's content is not null", nullptr},
    {"stream_record", "the channel-table entry is readable and not null (the pair has a stream line)", "stream"},
    {"temp_data", "MAG_GetTemperatureData_Raw is bound and returned non-zero (the pair line's rc_temp)", "pair"},
    {"colour_bar", "MAG_GetOutputColorBardata is bound, returned non-zero and its data pointer is set (the bar "
     "line's rc and data)", "bar"},
};
}  // namespace

const char* whenName(When w) { return kWhens[static_cast<size_t>(w)].name; }

// The size a file of this kind has for one pair, computed from that pair's geometry, nsegs and
// delegate image size.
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
      // Widened before multiplying, so no product overflows. For example, 160 by 120 gives 57600
      // bytes. A size above kCallbackImageBytes cannot have been kept, so it yields 0.
      const uint64_t bytes = uint64_t(uint32_t(in.cbW)) * uint64_t(uint32_t(in.cbH)) * 3;
      return bytes <= kCallbackImageBytes ? bytes : 0;
    }
  }
  // Reached only for a Size value outside the enumerators.
  return 0;
}

uint64_t maxFileBytes(const FileKind& kind) {
  // The bound uses the geometry settled from the largest accepted header size, with the same
  // per-kind rules as fileBytes.
  const Geometry largest = settleGeometry(kMaxDisplaySide, kMaxDisplaySide);
  switch (kind.size) {
    case Size::Fixed: return kind.bytes;
    case Size::Display: return displayPixels(largest);
    case Size::Display3: return displayPixels(largest) * 3;
    case Size::Sensor16: return rawFrameBytes(largest);
    case Size::Sensor32: return sensorMapBytes(largest);
    case Size::Thr: return kThrCap;
    // Rounded down to whole segments. With a 1000-byte limit and 32-byte segments, for example,
    // this gives 31 * 32 = 992.
    case Size::Gain: return uint64_t{kGainMaxBytes / kSegmentBytes} * kSegmentBytes;
    case Size::Callback3: return kCallbackImageBytes;
  }
  return 0;
}

// ---- Pair names ----------------------------------------------------------

char* pairName(char* buf, size_t cap, int32_t index) {
  // snprintf truncates to cap; buf is returned so the call can be used inline.
  std::snprintf(buf, cap, kPairNameFormat, index);
  return buf;
}

bool pairFileName(char* buf, size_t cap, int32_t index, const char* ext) {
  // True only when the whole name fit. snprintf returns the length it needed, so n >= cap means it
  // was cut. Index 7 with "win" gives "pair_007.win", which needs cap >= 13.
  const int n = std::snprintf(buf, cap, "pair_%03d.%s", index, ext);
  return n > 0 && static_cast<size_t>(n) < cap;
}

// Accepts exactly the names pairFileName produces for non-negative indices: "pair_", 3 to 9
// digits, a dot, and a known extension. index and kind are set only on success. The nine-digit
// limit keeps the value below 2^31.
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

// ---- The FFC schedule -----------------------------------------------------

namespace {
// Integer division of pairs * numerator by the denominator, in 64 bits. For example, 10 pairs with
// 1/3 gives pair 3. A run without pairs gets -1, meaning no switch.
int32_t switchPair(int32_t pairs, int32_t numerator) {
  return pairs >= 1 ? static_cast<int32_t>(int64_t{pairs} * numerator / kFfcDenominator) : -1;
}
}  // namespace

int32_t ffcOnPair(int32_t pairs) { return switchPair(pairs, kFfcOnNumerator); }

int32_t ffcOffPair(int32_t pairs) { return switchPair(pairs, kFfcOffNumerator); }

// Off is tested first, so it wins when both switches fall on the same pair, and a negative switch
// never starts a phase. With on = 3 and off = 6, pairs 2, 4 and 6 give 0, 1 and 2. With on = -1,
// pair 6 still gives 2.
int pairPhase(int64_t pair, int64_t ffcOn, int64_t ffcOff) {
  if (ffcOff >= 0 && pair >= ffcOff) return 2;
  if (ffcOn >= 0 && pair >= ffcOn) return 1;
  return 0;
}

// ---- Sample points -------------------------------------------------------

const SamplePoint kSamplePoints[kSamplePointCount] = {{80, 60}, {40, 40},   {120, 80}, {80, 30},
                                                      {30, 90}, {130, 100}, {10, 10},  {150, 110},
                                                      {80, 10}, {5, 115},   {155, 5},  {20, 60}};

// ---- Line matching -------------------------------------------------------

const char* line::byName(const char* name) {
  // Returns the format of the first line whose name matches exactly, or null.
  for (const Named& l : kAll)
    if (std::strcmp(l.name, name) == 0) return l.format;
  return nullptr;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a lower-case hex digit (as %x and %p print them), else -1.
int hexDigit(char c) { return isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1; }

// Counts the leading decimal digits, looking at no more than n characters.
size_t digitsAt(const char* s, size_t n) {
  size_t k = 0;
  while (k < n && isDigit(s[k])) ++k;
  return k;
}

// The length of the number a %f conversion prints at the start of s:
// [-] then nan, inf, digits, or [digits] '.' digits; 0 when there is none.
// A '.' not followed by a digit is not part of the number.
size_t floatLength(const char* s, size_t n) {
  size_t k = (n > 0 && s[0] == '-') ? 1 : 0;
  // nan and inf take precedence over digits, with an optional leading minus.
  if (n - k >= 3 && (std::strncmp(s + k, "nan", 3) == 0 || std::strncmp(s + k, "inf", 3) == 0)) return k + 3;
  const size_t whole = digitsAt(s + k, n - k);
  k += whole;
  if (k < n && s[k] == '.') {
    const size_t frac = digitsAt(s + k + 1, n - k - 1);
    if (frac > 0) return k + 1 + frac;
  }
  // "12." gives 2 because the dot needs a digit after it, ".5" gives 2, and "." or "-" gives 0.
  return whole > 0 ? k : 0;
}

// The value of a number floatLength accepted.
double floatValue(const char* s, size_t len) {
  // Relies on len coming from floatLength, so nan and inf appear only as exactly three characters
  // after the sign. Any other text goes to from_chars, which sees the unsigned part only; the sign
  // is applied at the end.
  const bool negative = s[0] == '-';
  const char* body = s + (negative ? 1 : 0);
  double v = 0;
  if (std::strncmp(body, "nan", 3) == 0 && len - (negative ? 1 : 0) == 3)
    v = std::numeric_limits<double>::quiet_NaN();
  else if (std::strncmp(body, "inf", 3) == 0 && len - (negative ? 1 : 0) == 3)
    v = std::numeric_limits<double>::infinity();
  else if (std::from_chars(body, s + len, v).ec == std::errc::result_out_of_range) {
    // More digits than a double holds: beyond its range when a whole digit
    // is not zero, else below it.
    const char* dot = std::find(body, s + len, '.');
    // For example, 400 nonzero integer digits give infinity, while "0." followed by 400 zeros and
    // a 1 gives 0.
    v = std::any_of(body, dot, [](char c) { return c != '0'; }) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

}  // namespace

// Walks a printf-style format and the text together. Literals must match byte for byte, and each
// %d, %u, %x, %p or %f must parse in full. Returns the number of conversions, or -1 on any
// mismatch or leftover text. Values past cap are counted but not stored, so a result above cap
// means some values were dropped.
int matchLine(const char* format, const char* text, size_t textLen, LineValue* values, size_t cap) {
  const char* f = format;
  size_t t = 0;
  int matched = 0;
  // A newline that ends the format is not matched, so a format ending in "\n" matches text without
  // it.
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
    // Width and precision are parsed but only a nonzero width is used, to skip the padding spaces:
    // "%5d" against "   42" gives 42. Precision digits are skipped.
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
      // A minus sign is accepted only for %d.
      if (conv == 'd' && t < textLen && text[t] == '-') {
        negative = true;
        ++t;
      }
      size_t digits = 0;
      uint64_t magnitude = 0;
      while (t < textLen && isDigit(text[t])) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[t] - '0');
        // Fails as soon as the value passes 32 bits: "4294967296" gives -1 for %u.
        if (magnitude > 0xffffffffull) return -1;  // no 32-bit field holds it
        ++t;
        ++digits;
      }
      if (digits == 0) return -1;
      if (conv == 'u') {
        v.i = static_cast<int64_t>(magnitude);
      } else {
        const int64_t s = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        // For %d, "-2147483648" is accepted and "2147483648" is rejected.
        if (s < INT32_MIN || s > INT32_MAX) return -1;
        v.i = s;
      }
    } else if (conv == 'x') {
      size_t digits = 0;
      uint64_t value = 0;
      for (int d; t < textLen && (d = hexDigit(text[t])) >= 0; ++t, ++digits) {
        value = value << 4 | static_cast<uint64_t>(d);
        if (value > 0xffffffffull) return -1;  // no 32-bit field holds it
      }
      if (digits == 0) return -1;
      v.i = static_cast<int64_t>(value);
    } else if (conv == 'p') {
      // Exactly 16 lower-case hex digits with no prefix; fewer characters left, or any other
      // character, gives -1.
      if (textLen - t < 16) return -1;
      uint64_t p = 0;
      for (int i = 0; i < 16; ++i) {
        const char c = text[t + static_cast<size_t>(i)];
        const int d = hexDigit(c);
        if (d < 0) return -1;
        p = p << 4 | static_cast<uint64_t>(d);
      }
      t += 16;
      v.p = p;
    } else if (conv == 'f') {
      const size_t len = floatLength(text + t, textLen - t);
      if (len == 0) return -1;
      v.f = floatValue(text + t, len);
      t += len;
    } else {
      return -1;  // the formats above use no other conversion
    }
    if (static_cast<size_t>(matched) < cap) values[matched] = v;
    ++matched;
  }
  // The text must be consumed exactly; trailing characters make the whole line a mismatch.
  return t == textLen ? matched : -1;
}

// ---- JSON ----------------------------------------------------------------

namespace {

// A minimal writer that sends every piece straight to out with ctx. It checks no structure, so
// callers place every comma, brace and newline themselves.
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
    // 32 bytes hold the 20 digits of the largest uint64_t.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
    raw(buf);
  }
  void key(const char* k) {
    str(k);
    raw(": ");
  }
};

// One object per kWhens row, in table order, holding its text and its line, or null when no line
// tells it.
void describeWhens(Json& j) {
  j.key("when");
  j.raw("{");
  for (size_t i = 0; i < std::size(kWhens); ++i) {
    j.raw(i ? ",\n    " : "\n    ");
    j.key(kWhens[i].name);
    j.raw("{");
    j.key("text");
    j.str(kWhens[i].text);
    j.raw(", ");
    j.key("line");
    if (kWhens[i].line)
      j.str(kWhens[i].line);
    else
      j.raw("null");
    j.raw("}");
  }
  j.raw("\n  }");
}

// Writes each switch as its [numerator, denominator] pair, the same values switchPair uses, along
// with the rule in words.
void describeFfc(Json& j) {
  j.key("ffc");
  j.raw("{");
  j.key("on_pair");
  j.raw("[");
  j.num(kFfcOnNumerator);
  j.raw(", ");
  j.num(kFfcDenominator);
  j.raw("], ");
  j.key("off_pair");
  j.raw("[");
  j.num(kFfcOffNumerator);
  j.raw(", ");
  j.num(kFfcDenominator);
  j.raw("],\n    ");
  j.key("rule");
  j.str("for [a, b] the switch comes before pair pairs * a / b (integer division); a run without pairs has "
        "none; both switches may come before the same pair, on first");
  j.raw(",\n    ");
  j.key("switch_lines");
  j.raw("{");
  j.key("on");
  j.str("ffc_on");
  j.raw(", ");
  j.key("off");
  j.str("ffc_off");
  j.raw("}, ");
  j.key("switch_pair");
  j.str("the index of the first pair line after the switch line");
  j.raw("}");
}

// The names are listed in the order of pairPhase's return values 0, 1 and 2.
void describePhase(Json& j) {
  j.key("phase");
  j.raw("{");
  j.key("count");
  j.num(kPhaseCount);
  j.raw(", ");
  j.key("names");
  j.raw("[\"before FFC on\", \"from FFC on\", \"from FFC off\"],\n    ");
  j.key("rule");
  j.str("2 from the FFC-off pair on, else 1 from the FFC-on pair on, else 0; a switch that was not seen starts "
        "no phase (an off without an on still starts phase 2)");
  j.raw("}");
}

}  // namespace

// Builds the whole format description from constant tables only, so every call writes the same
// text. The keys come in a fixed order: pair_name, geometry, sizes, sample_points, files, lines,
// when, ffc, phase.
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
    // Only fixed sizes have a byte count; every other size depends on the geometry, nsegs or the
    // delegate image, so it is written as null and max_bytes gives the bound.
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
    // Null for kinds without a field table; otherwise one object per field, with its offset, type
    // and count.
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
  for (size_t i = 0; i < std::size(line::kAll); ++i) {
    j.raw(i ? ",\n    " : "\n    ");
    j.key(line::kAll[i].name);
    j.str(line::kAll[i].format);
  }
  j.raw("\n  },\n  ");
  describeWhens(j);
  j.raw(",\n  ");
  describeFfc(j);
  j.raw(",\n  ");
  describePhase(j);
  j.raw("\n}\n");
}

}  // namespace capfmt
