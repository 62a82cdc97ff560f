// The FFC summary section of the page.
#include "output/ffc_summary_section.h"

#include <cmath>
#include <cstdio>

#include "output/html_text.h"
#include "output/json_text.h"

namespace irreport {

namespace {

constexpr size_t kRowsShown = 12;  // the rest are folded away by the page script

const char* className(FieldClass c) {
  // The array is indexed by the FieldClass value, so it and the enum must list the classes in the
  // same order.
  static const char* const kNames[] = {"constant", "phase", "counter", "noisy"};
  return kNames[static_cast<size_t>(c)];
}

// Exact for the stored values (shortest text that reads back the same).
std::string exact(double v) {
  // NaN and the infinities get JavaScript-style words, so jsonNumber only receives finite values
  // here.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return jsonNumber(v);
}

// Rounded for reading: six significant digits.
std::string rounded(double v) {
  if (!std::isfinite(v)) return exact(v);
  char buf[32];
  // %.6g keeps six significant digits and switches to exponent form for large or small magnitudes:
  // 1234567 gives "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string phaseCell(const PhaseValues& p) {
  // A phase with no pairs shows a dash, equal min and max show one exact value, and otherwise the
  // cell shows the exact range plus a rounded mean. The data- attributes carry the exact values
  // for the page script.
  if (!p.pairs) return "<td class=\"ph none\">—</td>";
  const std::string attrs = " data-min=\"" + exact(p.min) + "\" data-max=\"" + exact(p.max) + "\" data-mean=\"" +
                            exact(p.mean) + "\" data-pairs=\"" + std::to_string(p.pairs) + "\"";
  if (p.min == p.max) return "<td class=\"ph one\"" + attrs + ">" + exact(p.min) + "</td>";
  return "<td class=\"ph range\"" + attrs + ">" + exact(p.min) + "–" + exact(p.max) + " <span class=\"mean\">mean " +
         rounded(p.mean) + "</span></td>";
}

std::string stepCell(const std::optional<double>& step, double spread) {
  if (!step) return "<td class=\"step none\">—</td>";
  std::string text = *step > 0 ? "+" : "";
  text += rounded(*step);
  // The ratio is |step| / spread to one decimal. Step 3 with spread 0.7 gives 4.2857, which times
  // 10 rounds to 43, so "4.3× spread". A zero step shows no ratio, and a nonzero step over a
  // spread of 0 or less says "no spread".
  if (*step != 0 && spread > 0)
    text += " <span class=\"ratio\">" + rounded(std::round(std::fabs(*step) / spread * 10) / 10) + "× spread</span>";
  else if (*step != 0)
    text += " <span class=\"ratio\">no spread</span>";
  return "<td class=\"step\" data-step=\"" + exact(*step) + "\">" + text + "</td>";
}

std::string classCell(const FfcRow& r) {
  const std::string name = className(r.cls);
  // A single-element row shows only its class. An array shows its own class's count in the text
  // and the nonzero counts of all classes in the title, e.g. "5 phase, 3 constant of 8 elements".
  if (r.elements == 1) return "<td class=\"cls k-" + name + "\">" + name + "</td>";
  std::string counts;
  for (FieldClass c : {FieldClass::Phase, FieldClass::Counter, FieldClass::Noisy, FieldClass::Constant}) {
    const uint64_t n = r.counts[static_cast<size_t>(c)];
    if (n) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + className(c);
  }
  return "<td class=\"cls k-" + name + "\" title=\"" + counts + " of " + std::to_string(r.elements) + " elements\">" +
         name + " <span class=\"counts\">" + std::to_string(r.counts[static_cast<size_t>(r.cls)]) + " of " +
         std::to_string(r.elements) + "</span></td>";
}

std::string rowHtml(const FfcRow& r, size_t index) {
  const std::string ext = r.kind->ext;
  // An empty field name means the row covers the whole file, shown as "all" plus the element type.
  // An array field gets its element count in brackets.
  const std::string what = r.field.empty() ? std::string("all ") + capfmt::elemName(r.type)
                                           : r.field + (r.elements > 1 ? " (" + std::to_string(r.elements) + ")" : "");
  // The index counts from 0, so the 13th row and every later one get "more".
  std::string out = "<tr tabindex=\"0\" class=\"ffc-row" + std::string(index >= kRowsShown ? " more" : "") +
                    "\" data-ext=\"" + ext + "\" data-field=\"" + escapeHtml(r.field) + "\" data-off=\"" +
                    std::to_string(r.offset) + "\" data-plot-off=\"" + std::to_string(r.plotOffset) +
                    "\" data-type=\"" + capfmt::elemName(r.type) + "\" data-class=\"" + className(r.cls) + "\">";
  out += "<th>" + ext + "</th><td class=\"what\">" + escapeHtml(what) + "</td>" + classCell(r);
  for (const PhaseValues& p : r.phases) out += phaseCell(p);
  // steps[0] fills the FFC-on column and steps[1] the FFC-off column, matching the header order.
  out += stepCell(r.steps[0], r.spread) + stepCell(r.steps[1], r.spread);
  out += "<td class=\"spread\">" + rounded(r.spread) + "</td></tr>";
  return out;
}

std::string pairsText(const std::vector<int>& pairs) {
  std::string s;
  for (int p : pairs) s += (s.empty() ? "" : ", ") + std::to_string(p);
  return s;
}

}  // namespace

std::string classLegendHtml() {
  return "<p class=\"class-legend\" id=\"class-legend\"><b>constant</b>: the same value in every pair; "
         "<b>phase</b>: one value within each FFC phase, not the same over the run; <b>counter</b>: goes forward "
         "from pair to pair within each phase; <b>noisy</b>: anything else.</p>";
}

std::string ffcSummaryHtml(const Capture& cap, const FfcSummary& s) {
  auto pairText = [](int p) { return p < 0 ? std::string("none") : "pair " + std::to_string(p); };
  std::string out = "<section id=\"ffc-summary\"><h2>What changes at FFC</h2>";
  out += "<p>Every record field and every other file whose values change over the " +
         std::to_string(cap.pairs.size()) + " pairs: its values in each phase (0 before FFC on at " +
         pairText(s.ffcOn) + ", 1 from FFC on, 2 from FFC off at " + pairText(s.ffcOff) +
         "; min–max and mean where they vary), the step of its value (an array's mean) from the last pair before "
         "each switch to the first after it, and the spread: its mean change per pair within the phases. What FFC "
         "changes most against its spread comes first. A row opens the field in the explorer with its plot.</p>";
  out += classLegendHtml();
  if (!s.mixedPairs.empty())
    out += "<p class=\"mixed-pairs\" data-pairs=\"" + pairsText(s.mixedPairs) + "\">Pairs " +
           pairsText(s.mixedPairs) + " mix two frames: their files from another frame are left out of these values.</p>";
  // With no rows the section still closes, and the mixed-pairs note and the legend above it are
  // kept.
  if (s.rows.empty()) return out + "<p class=\"ffc-none\">No field changes over the run.</p></section>";
  out += "<div class=\"scroll-x\"><table id=\"ffc-table\" class=\"ffc-summary\"><thead><tr><th>file</th><th>field</th>"
         "<th>class</th><th>phase 0</th><th>phase 1</th><th>phase 2</th><th>step at FFC on</th>"
         "<th>step at FFC off</th><th>spread</th></tr></thead><tbody>";
  for (size_t i = 0; i < s.rows.size(); ++i) out += rowHtml(s.rows[i], i);
  out += "</tbody></table></div>";
  return out + "</section>";
}

}  // namespace irreport
