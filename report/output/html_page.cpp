// The whole self-contained HTML page for one capture.
#include "output/html_page.h"

#include "output/change_view.h"
#include "output/contact_sheet.h"
#include "output/ffc_summary_section.h"
#include "output/field_classes_json.h"
#include "output/html_text.h"
#include "output/json_text.h"
#include "output/page_data.h"
#include "output/plots.h"
#include "output/relation_section.h"

namespace irreport {

// The page script, joined from report/output/page/*.js, and its styles, embedded at build time.
extern const unsigned char kExplorerJs[];
extern const size_t kExplorerJsSize;
extern const unsigned char kExplorerCss[];
extern const size_t kExplorerCssSize;

namespace {

const char kStyle[] = R"(
body { font: 13px/1.4 sans-serif; margin: 16px; color: #222; }
h1 { font-size: 20px; margin: 0 0 8px; } h2 { font-size: 16px; margin: 24px 0 8px; border-bottom: 1px solid #ccc; }
h3 { font-size: 13px; margin: 12px 0 4px; }
dl#summary { display: grid; grid-template-columns: max-content auto; gap: 2px 12px; margin: 0; }
dl#summary dt { font-weight: bold; } dl#summary dd { margin: 0; }
ul#notes li { color: #8a4b00; }
table.changes { border-collapse: collapse; font-size: 11px; }
table.changes th, table.changes td { border: 1px solid #ddd; padding: 0; min-width: 34px; height: 20px; text-align: center; }
table.changes th.table-name { text-align: left; padding: 0 6px; min-width: 60px; }
table.changes .ffc-on { border-left: 3px solid #0a7d2c; }
table.changes .ffc-off { border-left: 3px solid #1f4fbf; }
table.changes th.ffc-on { background: #d7f2de; } table.changes th.ffc-off { background: #dbe4fa; }
.ffc-mark { display: block; font-size: 9px; font-weight: bold; white-space: nowrap; }
td.c-same { background: #f6f6f6; } td.c-first { background: #fff; color: #999; }
td.c-none { background: repeating-linear-gradient(45deg, #eee, #eee 3px, #fff 3px, #fff 6px); }
td.c-appeared, td.c-gone { font-weight: bold; } td.c-odd-size { outline: 2px solid #c00; outline-offset: -2px; }
ul.tables { columns: 4; margin: 0; }
.legend-bar span { display: inline-block; padding: 1px 6px; margin-right: 4px; border: 1px solid #ccc; }
div.plots { display: flex; flex-wrap: wrap; gap: 8px; }
svg.plot { background: #fff; border: 1px solid #eee; font-size: 10px; }
svg.plot rect.frame { fill: none; stroke: #bbb; }
svg.plot line.ffc-on { stroke: #0a7d2c; stroke-width: 1.5; stroke-dasharray: 4 2; }
svg.plot line.ffc-off { stroke: #1f4fbf; stroke-width: 1.5; stroke-dasharray: 4 2; }
svg.plot .ffc-on-label { fill: #0a7d2c; } svg.plot .ffc-off-label { fill: #1f4fbf; }
svg.plot .plot-title { font-weight: bold; font-size: 11px; }
svg.plot polyline { stroke-width: 1.5; }
table#contact { border-collapse: collapse; } table#contact td, table#contact th { border: 1px solid #ddd; padding: 4px; vertical-align: top; }
table#contact img { image-rendering: pixelated; max-width: 240px; height: auto; }
table#contact td.missing { color: #a00; max-width: 200px; }
figure { margin: 0; } figcaption { font-size: 11px; color: #555; }
td.pair-notes { max-width: 260px; color: #8a4b00; font-size: 11px; }
p.what-page { margin: 0 0 6px; font-size: 14px; }
nav#contents { position: sticky; top: 0; z-index: 5; background: #fff; border-bottom: 1px solid #ccc; padding: 5px 0;
  margin-bottom: 8px; display: flex; flex-wrap: wrap; gap: 4px 16px; align-items: center; }
nav#contents a { font-weight: bold; color: #1f4fbf; text-decoration: none; }
nav#contents a:hover { text-decoration: underline; }
h2[id], h3[id], section[id] { scroll-margin-top: 44px; }
.scroll-x { overflow-x: auto; max-width: 100%; }
:focus-visible { outline: 2px solid #e07b00; outline-offset: 1px; }
p.class-legend { color: #444; font-size: 12px; }
table.ffc-summary { border-collapse: collapse; font-size: 12px; }
table.ffc-summary th, table.ffc-summary td { border: 1px solid #ddd; padding: 2px 6px; text-align: right; white-space: nowrap; }
table.ffc-summary thead th { background: #f4f4f4; }
table.ffc-summary tbody th, table.ffc-summary td.what, table.ffc-summary td.cls { text-align: left; }
table.ffc-summary tr.ffc-row { cursor: pointer; } table.ffc-summary tr.ffc-row:hover { background: #f3f7ff; }
table.ffc-summary tr.ffc-row:focus-visible { background: #fff3d6; }
table.ffc-summary.folded tr.more { display: none; }
table.ffc-summary .mean, table.ffc-summary .ratio, table.ffc-summary .counts { color: #666; font-size: 11px; }
table.ffc-summary td.k-phase { color: #0a7d2c; font-weight: bold; } table.ffc-summary td.k-counter { color: #1f4fbf; }
p.mixed-pairs { color: #8a4b00; }
)";

// The contents bar, kept at the top while the page scrolls. "Explorer" and
// "Images" are drawn by the page script.
const char kContents[] =
    "<nav id=\"contents\" aria-label=\"contents\"><a href=\"#ffc-summary\">Summary</a>"
    "<a href=\"#relations-title\">Relations</a><a href=\"#changes-title\">Changes</a>"
    "<a href=\"#explorer\">Explorer</a><a href=\"#images\">Images</a><a href=\"#plots-title\">Plots</a></nav>";

// Joins the display and sensor sizes into one line of the summary; for example dispW 320, dispH
// 240, sensW 160 and sensH 120 give "disp 320x240, sensor 160x120".
std::string geometryText(const capfmt::Geometry& g) {
  return "disp " + std::to_string(g.dispW) + "x" + std::to_string(g.dispH) + ", sensor " + std::to_string(g.sensW) +
         "x" + std::to_string(g.sensH);
}

// A negative pair index means that switch was not found; for example ffcOn 4, ffcOff -1 and not
// assumed give "on before pair 4, off none".
std::string ffcText(const Capture& cap) {
  auto one = [](int pair) { return pair < 0 ? std::string("none") : "before pair " + std::to_string(pair); };
  return "on " + one(cap.ffcOn) + ", off " + one(cap.ffcOff) + (cap.ffcAssumed ? " (assumed: no report)" : "");
}

// A linked page's control for opening the capture folder (the page script
// reads the files the user picks), and what opening it adds.
std::string folderHtml(const Capture& cap) {
  // Rounds to the nearest MiB: adding half a MiB (2^19) before shifting right by 20. For example
  // 1,572,864 bytes plus 524,288 is 2,097,152, which shifts to 2; anything under 524,288 bytes
  // shows as 0.
  const uint64_t mib = (pairFilesBytes(cap) + (uint64_t{1} << 19)) >> 20;
  // The style sits inline because only a linked page has this section. The directory is escaped
  // because it is shown as element text. The webkitdirectory and multiple attributes let the
  // browser pick a whole folder rather than single files.
  return "<style>section.irp-folder { margin: 10px 0; padding: 6px 10px; border: 2px solid #1f4fbf; background: #f3f7ff; }"
         " label.irp-folder-open { font-weight: bold; }</style>"
         "<section id=\"irp-folder\" class=\"irp-folder\"><p>This page links to the capture in <code>" + escapeHtml(cap.dir) +
         "</code>: its pair files (" + std::to_string(mib) +
         " MiB) are not in the page. Open that folder here to see any file as typed values, the buffers as images "
         "and the pixel probe; the summary, relations, change grid, plots and contact sheet come from the page "
         "itself. The files stay on this computer.</p><label class=\"irp-folder-open\">Open the capture folder "
         "<input type=\"file\" id=\"irp-folder-input\" webkitdirectory multiple></label>"
         "<div id=\"irp-folder-status\" class=\"irp-status\" role=\"status\">No folder opened yet.</div></section>";
}

// Builds the string from the pointer and the given size, so every byte is copied, zero bytes
// included, and no terminator is needed.
std::string asset(const unsigned char* bytes, size_t size) { return std::string(reinterpret_cast<const char*>(bytes), size); }

}  // namespace

// Emits the page in a fixed order: head and styles, heading, contents bar, summary list, the
// optional folder section, notes, then the sections, the data elements and last the explorer
// script. Every section's HTML comes from `analysis` and `cap` as passed.
std::string buildPage(const Capture& cap, const Analysis& analysis, const std::string* reportText, PageFiles files) {
  // The explorer's CSS follows kStyle in the same style element, so its rules win over kStyle's at
  // equal specificity.
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>irprobe capture " +
                    escapeHtml(cap.dir) + "</title><style>" + kStyle + asset(kExplorerCss, kExplorerCssSize) +
                    "</style></head><body>";
  out += "<h1>irprobe capture</h1><p class=\"what-page\">What the camera SDK's memory held at each of the " +
         std::to_string(cap.pairs.size()) +
         " pairs of one irprobe run, before, during and after FFC (flat-field correction), and what changes when "
         "FFC switches. Press <kbd>?</kbd> for the keys.</p>";
  out += kContents;
  // These attributes hold the raw FFC indices, -1 included, while the manifest from appendPageData
  // writes null for an index outside the pairs.
  out += "<dl id=\"summary\" data-pairs=\"" + std::to_string(cap.pairs.size()) +
         "\" data-disp=\"" + std::to_string(cap.geo.dispW) + "x" + std::to_string(cap.geo.dispH) +
         "\" data-ffc-on=\"" + std::to_string(cap.ffcOn) + "\" data-ffc-off=\"" + std::to_string(cap.ffcOff) + "\">";
  out += "<dt>directory</dt><dd>" + escapeHtml(cap.dir) + "</dd>";
  out += "<dt>pairs</dt><dd>" + std::to_string(cap.pairs.size()) + "</dd>";
  out += "<dt>geometry</dt><dd>" + geometryText(cap.geo) + " (from " + escapeHtml(cap.geometryFrom) + ")</dd>";
  out += "<dt>FFC</dt><dd>" + ffcText(cap) + "</dd></dl>";
  // Only a linked page gets the folder section; an embedded page carries the pair files itself.
  if (files == PageFiles::Linked) out += folderHtml(cap);
  std::string notes;
  // A note with a negative pair gets no "pair N: " prefix, but its data-pair attribute still holds
  // that negative number.
  for (const Note& n : cap.notes)
    notes += "<li class=\"note\" data-pair=\"" + std::to_string(n.pair) + "\">" +
             (n.pair >= 0 ? "pair " + std::to_string(n.pair) + ": " : std::string()) + escapeHtml(n.text) + "</li>";
  // The Notes heading and list appear only when there is at least one note.
  if (!notes.empty()) out += "<h2>Notes</h2><ul id=\"notes\">" + notes + "</ul>";

  out += ffcSummaryHtml(cap, analysis.ffc);
  // A long run's grid and plots are drawn by the page script from per-pair
  // data (irp-views), aggregated to fit and zoomable to any range of pairs.
  const bool longRun = static_cast<int>(cap.pairs.size()) > kGridColumns;
  // Stay empty unless longRun; they are only read inside the longRun block below.
  std::string plotData, relationPlotData;
  out += "<h2 id=\"relations-title\">Relations</h2>" +
         relationsHtml(cap, analysis.relations, longRun ? &relationPlotData : nullptr);
  out += "<h2 id=\"changes-title\">What changed from one pair to the next</h2>";
  out += changeLegendHtml();
  // Wide tables scroll in their own box, never the page.
  out += "<div class=\"scroll-x\">" + changeViewHtml(cap, analysis.changes, analysis.relations.mixedPairs) + "</div>";
  // Left empty here; the contents bar's Explorer link points at it.
  out += "<section id=\"explorer\"></section>";
  out += "<h2 id=\"plots-title\">Over the pairs</h2><section id=\"plots\">" +
         plotsHtml(cap, longRun ? &plotData : nullptr) + "</section>";
  out += "<h2 id=\"contact-title\">Contact sheet</h2><p>RGB and callback images are shown with the SDK's blue-first "
         "byte order turned into RGB; raw and temperature views are false colour over each frame's own range.</p>";
  out += "<div class=\"scroll-x\">" + contactSheetHtml(cap) + "</div>";
  // plotData and relationPlotData are wrapped in brackets here, so each must be a comma-separated
  // list of JSON values with no brackets of its own. jsonForScript then rewrites any "</" so the
  // text cannot end the script element early.
  if (longRun)
    out += "<script id=\"irp-views\" type=\"application/json\">" +
           jsonForScript("{\"grid\": " + changeGridJson(cap, analysis.changes, analysis.relations.mixedPairs) +
                         ",\n\"plots\": [" + plotData + "],\n\"relation_plots\": [" + relationPlotData + "]}") +
           "</script>";
  // The classes JSON is built here and handed to appendPageData, which writes it into the manifest
  // beside the capture's file entries and blobs.
  appendPageData(out, cap, reportText, fieldClassesJson(analysis.fields), files);
  // The script comes after every section and data element, so all of them are already parsed when
  // it runs.
  out += "<script>" + asset(kExplorerJs, kExplorerJsSize) + "</script>";
  out += "</body></html>\n";
  return out;
}

}  // namespace irreport
