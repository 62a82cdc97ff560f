// The capture format's rules against the shared case tables in tests/cases/
// (the Python package's tests read the same files): the console line
// matcher, the FFC schedule and the phase of a pair, the expected file sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "format/capture_format.h"

namespace {

using nlohmann::json;
using namespace capfmt;

// IRPROBE_CASES_DIR comes from the build. An unreadable file records a failure and yields an empty
// object rather than throwing.
json loadCases(const char* name) {
  const std::string path = std::string(IRPROBE_CASES_DIR) + "/" + name;
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return in ? json::parse(in) : json::object();
}

// A switch pair as the table writes it: null for none.
int64_t pairOrNone(const json& v) { return v.is_null() ? -1 : v.get<int64_t>(); }

TEST(CaptureCases, FfcSchedule) {
  const json cases = loadCases("pair_phase.json");
  // Checks that the table has rows, so an empty or missing table cannot pass with no checks.
  ASSERT_FALSE(cases["schedule"].empty());
  for (const json& c : cases["schedule"]) {
    const auto pairs = c["pairs"].get<int32_t>();
    // pairOrNone maps a null in the table to −1, the value compared for "no switch pair".
    EXPECT_EQ(ffcOnPair(pairs), pairOrNone(c["ffc_on"])) << "pairs " << pairs;
    EXPECT_EQ(ffcOffPair(pairs), pairOrNone(c["ffc_off"])) << "pairs " << pairs;
  }
}

TEST(CaptureCases, PairPhase) {
  const json cases = loadCases("pair_phase.json");
  ASSERT_FALSE(cases["phase"].empty());
  for (const json& c : cases["phase"])
    EXPECT_EQ(pairPhase(c["pair"].get<int64_t>(), pairOrNone(c["ffc_on"]), pairOrNone(c["ffc_off"])),
              c["phase"].get<int>())
        << c["case"];
}

// Whether a matched value is the one the table expects.
bool sameValue(const LineValue& got, const json& want) {
  // Pointer values are stored as hexadecimal strings in the table and compared as integers, e.g.
  // "1a0" matches 416.
  if (got.conv == 'p') return want.is_string() && got.p == std::stoull(want.get<std::string>(), nullptr, 16);
  // Any conversion other than 'p' and 'f' compares the integer field i against a JSON integer.
  if (got.conv != 'f') return want.is_number_integer() && got.i == want.get<int64_t>();
  if (want.is_string()) {
    const std::string s = want.get<std::string>();
    if (s == "nan") return std::isnan(got.f);
    // Any float string other than "nan" requires an infinity, which must be negative exactly when
    // the string is "-inf".
    return std::isinf(got.f) && (got.f < 0) == (s == "-inf");
  }
  // Plain float values must match exactly; no tolerance is allowed.
  return want.is_number() && got.f == want.get<double>();
}

TEST(CaptureCases, LineMatch) {
  const json cases = loadCases("line_match.json");
  ASSERT_FALSE(cases["cases"].empty());
  for (const json& c : cases["cases"]) {
    const std::string name = c["format"].get<std::string>(), text = c["text"].get<std::string>();
    const char* format = line::byName(name.c_str());
    ASSERT_NE(format, nullptr) << name;
    LineValue values[32];
    // matchLine returns the number of values matched, or −1 when the text does not fit the format.
    // Up to 32 slots are offered.
    const int n = matchLine(format, text.data(), text.size(), values, 32);
    // A null "values" in the table means the line must be rejected.
    if (c["values"].is_null()) {
      EXPECT_EQ(n, -1) << c["case"];
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(c["values"].size())) << c["case"];
    for (int i = 0; i < n; ++i) EXPECT_TRUE(sameValue(values[i], c["values"][static_cast<size_t>(i)])) << c["case"] << " value " << i;
  }
}

TEST(CaptureCases, FileSizes) {
  const json cases = loadCases("file_sizes.json");
  ASSERT_FALSE(cases["files"].empty());
  for (const json& c : cases["files"]) {
    const FileKind* kind = findFileKind(c["ext"].get<std::string>().c_str());
    ASSERT_NE(kind, nullptr) << c["case"];
    SizeInputs in;
    // The file size comes from the display size, settled into a full geometry. nsegs defaults to 1
    // and cb is set only when the row has one.
    in.geo = settleGeometry(c["display"][0].get<int32_t>(), c["display"][1].get<int32_t>());
    in.nsegs = c.value("nsegs", uint32_t{1});
    if (c.contains("cb")) {
      in.cbW = c["cb"][0].get<int32_t>();
      in.cbH = c["cb"][1].get<int32_t>();
    }
    EXPECT_EQ(fileBytes(*kind, in), c["bytes"].get<uint64_t>()) << c["case"];
  }
  // The nsegs rows check the thr and table byte counts and whether a gain file is written for that
  // segment count.
  for (const json& c : cases["nsegs"]) {
    const auto nsegs = c["nsegs"].get<uint32_t>();
    EXPECT_EQ(thrBytes(nsegs), c["thr"].get<uint32_t>()) << "nsegs " << nsegs;
    EXPECT_EQ(tableBytes(nsegs), c["table"].get<uint32_t>()) << "nsegs " << nsegs;
    EXPECT_EQ(gainFileWritten(nsegs), c["gain_written"].get<bool>()) << "nsegs " << nsegs;
  }
  // max_bytes maps each extension to the largest size its kind may reach.
  for (const auto& [ext, bytes] : cases["max_bytes"].items()) {
    const FileKind* kind = findFileKind(ext.c_str());
    ASSERT_NE(kind, nullptr) << ext;
    EXPECT_EQ(maxFileBytes(*kind), bytes.get<uint64_t>()) << ext;
  }
}

}  // namespace
