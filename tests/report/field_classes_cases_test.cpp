// The phase classification against the shared case table
// tests/cases/phase_classes.json (the page script's tests read the same file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis/field_classes.h"

namespace {

using nlohmann::json;
using irreport::FieldClass;

// A float the table writes as a number or as "nan", "inf", "-inf", "-0".
double floatOf(const json& v) {
  // Numbers pass through; for strings, any value other than "nan", "-0" and "-inf" falls through
  // to +inf, so "inf" lands there too.
  if (v.is_number()) return v.get<double>();
  const std::string s = v.get<std::string>();
  if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
  // Kept distinct from 0.0 because sameValue compares sign bits, so 0.0 and -0.0 fall in different
  // phases.
  if (s == "-0") return -0.0;
  return s == "-inf" ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// Appends the low `bytes` bytes of bits, lowest first, e.g. bits 0x0102 at 2 bytes gives {0x02,
// 0x01}; higher bits are dropped.
void put(std::vector<uint8_t>& out, uint64_t bits, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// One pair's file: its element values at `type`, or its bytes in hex.
std::vector<uint8_t> fileOf(const json& f, capfmt::Elem type) {
  std::vector<uint8_t> out;
  // Two hex digits per byte; a trailing odd digit is skipped, e.g. "0a1" gives {0x0a}.
  if (f.is_string()) {
    const std::string hex = f.get<std::string>();
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
  }
  const size_t bytes = capfmt::elemBytes(type);
  for (const json& v : f) {
    // Floats go through memcpy to their bit patterns so NaN and -0 are stored exactly; F32 values
    // are first narrowed from double.
    if (type == capfmt::Elem::F32) {
      const float x = static_cast<float>(floatOf(v));
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      put(out, bits, 4);
    } else if (type == capfmt::Elem::F64) {
      const double x = floatOf(v);
      uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      put(out, bits, 8);
    } else {
      // A signed value is cast to 64 bits and cut to the element width, so -1 at 2 bytes is ff ff.
      put(out, static_cast<uint64_t>(v.get<int64_t>()), bytes);
    }
  }
  return out;
}

// Whether an element's bits in a phase are the value the table gives.
bool sameValue(const std::optional<uint64_t>& bits, const json& want, capfmt::Elem type) {
  // Both absent is a match; only one of the two absent is a mismatch.
  if (!bits || want.is_null()) return !bits && want.is_null();
  const size_t width = capfmt::elemBytes(type);
  if (type == capfmt::Elem::F32 || type == capfmt::Elem::F64) {
    double got;
    if (type == capfmt::Elem::F32) {
      float f;
      // An F32 element's bits are taken from the low 32 bits.
      const auto b = static_cast<uint32_t>(*bits);
      std::memcpy(&f, &b, sizeof f);
      got = f;
    } else {
      std::memcpy(&got, &*bits, sizeof got);
    }
    const double x = floatOf(want);
    // NaN never equals itself, so it is matched by isnan; otherwise equality alone would take 0.0
    // as -0.0, so the sign bits must agree as well.
    return std::isnan(x) ? std::isnan(got) : got == x && std::signbit(got) == std::signbit(x);
  }
  // The wanted integer is encoded at the element width and read back, so -1 at u16 becomes 0xffff;
  // it matches only if the element's bits come back zero-extended to 64 bits.
  std::vector<uint8_t> encoded;
  put(encoded, static_cast<uint64_t>(want.get<int64_t>()), width);
  uint64_t wantBits = 0;
  for (size_t i = 0; i < width; ++i) wantBits |= uint64_t{encoded[i]} << (8 * i);
  return *bits == wantBits;
}

TEST(FieldClassesCases, SharedTable) {
  const std::string path = std::string(IRPROBE_CASES_DIR) + "/phase_classes.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  const json table = json::parse(in);
  ASSERT_FALSE(table["cases"].empty());
  for (const json& c : table["cases"]) {
    SCOPED_TRACE(c["case"].get<std::string>());
    capfmt::Elem type;
    // A type name elemFromName does not know fails this case at once.
    ASSERT_TRUE(capfmt::elemFromName(c["type"].get<std::string>().c_str(), type));
    const auto phases = c["phases"].get<std::vector<int>>();
    std::vector<std::vector<uint8_t>> bytes;
    // A null entry keeps an empty slot so indices line up with "files"; the pointers are taken
    // only after bytes is fully built, since growing it could move its elements.
    for (const json& f : c["files"]) bytes.push_back(f.is_null() ? std::vector<uint8_t>{} : fileOf(f, type));
    std::vector<const std::vector<uint8_t>*> files;
    // nullptr stands for a pair without this file.
    for (size_t i = 0; i < bytes.size(); ++i) files.push_back(c["files"][i].is_null() ? nullptr : &bytes[i]);

    const irreport::FileClasses got = irreport::classifyFile(files, phases, type);
    const json& want = c["expect"];
    EXPECT_EQ(got.elements, want["elements"].get<uint64_t>());
    const char* names[] = {"constant", "phase", "counter", "noisy"};
    // The k-th count is checked against the k-th name, so names must follow the order of counts.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(got.counts[k], want["counts"][names[k]].get<uint64_t>()) << names[k];
    ASSERT_EQ(got.phase.size(), want["phase"].size());
    for (size_t i = 0; i < got.phase.size(); ++i) {
      EXPECT_EQ(got.phase[i].offset, want["phase"][i]["offset"].get<uint64_t>());
      // Checks a value for every phase, kPhaseCount of them, where a null entry in the table means
      // the element has no value in that phase.
      for (size_t k = 0; k < irreport::kPhaseCount; ++k)
        EXPECT_TRUE(sameValue(got.phase[i].values[k], want["phase"][i]["values"][k], type)) << "phase " << k;
    }
    ASSERT_EQ(got.counter.size(), want["counter"].size());
    for (size_t i = 0; i < got.counter.size(); ++i) {
      EXPECT_EQ(got.counter[i].offset, want["counter"][i]["offset"].get<uint64_t>());
      // The counter's step is compared as a double.
      EXPECT_DOUBLE_EQ(got.counter[i].step, want["counter"][i]["step"].get<double>());
      EXPECT_EQ(got.counter[i].resetsAtFfc, want["counter"][i]["resets_at_ffc"].get<bool>());
    }
  }
}

}  // namespace
