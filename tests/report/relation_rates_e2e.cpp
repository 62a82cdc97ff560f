// End to end over frame rates: the simulated camera at 5, 10, 25, 60 and
// 100 Hz (warm-up 0). Which pairs mix two frames depends on the machine, so
// every expectation follows from the capture's own call log (frame_truth):
// a core relation of sim/README.md must be reported wherever at least 90% of
// the pairs are whole for its files (the look-up and the palette wherever
// three are: the finder judges them over the pairs it tells whole), the
// pairs the finder lists as mixing gray must be ones the log allows, and
// those the files show gray the odd one in listed; every pair whole for gray, raw, rgb,
// lut, win and pal must satisfy gray = T[raw] through the window and
// rgb = pal[gray] exactly.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "format/capture_format.h"
#include "frame_truth.h"
#include "test.h"

namespace fs = std::filesystem;

namespace {

struct Rate {
  int fps, pairs;
};
// Pair counts so that the table takes about a minute on two cores.
constexpr Rate kRates[] = {{5, 6}, {5, 12}, {10, 24}, {25, 48}, {60, 24}, {100, 48}};

struct Core {
  const char* relation;  // kind target source
  std::vector<std::string> files;
  bool overWhole;  // required wherever three pairs are whole for its files (the finder tells those pairs)
};
const Core kCore[] = {
    {"lut gray raw", {"gray", "raw"}, true},       {"palette rgb gray", {"rgb", "gray"}, true},
    {"histogram hist raw", {"hist", "raw"}, false}, {"equal f20 raw", {"f20", "raw"}, false},
    {"equal cbrgb rgb", {"cbrgb", "rgb"}, false},
};

bool wholeFor(const frametruth::PairTruth& t, const std::vector<std::string>& files) {
  if (!t.rawKnown) return false;
  for (const std::string& f : files)
    if (t.mayDiffer.count(f)) return false;
  return true;
}

// "kind target source" -> the rest of the line.
std::map<std::string, std::string> relationLines(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream words(row);
    std::string kind, target, source, rest;
    words >> kind >> target >> source;
    std::getline(words, rest);
    out[kind + " " + target + " " + source] = rest + " ";
  }
  return out;
}

std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t winField(const std::vector<uint8_t>& win, const char* name) {
  const capfmt::FileKind* k = capfmt::findFileKind("win");
  for (size_t i = 0; k && i < k->fieldCount; ++i)
    if (std::string(k->fields[i].name) == name && win.size() >= k->fields[i].offset + 4)
      return static_cast<uint32_t>(win[k->fields[i].offset] | win[k->fields[i].offset + 1] << 8 |
                                   win[k->fields[i].offset + 2] << 16 | win[k->fields[i].offset + 3] << 24);
  return 0;
}

// At every display pixel: rgb = the first three bytes of pal[gray], gray one
// value per raw value (x/2, y/2) and, with `window`, gray = lut[(clamp(raw,
// lo, hi) - lo) * 1023 / (hi - lo)]. "" when all hold.
std::string pipelineMismatch(const fs::path& out, int pair, int w, int h, bool window) {
  char base[32];
  capfmt::pairName(base, sizeof base, pair);
  const fs::path b = out / base;
  auto file = [&](const char* ext) { return readBytes(fs::path(b.string() + "." + ext)); };
  const auto gray = file("gray"), rgb = file("rgb"), raw = file("raw"), lut = file("lut"), win = file("win"),
             pal = file("pal");
  const size_t px = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (gray.size() != px || rgb.size() != 3 * px || raw.size() != px / 2 || lut.size() != 1024 || pal.size() != 1024)
    return "file sizes";
  const int64_t hi = winField(win, "hi"), lo = winField(win, "lo");
  if (window && hi <= lo) return "window";
  std::map<int64_t, uint8_t> grayOf;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x, s = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
      const int64_t r = raw[2 * s] | raw[2 * s + 1] << 8;
      if (grayOf.emplace(r, gray[i]).first->second != gray[i]) return "gray not a function of raw at " + std::to_string(i);
      if (window && gray[i] != lut[static_cast<size_t>((std::clamp(r, lo, hi) - lo) * 1023 / (hi - lo))])
        return "gray off the window at " + std::to_string(i);
      for (int k = 0; k < 3; ++k)
        if (rgb[3 * i + k] != pal[4 * gray[i] + k]) return "rgb at " + std::to_string(i);
    }
  return "";
}

// The pairs the finder lists as mixing frames ("mixed PAIR FILES" lines),
// with their file kinds.
std::map<int, std::set<std::string>> mixedLines(const std::string& text) {
  std::map<int, std::set<std::string>> out;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::istringstream words(row);
    std::string word, files;
    int pair = -1;
    if (!(words >> word) || word != "mixed" || !(words >> pair >> files)) continue;
    std::istringstream list(files);
    for (std::string f; std::getline(list, f, ',');) out[pair].insert(f);
  }
  return out;
}

// Recomputed from the files alone: gray is not one value per raw value while
// rgb is (and every rgb pixel is a pal entry), i.e. rgb = pal[T[raw]] with
// gray the odd one.
bool grayIsTheOddOne(const fs::path& out, int pair, int w, int h) {
  char base[32];
  capfmt::pairName(base, sizeof base, pair);
  const fs::path b = out / base;
  auto file = [&](const char* ext) { return readBytes(fs::path(b.string() + "." + ext)); };
  const auto gray = file("gray"), rgb = file("rgb"), raw = file("raw"), pal = file("pal");
  const size_t px = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (gray.size() != px || rgb.size() != 3 * px || raw.size() != px / 2 || pal.size() != 1024) return false;
  std::set<uint32_t> colours;
  for (size_t g = 0; g < 256; ++g) colours.insert(pal[4 * g] | pal[4 * g + 1] << 8 | pal[4 * g + 2] << 16);
  std::map<int64_t, uint8_t> grayOf;
  std::map<int64_t, uint32_t> rgbOf;
  bool grayFollows = true;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x, s = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
      const int64_t r = raw[2 * s] | raw[2 * s + 1] << 8;
      const uint32_t c = rgb[3 * i] | rgb[3 * i + 1] << 8 | rgb[3 * i + 2] << 16;
      if (!colours.count(c) || rgbOf.emplace(r, c).first->second != c) return false;
      grayFollows &= grayOf.emplace(r, gray[i]).first->second == gray[i];
    }
  return !grayFollows;
}

}  // namespace

TEST(RelationRates, CoreRelationsWhereverTheLogShowsEnoughWholePairs) {
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty()) << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT";
  const fs::path root = fs::temp_directory_path() / ("irprobe_relation_rates_" + std::to_string(std::random_device{}()));
  for (const Rate& rate : kRates) {
    const std::string label = std::to_string(rate.fps) + " Hz, " + std::to_string(rate.pairs) + " pairs";
    const fs::path work = root / (std::to_string(rate.fps) + "_" + std::to_string(rate.pairs));
    fs::create_directories(work / "out");
    std::ofstream(work / "scenario.txt") << "scenario=default\nfps=" << rate.fps << "\n";
    ASSERT_EQ(runShell("cd '" + work.string() + "' && IRSIM_SCENARIO='" + (work / "scenario.txt").string() +
                       "' IRSIM_LOG='" + (work / "calls.log").string() + "' LD_LIBRARY_PATH='" + simlib +
                       "/default' '" + tool + "' out " + std::to_string(rate.pairs) + " 0 > report.txt"),
              0)
        << label;
    const std::string out = (work / "out").string(), txt = (work / "report.txt").string();
    ASSERT_EQ(runShell("'" + report + "' --relations-only '" + out + "' '" + txt + "' > '" +
                       (work / "rel.txt").string() + "'"),
              0)
        << label;
    const std::string relText = readText((work / "rel.txt").string());
    const auto found = relationLines(relText);
    const auto truth = frametruth::pairTruth(readText((work / "calls.log").string()), rate.pairs);

    // The core relations, wherever 90% of the pairs (and three) are whole
    // for their files.
    for (const Core& c : kCore) {
      int whole = 0;
      int inPhase[3] = {0, 0, 0}, wholeInPhase[3] = {0, 0, 0};
      for (size_t i = 0; i < truth.size(); ++i) {
        const int ph = capfmt::pairPhase(static_cast<int64_t>(i), capfmt::ffcOnPair(rate.pairs), capfmt::ffcOffPair(rate.pairs));
        const bool w = wholeFor(truth[i], c.files);
        whole += w ? 1 : 0;
        ++inPhase[ph];
        wholeInPhase[ph] += w ? 1 : 0;
      }
      if (whole < 3 || (!c.overWhole && whole * 10 < rate.pairs * 9)) continue;
      // Over whole pairs the finder can tell only where the mixed pairs are
      // the fewer: in the run and in every phase (a busy machine can mix more).
      bool tellable = 2 * whole > rate.pairs;
      for (int ph = 0; ph < 3; ++ph) tellable &= 2 * wholeInPhase[ph] >= inPhase[ph];
      if (c.overWhole && !tellable) continue;
      EXPECT_TRUE(found.count(c.relation)) << label << ": " << c.relation << " whole in " << whole << "\n" << relText;
    }
    if (found.count("lut gray raw")) {
      const std::string& p = found.at("lut gray raw");
      EXPECT_NE(p.find(" index=window "), std::string::npos) << label << ": " << p;
      bool all = true;
      for (const auto& t : truth) all &= wholeFor(t, {"gray", "raw", "lut", "win"});
      if (all) {
        const size_t a = p.find(" agreement="), e = p.find(" entries=");
        ASSERT_TRUE(a != std::string::npos && e != std::string::npos) << label << ": " << p;
        EXPECT_EQ(p.substr(a + 11, p.find(' ', a + 1) - a - 11), p.substr(e + 9, p.find(' ', e + 1) - e - 9))
            << label << ": " << p;
      }
    }
    if (found.count("palette rgb gray")) {
      EXPECT_NE(found.at("palette rgb gray").find(" order=BGR "), std::string::npos) << label;
    }

    // The pairs that mix frames: every pair listed for gray may differ there
    // by the log, and every pair where the files show gray as the odd one
    // is listed.
    const auto mixed = mixedLines(relText);
    for (const auto& [pair, files] : mixed) {
      ASSERT_TRUE(pair >= 0 && pair < rate.pairs) << label << ": mixed " << pair;
      const auto& t = truth[static_cast<size_t>(pair)];
      if (files.count("gray")) {
        EXPECT_TRUE(!t.rawKnown || t.mayDiffer.count("gray")) << label << ": pair " << pair;
      }
    }
    // The finder tells gray the odd one through the look-up and the palette
    // it found over whole pairs; where it could not find them (a busy machine
    // mixed most pairs of a phase: they are then listed as holding in part),
    // there is nothing to tell them by.
    const bool linked = found.count("lut gray raw") && found.count("palette rgb gray");
    int odd = 0;
    for (int i = 0; i < rate.pairs; ++i) {
      if (!grayIsTheOddOne(work / "out", i, 320, 240)) continue;
      ++odd;
      const auto it = mixed.find(i);
      if (linked) {
        EXPECT_TRUE(it != mixed.end() && it->second.count("gray")) << label << ": pair " << i << " not listed\n" << relText;
      }
    }

    // The recursive filters, where every step inside a phase joins two
    // consecutive frames and both pairs are whole for b07, smoacc and raw.
    const int on = capfmt::ffcOnPair(rate.pairs), off = capfmt::ffcOffPair(rate.pairs);
    int steps = 0, good = 0;
    for (int i = 1; i < rate.pairs; ++i) {
      if (capfmt::pairPhase(i, on, off) != capfmt::pairPhase(i - 1, on, off)) continue;
      ++steps;
      const auto &a = truth[static_cast<size_t>(i - 1)], &b = truth[static_cast<size_t>(i)];
      good += wholeFor(a, {"b07", "smoacc"}) && wholeFor(b, {"b07", "smoacc"}) && b.rawFrame == a.rawFrame + 1;
    }
    if (steps >= 3 && good == steps) {
      EXPECT_TRUE(found.count("recursive b07 raw")) << label << "\n" << relText;
      EXPECT_TRUE(found.count("recursive smoacc raw")) << label << "\n" << relText;
    }

    // Every pair whole for the display pipeline's files follows it exactly
    // (through the window where lut and win are of raw's frame too).
    int checked = 0, windowed = 0;
    for (int i = 0; i < rate.pairs; ++i) {
      const auto& t = truth[static_cast<size_t>(i)];
      if (!wholeFor(t, {"gray", "raw", "rgb", "pal"})) continue;
      const bool window = wholeFor(t, {"lut", "win"});
      ++checked;
      windowed += window ? 1 : 0;
      EXPECT_EQ(pipelineMismatch(work / "out", i, 320, 240, window), "") << label << ", pair " << i;
    }
    int whole = 0;
    for (const auto& t : truth) whole += t.whole ? 1 : 0;
    std::printf("%s: %d whole pairs; %d whole for gray, raw, rgb (%d also for lut, win); %d of %d steps consecutive; "
                "%d pairs listed as mixing frames, %d with gray the odd one by the files\n",
                label.c_str(), whole, checked, windowed, good, steps, static_cast<int>(mixed.size()), odd);
    std::printf("%s", relText.c_str());
  }
  fs::remove_all(root);
}
