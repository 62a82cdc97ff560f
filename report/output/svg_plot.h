// Inline SVG line plots over the pairs, with the FFC switches as vertical lines.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace irreport {

struct PlotSeries {
  std::string name;
  std::vector<std::optional<double>> values;  // one per pair; empty where unknown
};

struct PlotSpec {
  std::string id;
  std::string title;
  std::vector<PlotSeries> series;
  int pairCount = 0;
  int ffcOn = -1, ffcOff = -1;
  int width = 440, height = 170;
};

// An <svg id=...> element; series with no value at all are left out.
std::string svgPlot(const PlotSpec& spec);

// For a run too long for a point per pair: an empty <svg id=...
// data-drawn-by="script"> the page script draws from plotJson's object,
// aggregated to its width and zoomable ({"id", "title", "width", "height",
// "series": [{"name", "values": [number or null per pair]}]}; values with
// `digits` significant digits).
std::string svgPlaceholder(const PlotSpec& spec);
std::string plotJson(const PlotSpec& spec, int digits = 10);

// The plot itself, or (carried not null) its placeholder with its object
// appended to *carried, comma-separated.
std::string plotOrPlaceholder(const PlotSpec& spec, std::string* carried, int digits = 10);

}  // namespace irreport
