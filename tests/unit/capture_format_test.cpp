// The capture format description: every file kind's size pinned against
// literal numbers (so a wrong constant fails here, not only in a reader),
// pair names both ways, record fields, the strict line matcher and the JSON.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/capture_format.h"

namespace {

using namespace capfmt;

// Each kind is checked five ways: its place in the table, its byte count for this run, its element
// type name, that findFileKind returns the address of the table entry itself rather than an equal
// copy, and that maxFileBytes bounds the run's size.
TEST(CaptureFormat, SizesOfEveryKindAt320x240) {
  // The sizes of a default run (320 x 240 display, nsegs 1, a full callback
  // image), in the order a pair writes the files.
  const struct {
    const char* ext;
    uint64_t bytes;
    const char* type;
  } expect[] = {
      {"win", 32, "u32"},       {"win2", 56, "u32"},      {"nuctab", 96, "u16"},   {"thr", 2, "u16"},
      {"gain", 76800, "u16"},   {"lut", 1024, "u8"},      {"hist", 1024, "u32"},   {"ref", 38400, "u16"},
      {"b00", 38400, "u16"},    {"b01", 38400, "u16"},    {"b02", 38400, "u16"},   {"b03", 38400, "u16"},
      {"b04", 38400, "u16"},    {"b05", 38400, "u16"},    {"b06", 38400, "u16"},   {"b07", 38400, "u16"},
      {"smo", 38400, "u16"},    {"smoacc", 76800, "u32"}, {"f20", 38400, "u16"},   {"e0acc", 76800, "u32"},
      {"e0buf", 38400, "u16"},  {"cnt", 16, "u32"},       {"smo1", 64, "u32"},     {"smo2", 64, "u32"},
      {"modes", 24, "u32"},     {"stream", 24, "u32"},    {"gray", 76800, "u8"},   {"rgb", 230400, "u8"},
      {"raw", 38400, "u16"},    {"pal", 1024, "u8"},      {"cbrgb", 230400, "u8"}, {"t32", 76800, "u32"},
      {"hdr", 96, "u32"},       {"bar", 4096, "u8"},      {"barinfo", 64, "u32"},
  };
  // Ties the row count to kFileKindCount, so adding or removing a kind without a matching row
  // fails to compile instead of silently skipping kinds.
  static_assert(std::size(expect) == kFileKindCount);
  SizeInputs in;
  // Sensor dimensions are the display's halved (160 x 120 here), so raw is 160 * 120 * 2 = 38400
  // and t32 is 160 * 120 * 4 = 76800, while gray is 320 * 240 = 76800 and rgb three times that.
  in.geo = settleGeometry(320, 240);
  in.nsegs = 1;
  // The callback image is the full 320 x 240 the delegate keeps, so cbrgb is 320 * 240 * 3 =
  // 230400.
  in.cbW = 320, in.cbH = 240;
  for (size_t i = 0; i < kFileKindCount; ++i) {
    const FileKind& k = kFileKinds[i];
    EXPECT_STREQ(k.ext, expect[i].ext) << i;
    EXPECT_EQ(fileBytes(k, in), expect[i].bytes) << k.ext;
    EXPECT_STREQ(elemName(k.elem), expect[i].type) << k.ext;
    EXPECT_EQ(findFileKind(k.ext), &k) << k.ext;
    EXPECT_GE(maxFileBytes(k), fileBytes(k, in)) << k.ext;
  }
  // Only b00 through b07 exist, and the empty extension matches no kind.
  EXPECT_EQ(findFileKind("b08"), nullptr);
  EXPECT_EQ(findFileKind(""), nullptr);
}

TEST(CaptureFormat, SizesThatFollowTheRun) {
  SizeInputs in;
  // Halving truncates: 161 / 2 = 80 and 121 / 2 = 60, so raw and t32 follow the sensor, not the
  // display.
  in.geo = settleGeometry(161, 121);  // sensor 80 x 60
  in.nsegs = 0x80000001u;             // 2 * nsegs wraps to 2
  in.cbW = 640, in.cbH = 480;         // larger than the delegate keeps: no image
  EXPECT_EQ(fileBytes(kFileKinds[kGray], in), 161u * 121u);
  EXPECT_EQ(fileBytes(kFileKinds[kRgb], in), 161u * 121u * 3u);
  EXPECT_EQ(fileBytes(kFileKinds[kRaw], in), 80u * 60u * 2u);
  EXPECT_EQ(fileBytes(kFileKinds[kT32], in), 80u * 60u * 4u);
  EXPECT_EQ(fileBytes(kFileKinds[kThr], in), 2u);
  // tableBytes multiplies in 32 bits: 0x80000001 * 76800 leaves 76800 after the wrap, the same
  // value the dump prints.
  EXPECT_EQ(fileBytes(kFileKinds[kGain], in), 76800u);  // 32-bit product, as table_bytes prints it
  EXPECT_EQ(fileBytes(kFileKinds[kCbrgb], in), 0u);
  // Each side fits in int32 but the byte count does not; the size must still come out 0, not
  // wrapped into a small positive number.
  in.cbW = 0x7fffffff, in.cbH = 0x7fffffff;
  EXPECT_EQ(fileBytes(kFileKinds[kCbrgb], in), 0u);
  // 327 segments is the largest count for which the gain file is written, so this is the gain
  // file's upper bound.
  EXPECT_EQ(maxFileBytes(kFileKinds[kGain]), 327u * 76800u);
  // Geometry accepts up to 1000 x 1000, so rgb can reach 1000 * 1000 * 3 bytes.
  EXPECT_EQ(maxFileBytes(kFileKinds[kRgb]), 3000000u);
  // The callback image can never exceed the delegate's buffer, whatever size the run reports.
  EXPECT_EQ(maxFileBytes(kFileKinds[kCbrgb]), 230400u);
}

// For each kind that has a field table, the fields must start at 0, follow one another with no gap
// or overlap, and end exactly at the kind's fixed byte count.
TEST(CaptureFormat, RecordFieldsCoverTheirFiles) {
  for (const FileKind& k : kFileKinds) {
    if (!k.fields) continue;
    uint32_t end = 0;
    for (size_t f = 0; f < k.fieldCount; ++f) {
      const Field& fd = k.fields[f];
      EXPECT_EQ(fd.offset, end) << k.ext << "." << fd.name << ": fields are back to back";
      // Next expected offset: this field's offset plus element size times count, e.g. a u32 field
      // with count 1 at 16 ends at 20.
      end = fd.offset + static_cast<uint32_t>(elemBytes(fd.type)) * fd.count;
    }
    EXPECT_EQ(end, k.bytes) << k.ext;
  }
  // A few offsets pinned as the README gives them.
  EXPECT_STREQ(kWinRecord[5].name, "gain");
  EXPECT_EQ(kWinRecord[5].offset, 20u);
  EXPECT_STREQ(kCntRecord[2].name, "globframe");
  EXPECT_EQ(kCntRecord[2].offset, 8u);
  EXPECT_STREQ(kModesRecord[5].name, "11c");
  EXPECT_EQ(kModesRecord[5].offset, 20u);
  // The header width and height constants used elsewhere must agree with fields 1 and 2 of the hdr
  // record.
  EXPECT_EQ(kHdrRecord[1].offset, kHeaderWidthOffset);
  EXPECT_EQ(kHdrRecord[2].offset, kHeaderHeightOffset);
}

TEST(CaptureFormat, PairNamesBothWays) {
  char buf[kPairNameCap];
  // Indexes are zero-padded to at least three digits; wider numbers such as 1234 print unpadded.
  EXPECT_STREQ(pairName(buf, sizeof buf, 0), "pair_000");
  EXPECT_STREQ(pairName(buf, sizeof buf, 1234), "pair_1234");
  // INT32_MIN prints in full with its sign, so the name buffer holds the widest index.
  EXPECT_STREQ(pairName(buf, sizeof buf, -2147483647 - 1), "pair_-2147483648");
  char file[64];
  ASSERT_TRUE(pairFileName(file, sizeof file, 7, "win2"));
  EXPECT_STREQ(file, "pair_007.win2");
  // A capacity of 8 cannot hold "pair_007.win2" and its terminator, so the call reports failure.
  EXPECT_FALSE(pairFileName(file, 8, 7, "win2"));

  // Only names of the form pairName writes parse back: a 0000 or 00 index, a sign, an unknown or
  // missing extension, a trailing suffix or a capitalised prefix all fail, and 999999999 is the
  // largest index accepted.
  const struct {
    const char* name;
    bool ok;
    int32_t index;
    const char* ext;
  } cases[] = {
      {"pair_000.win", true, 0, "win"},         {"pair_023.barinfo", true, 23, "barinfo"},
      {"pair_1000.raw", true, 1000, "raw"},     {"pair_999999999.gray", true, 999999999, "gray"},
      {"pair_1000000000.gray", false, 0, ""},   {"pair_0000.win", false, 0, ""},
      {"pair_00.win", false, 0, ""},            {"pair_-01.win", false, 0, ""},
      {"pair_000.", false, 0, ""},              {"pair_000.xyz", false, 0, ""},
      {"pair_000win", false, 0, ""},            {"pair_000.win.bak", false, 0, ""},
      {"Pair_000.win", false, 0, ""},           {"report.html", false, 0, ""},
  };
  for (const auto& c : cases) {
    // Seeded with values a successful parse must overwrite, so a stale result cannot pass.
    int32_t index = -1;
    const FileKind* kind = nullptr;
    EXPECT_EQ(parsePairFileName(c.name, index, kind), c.ok) << c.name;
    if (c.ok && kind) {
      EXPECT_EQ(index, c.index) << c.name;
      EXPECT_STREQ(kind->ext, c.ext) << c.name;
    }
  }
}

// Returns matchLine's result for the whole text: the number of values matched, or -1 on a
// mismatch; with no slots given, values are counted only.
int match(const char* format, const char* text, LineValue* v = nullptr, size_t cap = 0) {
  return matchLine(format, text, std::strlen(text), v, cap);
}

TEST(CaptureFormat, MatchLineTakesWhatThePrinterWrites) {
  LineValue v[16];
  // Five values: 24, then 320, 240, 160 and 120 in order, so slot 4 is the sensor height.
  ASSERT_EQ(match(line::kCapturing, "capturing 24 pairs (disp 320x240, sensor 160x120)...", v, 16), 5);
  EXPECT_EQ(v[0].i, 24);
  EXPECT_EQ(v[4].i, 120);
  // Nine values from padded fields: point x and y, raw x and y, raw, gray, temp32 (u32 maximum),
  // and two floats where the last accepts nan.
  ASSERT_EQ(match(line::kPoint,
                  "  pt(  5,115) raw@(  2, 57)=65535 gray=255 temp32=4294967295 tempRaw=-12.50 tempArm=nan", v, 16),
            9);
  EXPECT_EQ(v[0].i, 5);
  EXPECT_EQ(v[3].i, 57);
  EXPECT_EQ(v[6].i, 4294967295);
  EXPECT_DOUBLE_EQ(v[7].f, -12.5);
  // NaN is the only value that compares unequal to itself.
  EXPECT_TRUE(v[8].f != v[8].f);  // nan
  // %p here means sixteen lower-case hex digits; slot 5 is the first pointer after five integers.
  ASSERT_EQ(match(line::kModes,
                  "  modes: fd8=1 fdc=2 fe0=3 fe4=4 11c=5 refp=00007f9dcb62e000 f20p=0000000000000000", v, 16),
            7);
  EXPECT_EQ(v[5].p, 0x00007f9dcb62e000u);
  // Seven values, the last two from cb=0x0 read as two integers around a literal x; the first is
  // INT32_MIN, the lowest %d accepts.
  EXPECT_EQ(match(line::kPair, "[-3] frames=-2147483648 fcnt=0 rc_rgb=1 rc_temp=0 cb=0x0", v, 16), 7);
  EXPECT_EQ(v[1].i, -2147483647 - 1);
  // A format with no conversions returns 0 when the text matches exactly.
  EXPECT_EQ(match(line::kFfcOn, ">>> TriggerFFC(1)"), 0);
  // More values than the caller takes: counted, not written.
  EXPECT_EQ(match(line::kCnt, "  cnt: e0=1 f10=2 globframe=3 ffcstate=4", v, 2), 4);
}

TEST(CaptureFormat, MatchLineRejectsWhatDoesNotFit) {
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {line::kCnt, "  cnt: e0=4294967296 f10=2 globframe=3 ffcstate=4"},                // beyond u32
      {line::kCnt, "  cnt: e0=-1 f10=2 globframe=3 ffcstate=4"},                        // %u has no sign
      {line::kCnt, "  cnt: e0=99999999999999999999999 f10=2 globframe=3 ffcstate=4"},   // far beyond
      {line::kPair, "[0] frames=2147483648 fcnt=0 rc_rgb=1 rc_temp=0 cb=0x0"},          // beyond i32
      {line::kPair, "[0] frames=-2147483649 fcnt=0 rc_rgb=1 rc_temp=0 cb=0x0"},         // below i32
      {line::kPair, "[0] frames=5 fcnt=0 rc_rgb=1 rc_temp=0 cb=0x0 extra"},             // trailing text
      {line::kPair, "[0] frames=5 fcnt=0 rc_rgb=1 rc_temp=0 cb=0x"},                    // cut short
      {line::kPair, "[0] frames= fcnt=0 rc_rgb=1 rc_temp=0 cb=0x0"},                    // no digits
      {line::kModes, "  modes: fd8=1 fdc=2 fe0=3 fe4=4 11c=5 refp=7f9dcb62e000 f20p=0000000000000000"},  // short %p
      {line::kModes, "  modes: fd8=1 fdc=2 fe0=3 fe4=4 11c=5 refp=00007F9DCB62E000 f20p=0000000000000000"},  // upper case
      {line::kCapturing, "capturing 24 pairs (disp 320x240, sensor 160x120)"},           // literal differs
      {line::kCapturing, ""},
  };
  // Every case must return -1 even with no output slots, so rejection depends on the text alone.
  for (const auto& c : cases) EXPECT_EQ(match(c.format, c.text), -1) << c.text;
}

TEST(CaptureFormat, DescriptionAsJson) {
  std::string json;
  // describeFormatsJson streams pieces through the callback with the context pointer passed back,
  // so the lambda appends each piece to the string.
  describeFormatsJson([](const char* text, size_t len, void* ctx) { static_cast<std::string*>(ctx)->append(text, len); },
                      &json);
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
  size_t kinds = 0;
  // One "ext" key per kind, so the count must equal kFileKindCount.
  for (size_t at = 0; (at = json.find("\"ext\": ", at)) != std::string::npos; ++at) ++kinds;
  EXPECT_EQ(kinds, kFileKindCount);
  // Line formats appear verbatim with the newline escaped as \n inside the JSON string.
  EXPECT_NE(json.find("\"pair\": \"[%d] frames=%d fcnt=%u rc_rgb=%d rc_temp=%d cb=%dx%d\\n\""), std::string::npos);
  // A field is written with name, offset, type and count in that key order.
  EXPECT_NE(json.find("{\"name\": \"fdc2\", \"offset\": 16, \"type\": \"u32\", \"count\": 1}"), std::string::npos);
}

}  // namespace
