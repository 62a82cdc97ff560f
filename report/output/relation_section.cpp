// The page's "Relations" section: one entry per relation, each opening its
// evidence (a density image or a plot over the pairs).
#include "output/relation_section.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/base64.h"
#include "output/html_text.h"
#include "output/png_writer.h"
#include "output/relation_text.h"
#include "output/svg_plot.h"

namespace irreport {

namespace {

// The density as a small gray PNG: darker for more elements (log scale),
// the lowest target value at the bottom.
std::string densityImage(const RelationEvidence& e) {
  // The density holds bins × bins counts in row-major order; count row r becomes image row b − 1 −
  // r, so with b = 4 count row 0 is drawn as image row 3.
  const int b = e.bins;
  std::vector<uint8_t> px(static_cast<size_t>(b * b), 255);
  uint32_t peak = 0;
  for (uint32_t c : e.density) peak = std::max(peak, c);
  // An all-zero density yields no figure, and stopping here also keeps the log1p(peak) divisor
  // below from being zero.
  if (peak == 0) return {};
  for (int row = 0; row < b; ++row)
    for (int col = 0; col < b; ++col) {
      const uint32_t c = e.density[static_cast<size_t>(row * b + col)];
      // Empty cells stay white (255) and filled ones run from 200 down to 0, so even one element
      // shows: with peak 100, a count of 1 gives level log 2 / log 101 ≈ 0.15, which is gray 170.
      if (c == 0) continue;
      const double level = std::log1p(c) / std::log1p(peak);
      px[static_cast<size_t>((b - 1 - row) * b + col)] = static_cast<uint8_t>(200.0 - 200.0 * level);
    }
  // If encoding fails there is no figure rather than a broken image.
  const std::vector<uint8_t> png = encodePng(PngKind::Gray8, b, b, px.data());
  if (png.empty()) return {};
  // One buffer formats the horizontal range, then the vertical one.
  char range[160];
  std::snprintf(range, sizeof range, "%.6g..%.6g", e.x0, e.x1);
  std::string x = range;
  std::snprintf(range, sizeof range, "%.6g..%.6g", e.y0, e.y1);
  std::string y = range;
  // The PNG goes inline as a base64 data URI, shown at 256 × 256 whatever the bin count; the
  // section's style renders it pixelated so bins stay sharp blocks.
  return "<figure class=\"density\" data-pair=\"" + std::to_string(e.pair) + "\"><img alt=\"density\" width=\"256\" height=\"256\" src=\"data:image/png;base64," +
         base64(png.data(), png.size()) + "\"><figcaption>pair " + std::to_string(e.pair) + ": " + escapeHtml(e.yLabel) +
         " (" + y + ", up) against " + escapeHtml(e.xLabel) + " (" + x + ", right); darker = more elements</figcaption></figure>";
}

}  // namespace

namespace {

// The sentence with the name of a dumped table as code.
std::string sentenceHtml(const Relation& r) {
  // Each part is escaped on its own, so only the table name is wrapped in a code element.
  const SentenceParts s = relationSentenceParts(r);
  return escapeHtml(s.before) + (s.code.empty() ? "" : "<code>" + escapeHtml(s.code) + "</code>") + escapeHtml(s.after);
}

// One entry: the sentence, the pairs where it fails, and its evidence.
std::string entryHtml(const Capture& cap, const Relation& r, const std::string& id, std::string* carried) {
  // The item carries the relation's kind, target and source as attributes, and data-trivial only
  // when the relation is trivial.
  std::string out = "<li data-kind=\"" + escapeHtml(r.kind) + "\" data-target=\"" + escapeHtml(r.target) +
                    "\" data-source=\"" + escapeHtml(r.source) + "\"" + (r.trivial ? " data-trivial=\"1\"" : "") +
                    "><details><summary>" + sentenceHtml(r);
  // The failing pairs sit inside the summary, so they show while the entry is closed.
  if (!r.failing.empty()) out += "<span class=\"failing\">" + escapeHtml(failureSentence(r)) + "</span>";
  out += "</summary>";
  const RelationEvidence& e = r.evidence;
  // Only one kind of evidence is shown: a density when there is one, else the series plot, else
  // the byte-identical note.
  if (!e.density.empty()) {
    out += densityImage(e);
  } else if (!e.series.empty()) {
    PlotSpec spec;
    spec.id = id;
    // The title adds the statistic only when a statistic series is drawn beside the main one.
    spec.title = e.seriesName + (e.statistic.empty() ? "" : " and " + e.statisticName) + " by pair";
    spec.series.push_back({e.seriesName, e.series});
    if (!e.statistic.empty()) spec.series.push_back({e.statisticName, e.statistic});
    spec.pairCount = static_cast<int>(cap.pairs.size());
    spec.ffcOn = cap.ffcOn;
    spec.ffcOff = cap.ffcOff;
    spec.width = 360;
    spec.height = 150;
    // The switches get classes of their own: the page's plots over the
    // pairs are the ones marked ffc-on / ffc-off. (The page script gives a
    // plot it draws whose id starts "relation-" the same classes.)
    if (carried) {
      // The early return skips the class renaming below; the id passed in starts with relation-,
      // which is what the page script keys on.
      out += plotOrPlaceholder(spec, carried, 6);
      return out + "</details></li>";
    }
    std::string svg = svgPlot(spec);
    // The match is a prefix, so class="ffc-on-label" also becomes relation-ffc-on-label, which the
    // section's style colours; the search resumes past the inserted text.
    for (const char* cls : {"ffc-on", "ffc-off"}) {
      const std::string from = std::string("class=\"") + cls, to = std::string("class=\"relation-") + cls;
      for (size_t at = svg.find(from); at != std::string::npos; at = svg.find(from, at + to.size()))
        svg.replace(at, from.size(), to);
    }
    out += svg;
  } else {
    out += "<p>Byte for byte the same in every holding pair.</p>";
  }
  return out + "</details></li>";
}

}  // namespace

std::string relationsHtml(const Capture& cap, const RelationFindings& found, std::string* carried) {
  const std::vector<Relation>& relations = found.relations;
  // data-count counts only the relations that hold, not the in-part list.
  std::string out = "<section id=\"relations\" data-count=\"" + std::to_string(relations.size()) + "\">";
  // Dashed, coloured switch lines set the relation plots apart from the page's other plots over
  // the pairs.
  out += "<style>svg.plot line.relation-ffc-on { stroke: #0a7d2c; stroke-dasharray: 4 2; } "
         "svg.plot line.relation-ffc-off { stroke: #1f4fbf; stroke-dasharray: 4 2; } "
         "svg.plot .relation-ffc-on-label { fill: #0a7d2c; } svg.plot .relation-ffc-off-label { fill: #1f4fbf; } "
         "#relations figure.density img { image-rendering: pixelated; border: 1px solid #ccc; } "
         "#relations li { margin: 2px 0; } #relations summary { cursor: pointer; }</style>";
  out += "<p>Relations that hold in at least 90% of the pairs where they can be tested and whose files come from one "
         "frame (and in at least three), each in its simplest form, with the pairs where they fail; open one for its "
         "evidence. The same list is in the JSON beside this page.</p>";
  // The ordered list is still written, empty, after this note.
  if (relations.empty()) out += "<p class=\"none\">No relation holds.</p>";
  out += "<ol class=\"relations\">";
  // Index-based ids keep each plot id distinct, and the in-part list uses its own prefix so its
  // ids never clash with these.
  for (size_t i = 0; i < relations.size(); ++i) out += entryHtml(cap, relations[i], "relation-" + std::to_string(i), carried);
  out += "</ol>";
  if (!found.inPart.empty()) {
    out += "<h3>Holds in part</h3><p>Relations that hold in at least half of the pairs where they can be tested "
           "but in fewer than 90%, with the pairs where they fail.</p><ol class=\"relations in-part\">";
    for (size_t i = 0; i < found.inPart.size(); ++i)
      out += entryHtml(cap, found.inPart[i], "relation-part-" + std::to_string(i), carried);
    out += "</ol>";
  }
  // Only the number of mixing pairs is given here; which pairs they are is in the change grid.
  if (!found.mixedPairs.empty())
    out += "<p class=\"mixed-pairs\">" + std::to_string(found.mixedPairs.size()) +
           " pairs mix frames (row \u201cmixed frames\u201d of the change grid); a relation is judged over the pairs "
           "whole for its files.</p>";
  return out + "</section>";
}

}  // namespace irreport
