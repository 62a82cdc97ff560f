// Phase classification on a hand-made capture: three phases of three pairs,
// fields built to be constant, phase-stable, counters (with and without a
// reset at FFC, wrapping modulo 2^bits) and noisy; checked exactly in the
// JSON and in the page's manifest.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "analysis/field_classes.h"
#include "output/field_classes_json.h"
#include "output/html_page.h"
#include "output/json_text.h"
#include "report_fixture.h"

using reportfx::FakeCapture;
using reportfx::u32s;

namespace {

std::vector<uint8_t> u16s(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// 9 pairs; the fixture's report switches FFC on before pair 3, off before 6.
std::string classesOf(FakeCapture& fx, std::string* page = nullptr) {
  for (int i = 0; i < 9; ++i) {
    const auto u = static_cast<uint32_t>(i);
    const uint32_t phase = u / 3, inPhase = u % 3;
    const uint32_t noisy[9] = {5, 1, 9, 9, 2, 7, 3, 3, 0};
    std::vector<uint8_t> smo1 = u32s({
        7,                  // 0: constant
        phase + 1,          // 4: phase 1 / 2 / 3
        10 * u + 10,        // 8: counter, steps 10 across the switches too
        inPhase,            // 12: counter, back to 0 at each switch
        0xfffffffeu + u,    // 16: counter wrapping modulo 2^32
        noisy[i],           // 20: noisy
        0x80000000u * u,    // 24: a step of 2^31 is not forward: noisy
        phase == 1 ? 0u : 40 + phase,  // 28: phase-stable; absent in phase 1 (shorter files)
    });
    if (phase == 1) smo1.resize(28);
    fx.pair(i).put("smo1", smo1);
    std::vector<uint32_t> nuctab(48, 0);
    nuctab[0] = (65534 + u) & 0xffff;  // th[0]: counter wrapping modulo 2^16
    nuctab[1] = 0x8000 * (u % 2);      // th[1]: steps of 2^15: noisy
    nuctab[16] = 3;                    // g0[0]: constant
    std::vector<uint8_t> bytes;
    for (uint32_t w : nuctab) {
      const auto b = u16s({w});
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    fx.pair(i).put("nuctab", bytes);
  }
  fx.write();
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  EXPECT_TRUE(cap) << error;
  if (!cap) return "";
  const irreport::Analysis analysis = irreport::analyseCapture(*cap);
  if (page) *page = irreport::buildPage(*cap, analysis, &report);
  return irreport::fieldClassesJson(analysis.fields);
}

}  // namespace

TEST(FieldClasses, HandMadeCaptureIsClassifiedExactly) {
  FakeCapture fx(9);
  std::string page;
  const std::string json = classesOf(fx, &page);
  const char* const expected[] = {
      R"({"ffc_on": 3, "ffc_off": 6, "weak_phases": [],)",
      // The fixture's records: cnt = {i, i, 3i, 0}, win hi = 100 + i.
      R"("cnt": {"type": "u32", "elements": 4, "counts": {"constant": 1, "phase": 0, "counter": 3, "noisy": 0},
   "phase": [],
   "counter": [{"offset": 0, "field": "e0", "step": 1, "resets_at_ffc": false}, )"
      R"({"offset": 4, "field": "f10", "step": 1, "resets_at_ffc": false}, )"
      R"({"offset": 8, "field": "globframe", "step": 3, "resets_at_ffc": false}]})",
      R"("win": {"type": "u32", "elements": 8, "counts": {"constant": 7, "phase": 0, "counter": 1, "noisy": 0},
   "phase": [],
   "counter": [{"offset": 0, "field": "hi", "step": 1, "resets_at_ffc": false}]})",
      R"("smo1": {"type": "u32", "elements": 8, "counts": {"constant": 1, "phase": 2, "counter": 3, "noisy": 2},
   "phase": [{"offset": 4, "field": null, "values": [1, 2, 3]}, {"offset": 28, "field": null, "values": [40, null, 42]}],
   "counter": [{"offset": 8, "field": null, "step": 10, "resets_at_ffc": false}, )"
      R"({"offset": 12, "field": null, "step": 1, "resets_at_ffc": true}, )"
      R"({"offset": 16, "field": null, "step": 1, "resets_at_ffc": false}]})",
      R"("nuctab": {"type": "u16", "elements": 48, "counts": {"constant": 46, "phase": 0, "counter": 1, "noisy": 1},
   "phase": [],
   "counter": [{"offset": 0, "field": "th[0]", "step": 1, "resets_at_ffc": false}]})",
  };
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part << "\nin\n" << json;
  // The page carries the same object as its manifest's "classes".
  std::string object = json;
  while (!object.empty() && object.back() == '\n') object.pop_back();
  EXPECT_NE(page.find("\"classes\": " + irreport::jsonForScript(object)), std::string::npos);
}

TEST(FieldClasses, PhasesAndWeakEvidence) {
  struct Case {
    size_t pairs;
    int on, off;
    std::vector<int> phases;
  };
  const Case cases[] = {
      {6, 2, 4, {0, 0, 1, 1, 2, 2}},
      {4, -1, -1, {0, 0, 0, 0}},   // no switch at all
      {4, -1, 2, {0, 0, 2, 2}},    // only FFC off
      {3, 0, 3, {1, 1, 1}},        // off beyond the pairs
  };
  for (const Case& c : cases) EXPECT_EQ(irreport::pairPhases(c.pairs, c.on, c.off), c.phases);

  FakeCapture fx(4);  // the report switches before pair 1 and pair 2
  fx.write();
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  EXPECT_EQ(irreport::fieldClassesJson(irreport::classifyFields(*cap)).rfind(
                R"({"ffc_on": 1, "ffc_off": 2, "weak_phases": [0, 1, 2],)", 0),
            0u);
}

TEST(FieldClasses, FloatsAndSignedTypes) {
  // Each row: one element over five pairs in phases 0 0 1 1 1.
  const std::vector<int> phases = {0, 0, 1, 1, 1};
  auto f32 = [](std::initializer_list<float> vs) {
    std::vector<std::vector<uint8_t>> out;
    for (float v : vs) {
      std::vector<uint8_t> b(4);
      std::memcpy(b.data(), &v, 4);
      out.push_back(b);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> files;
    capfmt::Elem type;
    irreport::FieldClass want;
  };
  const Case cases[] = {
      {"f32 rising", f32({0.5f, 1.0f, 0.0f, 0.25f, 0.25f}), capfmt::Elem::F32, irreport::FieldClass::Counter},
      {"f32 falling", f32({1.0f, 0.5f, 0.0f, 0.25f, 0.5f}), capfmt::Elem::F32, irreport::FieldClass::Noisy},
      {"f32 NaN per phase", f32({NAN, NAN, 2.0f, 2.0f, 2.0f}), capfmt::Elem::F32, irreport::FieldClass::Phase},
      {"f32 zero signs", f32({0.0f, 0.0f, -0.0f, -0.0f, -0.0f}), capfmt::Elem::F32, irreport::FieldClass::Phase},
      {"s16 through zero", {u16s({0xfffe}), u16s({0xffff}), u16s({0}), u16s({1}), u16s({2})}, capfmt::Elem::S16,
       irreport::FieldClass::Counter},
  };
  for (const Case& c : cases) {
    std::vector<const std::vector<uint8_t>*> files;
    for (const auto& f : c.files) files.push_back(&f);
    const auto fc = irreport::classifyFile(files, phases, c.type);
    EXPECT_EQ(fc.counts[static_cast<size_t>(c.want)], 1u) << c.name;
  }
}
