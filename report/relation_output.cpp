// Sentences, script lines, JSON and the page section for the relations.
#include "relation_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base64.h"
#include "html_text.h"
#include "png_writer.h"
#include "svg_plot.h"

namespace irreport {

namespace {

// Strips one pair of surrounding double quotes, and only when the value has at least two
// characters with a quote at each end; an empty value, a lone quote or an unbalanced one comes
// back unchanged. The JSON writer inserts parameter values verbatim as JSON, so string values
// carry their quotes.
std::string unquoted(const std::string& v) {
  return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

// A named parameter as display text, with any JSON string quotes removed; the raw form is kept for
// the JSON output.
std::string param(const Relation& r, const char* name) { return unquoted(relationParam(r, name)); }

// Turns a fraction into a percentage with two decimals: "0.9731" gives "97.31%". Empty gives "?",
// and text strtod cannot read counts as 0, giving "0.00%".
std::string percent(const std::string& share) {
  if (share.empty()) return "?";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * std::strtod(share.c_str(), nullptr));
  return buf;
}

// Writes a value as an added or subtracted term with a typographic minus: "-3" gives " − 3" and
// "4" gives " + 4". An empty value adds nothing, so a formula without that constant stays as it
// is.
std::string signedTerm(const std::string& v) {
  if (v.empty()) return "";
  if (v[0] == '-') return " \u2212 " + v.substr(1);
  return " + " + v;
}

// The count clause that ends every sentence. The recursive, difference-fixed and counter kinds
// count steps; all others count pairs. For example, holding 12, tested 13 and constantPairs 2
// gives " in 12 of 13 testable pairs (constant in 2 of them)". The trivial note takes the place of
// the constant count.
std::string inPairs(const Relation& r) {
  std::string s = " in " + std::to_string(r.pairsHolding) + " of " + std::to_string(r.pairsTested) +
                  (r.kind == "recursive" || r.kind == "difference-fixed" || r.kind == "counter" ? " testable steps"
                                                                                               : " testable pairs");
  if (r.trivial)
    s += " \u2014 trivial: both constant";
  else if (r.constantPairs > 0)
    s += " (constant in " + std::to_string(r.constantPairs) + " of them)";
  return s;
}

}  // namespace

// Chooses the sentence by kind. Each branch sets the formula in out and sometimes a tail, and the
// pair count goes between them. A kind with no branch falls back to "kind target source".
std::string relationSentence(const Relation& r) {
  const std::string& t = r.target;
  const std::string& s = r.source;
  std::string out, tail;  // tail: what follows the pair count
  if (r.kind == "equal") {
    out = t + " = " + s;
  } else if (r.kind == "offset") {
    out = t + " = " + s + signedTerm(param(r, "c"));
    // Only c_min is tested, so c_max is printed as it stands, even when empty.
    if (!param(r, "c_min").empty()) out += " (c from " + param(r, "c_min") + " to " + param(r, "c_max") + ")";
    if (!param(r, "modulo").empty()) out += ", modulo the element width";
  } else if (r.kind == "affine") {
    out = t + " \u2248 " + param(r, "a") + "\u00b7" + s + signedTerm(param(r, "b")) + " (R\u00b2 \u2265 " + param(r, "r2") +
          ", largest residual " + param(r, "max_residual") + ")";
  } else if (r.kind == "lut") {
    out = t + " = T[" + s + " >> " + param(r, "shift") + "] for " + percent(relationParam(r, "consistency")) +
          " of pixels";
    // The lut tail appears only when an entries parameter exists; index "window" adds the window
    // phrase.
    if (!param(r, "entries").empty())
      tail = "; T matches `lut` " + std::string(param(r, "index") == "window" ? "through the win.lo..win.hi window " : "") +
             "at " + param(r, "agreement") + " of " + param(r, "entries") + " entries";
  } else if (r.kind == "palette") {
    out = t + " = P[" + s + "] (byte order " + param(r, "order") + ") for " + percent(relationParam(r, "consistency")) +
          " of pixels";
    tail = "; P matches `pal` at " + param(r, "agreement") + " of " + param(r, "entries") + " entries";
  } else if (r.kind == "histogram") {
    // With origin "min" the minimum is subtracted before the shift; any other origin shifts the
    // source as is.
    const std::string origin = param(r, "origin") == "min" ? "(" + s + " \u2212 min)" : s;
    // A moved value that is missing or unreadable parses as 0, so it reads as "exactly".
    out = t + " = histogram of " + origin + " >> " + param(r, "shift") + " of the " +
          (param(r, "lag") == "1" ? "previous" : "same") + " pair" +
          (std::strtod(param(r, "moved").c_str(), nullptr) == 0 ? ", exactly,"
                                                                : ", with " + percent(relationParam(r, "moved")) + " of elements in other bins,");
  } else if (r.kind == "scalar-statistic") {
    out = t + " = " + param(r, "statistic") + "(" + s + ")";
  } else if (r.kind == "difference-fixed") {
    out = t + " \u2212 " + s + " is one fixed pattern within each FFC phase";
  } else if (r.kind == "recursive") {
    out = t + "\u1d62 = " + param(r, "alpha") + "\u00b7" + t + "\u1d62\u208b\u2081 + " + param(r, "beta") + "\u00b7" + s +
          "\u1d62" + signedTerm(param(r, "c")) + " (largest residual " + param(r, "max_residual") + ")";
  } else if (r.kind == "captured") {
    out = t + " is frozen within each phase and takes " + s + " of the " +
          (param(r, "lag") == "1" ? "previous" : "same") + " pair at each FFC switch (largest difference " +
          param(r, "max_diff") + ")";
  } else if (r.kind == "counter") {
    const std::string reset = param(r, "reset");
    out = t + " advances by " + param(r, "rate") + " per " + param(r, "per");
    // The reset flag has three states: "true", "false", and anything else, which adds no tail.
    tail = std::string(reset == "true" ? ", starting again at each FFC switch" : reset == "false" ? ", through the FFC switches" : "");
  } else {
    out = r.kind + " " + t + " " + s;
  }
  return out + inPairs(r) + tail;
}

// One space-separated line for scripts: kind, target, source, each parameter as key=value without
// quotes, then pairs=holding/tested and an optional "trivial". For example, "offset t s c=3
// pairs=12/13".
std::string relationLine(const Relation& r) {
  std::string out = r.kind + " " + r.target + " " + r.source;
  for (const auto& [k, v] : r.params) out += " " + k + "=" + unquoted(v);
  out += " pairs=" + std::to_string(r.pairsHolding) + "/" + std::to_string(r.pairsTested);
  if (r.trivial) out += " trivial";
  return out;
}

std::string relationsJson(const std::vector<Relation>& relations) {
  // Escapes only double quotes and backslashes, so control characters in a name pass through
  // unescaped.
  auto str = [](const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') o += '\\';
      o += c;
    }
    return o + "\"";
  };
  std::string out = "{\"relations\": [";
  for (size_t i = 0; i < relations.size(); ++i) {
    const Relation& r = relations[i];
    // Each relation starts on its own indented line, with a comma before every relation but the
    // first.
    out += i ? ",\n  {" : "\n  {";
    out += "\"kind\": " + str(r.kind) + ", \"target\": " + str(r.target) + ", \"source\": " + str(r.source) +
           ", \"params\": {";
    bool first = true;
    for (const auto& [k, v] : r.params) {
      // Values are written verbatim, so each one must already be valid JSON text such as 3, true
      // or "abc".
      out += (first ? "" : ", ") + str(k) + ": " + v;
      first = false;
    }
    // The trivial flag goes inside the params object, with a comma only when some parameter came
    // before it.
    if (r.trivial) out += std::string(first ? "" : ", ") + "\"trivial\": true";
    out += "}, \"pairs_tested\": " + std::to_string(r.pairsTested) +
           ", \"pairs_holding\": " + std::to_string(r.pairsHolding) + "}";
  }
  // An empty list gives {"relations": []}; otherwise the closing bracket sits on its own line.
  out += relations.empty() ? "]}\n" : "\n]}\n";
  return out;
}

namespace {

// The density as a small gray PNG: darker for more elements (log scale),
// the lowest target value at the bottom.
std::string densityImage(const RelationEvidence& e) {
  // The density is a bins by bins grid in row-major order; each row is one target bin.
  const int b = e.bins;
  // The background starts white (255), so empty cells stay white.
  std::vector<uint8_t> px(static_cast<size_t>(b * b), 255);
  uint32_t peak = 0;
  for (uint32_t c : e.density) peak = std::max(peak, c);
  // With no elements at all, no figure is produced and the caller adds nothing.
  if (peak == 0) return {};
  for (int row = 0; row < b; ++row)
    for (int col = 0; col < b; ++col) {
      const uint32_t c = e.density[static_cast<size_t>(row * b + col)];
      if (c == 0) continue;
      // A log scale keeps sparse cells visible. With a peak of 1000, a cell holding 1 gets level
      // ln2/ln1001 ≈ 0.10 and gray 180, and a peak cell gets 0 (black). Gray never goes above 200,
      // so any non-empty cell differs from the white background.
      const double level = std::log1p(c) / std::log1p(peak);
      // Flips the rows so that row 0, the lowest target value, is drawn at the bottom of the
      // image.
      px[static_cast<size_t>((b - 1 - row) * b + col)] = static_cast<uint8_t>(200.0 - 200.0 * level);
    }
  const std::vector<uint8_t> png = encodePng(PngKind::Gray8, b, b, px.data());
  if (png.empty()) return {};
  char range[160];
  std::snprintf(range, sizeof range, "%.6g..%.6g", e.x0, e.x1);
  std::string x = range;
  std::snprintf(range, sizeof range, "%.6g..%.6g", e.y0, e.y1);
  std::string y = range;
  // The image is always shown at 256 by 256 whatever the bin count; the pixelated rule in
  // relationsHtml keeps the cells sharp. Both labels are escaped before they go into the caption.
  return "<figure class=\"density\" data-pair=\"" + std::to_string(e.pair) + "\"><img alt=\"density\" width=\"256\" height=\"256\" src=\"data:image/png;base64," +
         base64(png.data(), png.size()) + "\"><figcaption>pair " + std::to_string(e.pair) + ": " + escapeHtml(e.yLabel) +
         " (" + y + ", up) against " + escapeHtml(e.xLabel) + " (" + x + ", right); darker = more elements</figcaption></figure>";
}

}  // namespace

// Each relation becomes a list item whose collapsible summary is its sentence. As evidence it
// shows a density image if there is one, otherwise a plot over the pairs, otherwise a note that
// the data is identical.
std::string relationsHtml(const Capture& cap, const std::vector<Relation>& relations) {
  std::string out = "<section id=\"relations\" data-count=\"" + std::to_string(relations.size()) + "\">";
  out += "<style>svg.plot line.relation-ffc-on { stroke: #0a7d2c; stroke-dasharray: 4 2; } "
         "svg.plot line.relation-ffc-off { stroke: #1f4fbf; stroke-dasharray: 4 2; } "
         "svg.plot .relation-ffc-on-label { fill: #0a7d2c; } svg.plot .relation-ffc-off-label { fill: #1f4fbf; } "
         "#relations figure.density img { image-rendering: pixelated; border: 1px solid #ccc; } "
         "#relations li { margin: 2px 0; } #relations summary { cursor: pointer; }</style>";
  out += "<p>Relations that hold in at least 90% of the pairs where they can be tested (and in at least three), "
         "each in its simplest form; open one for its evidence. The same list is in the JSON beside this page.</p>";
  // The empty note still comes before an empty ordered list, so the page structure stays the same.
  if (relations.empty()) out += "<p class=\"none\">No relation holds.</p>";
  out += "<ol class=\"relations\">";
  for (size_t i = 0; i < relations.size(); ++i) {
    const Relation& r = relations[i];
    out += "<li data-kind=\"" + escapeHtml(r.kind) + "\" data-target=\"" + escapeHtml(r.target) + "\" data-source=\"" +
           escapeHtml(r.source) + "\"" + (r.trivial ? " data-trivial=\"1\"" : "") + "><details><summary>" +
           escapeHtml(relationSentence(r)) + "</summary>";
    const RelationEvidence& e = r.evidence;
    if (!e.density.empty()) {
      // This can add nothing when the density is all zero or the PNG cannot be encoded.
      out += densityImage(e);
    } else if (!e.series.empty()) {
      PlotSpec spec;
      // The id includes the list index, so each plot on the page has its own id.
      spec.id = "relation-" + std::to_string(i);
      spec.title = e.seriesName + " by pair";
      spec.series.push_back({e.seriesName, e.series});
      spec.pairCount = static_cast<int>(cap.pairs.size());
      spec.ffcOn = cap.ffcOn;
      spec.ffcOff = cap.ffcOff;
      spec.width = 360;
      spec.height = 150;
      // The switches get classes of their own: the page's plots over the
      // pairs are the ones marked ffc-on / ffc-off.
      std::string svg = svgPlot(spec);
      // Renames every class attribute that begins with ffc-on or ffc-off, including the -label
      // variants, to the relation- forms styled above. The next search starts after the inserted
      // text, so the same spot is never scanned again.
      for (const char* cls : {"ffc-on", "ffc-off"}) {
        const std::string from = std::string("class=\"") + cls, to = std::string("class=\"relation-") + cls;
        for (size_t at = svg.find(from); at != std::string::npos; at = svg.find(from, at + to.size()))
          svg.replace(at, from.size(), to);
      }
      out += svg;
    } else {
      out += "<p>Byte for byte the same in every holding pair.</p>";
    }
    out += "</details></li>";
  }
  return out + "</ol></section>";
}

}  // namespace irreport
