// The page's plots: counters, window fields, frames per pair and the
// sample points' raw values, each over the pairs.
#include "output/plots.h"

#include <cstdio>

#include "format/capture_format.h"
#include "output/html_text.h"
#include "output/svg_plot.h"

namespace irreport {

namespace {

PlotSpec baseSpec(const Capture& cap, std::string id, std::string title) {
  PlotSpec s;
  s.id = std::move(id);
  s.title = std::move(title);
  s.pairCount = static_cast<int>(cap.pairs.size());
  s.ffcOn = cap.ffcOn;
  s.ffcOff = cap.ffcOff;
  s.width = 300;
  s.height = 150;
  return s;
}

// One plot per u32 field of a record file, when the file has its full length.
std::string recordPlots(const Capture& cap, const char* ext, size_t bytes, const char* const* names, size_t count,
                        std::string* carried) {
  std::string out;
  for (size_t k = 0; k < count; ++k) {
    PlotSpec spec = baseSpec(cap, std::string("plot-") + ext + "-" + names[k], std::string(ext) + " " + names[k]);
    PlotSeries s{names[k], {}};
    for (const PairFiles& p : cap.pairs) {
      const Bytes f = pairBytes(p, ext);
      if (f && f->size() == bytes)
        s.values.emplace_back(capfmt::u32At(*f, k * 4));
      else
        s.values.emplace_back(std::nullopt);
    }
    spec.series.push_back(std::move(s));
    out += plotOrPlaceholder(spec, carried);
  }
  return out;
}

}  // namespace

std::string plotsHtml(const Capture& cap, std::string* carried) {
  static const char* const kCnt[] = {"e0", "f10", "globframe", "ffcstate"};
  static const char* const kWin[] = {"hi", "lo", "pixels", "comp_off", "shift", "gain", "sm", "ref"};
  std::string out = "<h3>Counters (cnt)</h3><div class=\"plots\">" + recordPlots(cap, "cnt", 16, kCnt, 4, carried) + "</div>";
  out += "<h3>Window fields (win)</h3><div class=\"plots\">" + recordPlots(cap, "win", 32, kWin, 8, carried) + "</div>";

  PlotSpec frames = baseSpec(cap, "plot-frames", "frames per pair");
  PlotSeries perPair{"frames", std::vector<std::optional<double>>(cap.pairs.size())};
  // A pair's frames are its count less the pair before it, so both lines
  // must be there and usable (a count that is negative or goes back is noted
  // by the loader). In 64 bits: a count of -2^31 must not overflow.
  int64_t prev = 0;
  int prevIndex = -1;  // pair 0 counts from 0
  if (cap.log)
    for (const LogPair& lp : cap.log->pairs) {
      const int64_t frames = lp.frames;
      const bool usable = frames >= 0 && frames >= prev && lp.index == prevIndex + 1;
      if (usable && lp.index >= 0 && static_cast<size_t>(lp.index) < cap.pairs.size())
        perPair.values[static_cast<size_t>(lp.index)] = static_cast<double>(frames - prev);
      prev = frames;
      prevIndex = frames >= 0 ? lp.index : -2;  // a negative count gives the next pair no base
    }
  frames.series.push_back(std::move(perPair));
  out += "<h3>Frames per pair</h3><div class=\"plots\">" + plotOrPlaceholder(frames, carried);
  if (!cap.log) out += "<p class=\"note\">no report given: frames per pair are unknown</p>";
  out += "</div>";

  PlotSpec points = baseSpec(cap, "plot-points", "sample points: raw value at (x/2, y/2)");
  points.width = 900;
  points.height = 260;
  for (size_t k = 0; k < capfmt::kSamplePointCount; ++k) {
    const capfmt::SamplePoint& pt = capfmt::kSamplePoints[k];
    char name[32];
    std::snprintf(name, sizeof name, "pt(%d,%d)", pt.x, pt.y);
    PlotSeries s{name, std::vector<std::optional<double>>(cap.pairs.size())};
    const size_t rx = static_cast<size_t>(pt.x / 2), ry = static_cast<size_t>(pt.y / 2);
    for (const PairFiles& p : cap.pairs) {
      auto& v = s.values[static_cast<size_t>(p.index)];
      if (cap.log) {
        if (const LogPair* lp = findLogPair(cap, p.index); lp && lp->pointsComplete) v = lp->points[k].raw;
      } else if (const Bytes raw = pairBytes(p, "raw");
                 raw && !findIssue(cap, p.index, "raw") && rx < size_t(cap.geo.sensW) && ry < size_t(cap.geo.sensH) &&
                 (ry * size_t(cap.geo.sensW) + rx) * 2 + 1 < raw->size()) {
        v = capfmt::u16At(*raw, (ry * size_t(cap.geo.sensW) + rx) * 2);
      }
    }
    points.series.push_back(std::move(s));
  }
  out += "<h3>Sample points</h3><div class=\"plots\">" + plotOrPlaceholder(points, carried);
  if (!cap.log) out += "<p class=\"note\">no report given: values read from the raw files</p>";
  out += "</div>";
  return out;
}

}  // namespace irreport
