// The contact sheet: one row per pair with its images as embedded PNGs; a
// long run shows a bounded choice of pairs.
#include "output/contact_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "output/base64.h"
#include "format/capture_format.h"
#include "output/html_text.h"
#include "output/image_views.h"
#include "output/png_writer.h"

namespace irreport {

namespace {

std::string pairFile(int pair, const char* ext) {
  // If the name cannot be formatted, the caller still gets readable text, the generic "pair file",
  // for its messages.
  char buf[capfmt::kPairNameCap + 16];
  return capfmt::pairFileName(buf, sizeof buf, pair, ext) ? buf : std::string("pair file");
}

std::string dataUri(const std::vector<uint8_t>& png) { return "data:image/png;base64," + base64(png.data(), png.size()); }

std::string figure(const char* kind, const std::vector<uint8_t>& png, int w, int h, const std::string& caption,
                   const std::string& download = "") {
  // An empty PNG is taken as an encoding failure, and a failure cell replaces the whole figure.
  if (png.empty()) return std::string("<td class=\"img missing\" data-kind=\"") + kind + "\">PNG encoding failed</td>";
  std::string img = "<img src=\"" + dataUri(png) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
                    std::to_string(h) + "\" alt=\"" + kind + "\">";
  // The link takes the image's own data when clicked, so the PNG is embedded once.
  if (!download.empty())
    img = "<a download=\"" + download + "\" href=\"#\" onclick=\"this.href=this.firstChild.src\">" + img + "</a>";
  return std::string("<td class=\"img\" data-kind=\"") + kind + "\"><figure>" + img + "<figcaption>" +
         escapeHtml(caption) + "</figcaption></figure></td>";
}

std::string missing(const char* kind, const std::string& why) {
  return std::string("<td class=\"img missing\" data-kind=\"") + kind + "\">" + escapeHtml(why) + "</td>";
}

// The file when it exists with exactly `bytes` bytes and nothing is noted
// against it; else why not.
Bytes exactFile(const Capture& cap, const PairFiles& p, const char* ext, size_t bytes, std::string& why) {
  // Checks run in a fixed order: a noted issue rules the file out even at the right size, then
  // absence, then a size other than the expected count, then a zero expected size, and last a
  // re-read that no longer matches the listed size. Each failure writes why and returns null;
  // success leaves why untouched.
  const DumpFile* f = findFile(p, ext);
  const std::string* issue = findIssue(cap, p.index, ext);
  if (issue) {
    why = pairFile(p.index, ext) + " " + *issue;
    return nullptr;
  }
  if (!f) {
    why = "no " + pairFile(p.index, ext);
    return nullptr;
  }
  if (f->size != bytes) {
    why = pairFile(p.index, ext) + " holds " + std::to_string(f->size) + " of " + std::to_string(bytes) + " bytes";
    return nullptr;
  }
  if (bytes == 0) {
    why = pairFile(p.index, ext) + " is empty";
    return nullptr;
  }
  Bytes read = fileBytes(*f);
  if (read->size() != bytes) {
    why = pairFile(p.index, ext) + " can no longer be read as it was listed";
    return nullptr;
  }
  return read;
}

std::string rangeText(ValueRange r) { return "range " + std::to_string(r.lo) + ".." + std::to_string(r.hi); }

std::string cbCell(const Capture& cap, const PairFiles& p) {
  const Bytes f = pairBytes(p, "cbrgb");
  const std::string name = pairFile(p.index, "cbrgb");
  if (const std::string* issue = findIssue(cap, p.index, "cbrgb")) return missing("cbrgb", name + " " + *issue);
  if (!f) return missing("cbrgb", "no " + name);
  const size_t size = f->size();
  if (size == 0) return missing("cbrgb", name + " is empty: no callback image yet");
  int w = 0, h = 0;
  std::string from;
  const LogPair* lp = findLogPair(cap, p.index);
  // The callback size from the log is used only when the byte count the log gives for this file
  // equals the file's actual size. Otherwise the display size is tried, and a file that fits
  // neither gets no image.
  const auto cbBytes = pairFileBytes(cap, p.index, *capfmt::findFileKind("cbrgb"));
  if (lp && cbBytes && *cbBytes == size) {
    w = lp->cbW;
    h = lp->cbH;
    from = "cb line";
  } else if (displayColourBytes(cap.geo) == size) {
    w = cap.geo.dispW;
    h = cap.geo.dispH;
    from = "display size";
  } else {
    return missing("cbrgb", name + " holds " + std::to_string(size) + " bytes, which fits neither the cb= size nor the display size");
  }
  const auto rgb = bgrToRgb(*f);
  return figure("cbrgb", encodePng(PngKind::Rgb8, w, h, rgb.data()), w, h,
                "callback " + std::to_string(w) + "x" + std::to_string(h) + " (" + from + ")");
}

std::string rowHtml(const Capture& cap, const PairFiles& p) {
  const capfmt::Geometry& g = cap.geo;
  // Pixel counts are multiplied in size_t so large geometries do not overflow int. The expected
  // byte counts below follow from them: gray takes 1 byte per display pixel, rgb 3, raw 2 per
  // sensor pixel and t32 4. For example, a 160x120 sensor expects 38400 raw bytes.
  const size_t disp = size_t(g.dispW) * size_t(g.dispH), sens = size_t(g.sensW) * size_t(g.sensH);
  std::string row = "<tr data-pair=\"" + std::to_string(p.index) + "\"><th>" + std::to_string(p.index);
  if (p.index == cap.ffcOn) row += "<br><span class=\"ffc-mark\">FFC on</span>";
  if (p.index == cap.ffcOff) row += "<br><span class=\"ffc-mark\">FFC off</span>";
  row += "</th>";
  // why is shared by every check in the row. exactFile sets it only on failure and each failure
  // branch uses it at once, so a stale reason never shows.
  std::string why;
  if (const Bytes f = exactFile(cap, p, "gray", disp, why))
    row += figure("gray", encodePng(PngKind::Gray8, g.dispW, g.dispH, f->data()), g.dispW, g.dispH, "gray");
  else
    row += missing("gray", why);
  if (const Bytes f = exactFile(cap, p, "rgb", disp * 3, why)) {
    const auto rgb = bgrToRgb(*f);
    row += figure("rgb", encodePng(PngKind::Rgb8, g.dispW, g.dispH, rgb.data()), g.dispW, g.dispH, "RGB24");
  } else {
    row += missing("rgb", why);
  }
  row += cbCell(cap, p);
  // One raw file feeds two columns: a 16-bit gray PNG offered for download and a false-colour
  // image over the words' own range. On failure both columns get the same reason, so the row keeps
  // one cell per header column.
  if (const Bytes f = exactFile(cap, p, "raw", sens * 2, why)) {
    const auto words = wordsU16(*f);
    const ValueRange r = rangeOf(words);
    row += figure("raw16", encodePng(PngKind::Gray16, g.sensW, g.sensH, words.data()), g.sensW, g.sensH,
                  "raw, 16-bit (click to save)", pairFile(p.index, "raw") + ".png");
    const auto colour = falseColour(words, r);
    row += figure("raw", encodePng(PngKind::Rgb8, g.sensW, g.sensH, colour.data()), g.sensW, g.sensH,
                  "raw " + rangeText(r));
  } else {
    row += missing("raw16", why) + missing("raw", why);
  }
  const LogPair* lp = findLogPair(cap, p.index);
  // A missing t32 file whose log pair has rc_temp=0 is explained as having no temperature map
  // instead of being reported as missing.
  if (!findFile(p, "t32") && lp && lp->rcTemp == 0) {
    row += missing("t32", "no temperature map (rc_temp=0)");
  } else if (const Bytes f = exactFile(cap, p, "t32", sens * 4, why)) {
    const auto words = wordsU32(*f);
    const ValueRange r = rangeOf(words);
    const auto colour = falseColour(words, r);
    row += figure("t32", encodePng(PngKind::Rgb8, g.sensW, g.sensH, colour.data()), g.sensW, g.sensH,
                  "t32 " + rangeText(r));
  } else {
    row += missing("t32", why);
  }
  std::string notes;
  for (const Note& n : cap.notes)
    if (n.pair == p.index) notes += "<li>" + escapeHtml(n.text) + "</li>";
  row += "<td class=\"pair-notes\">" + (notes.empty() ? std::string() : "<ul>" + notes + "</ul>") + "</td></tr>";
  return row;
}

}  // namespace

std::vector<int> contactPairs(const Capture& cap) {
  const int n = static_cast<int>(cap.pairs.size());
  std::vector<int> chosen;
  // At or below kContactAllPairs every pair is shown in order and no choice is made.
  if (n <= kContactAllPairs) {
    for (int i = 0; i < n; ++i) chosen.push_back(i);
    return chosen;
  }
  // add drops out-of-range pairs (such as sw - 1 when a switch is at pair 0), duplicates, and
  // anything after kContactRows are chosen. Earlier categories therefore take precedence, and
  // notes can use up the rows before the spacing step.
  auto add = [&](int pair) {
    if (pair >= 0 && pair < n && static_cast<int>(chosen.size()) < kContactRows &&
        std::find(chosen.begin(), chosen.end(), pair) == chosen.end())
      chosen.push_back(pair);
  };
  add(0);
  add(n - 1);
  for (int sw : {cap.ffcOn, cap.ffcOff})
    if (sw >= 0) {
      add(sw - 1);
      add(sw);
    }
  for (const Note& note : cap.notes) add(note.pair);
  // Evenly spaced over what is left, coarse to fine, until the rows are used.
  for (int parts = 2; static_cast<int>(chosen.size()) < kContactRows && parts <= n; parts *= 2)
    for (int k = 1; k < parts; k += 2) add(static_cast<int>(int64_t(n - 1) * k / parts));
  // The choice was made by priority: ends, switches, notes, then even spacing. For n = 101 the
  // spacing adds 50, then 25 and 75, then 12, 37, 62 and 87, computed in 64 bits. Sorting restores
  // pair order for the rows.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::string contactSheetHtml(const Capture& cap) {
  const std::vector<int> chosen = contactPairs(cap);
  std::string out;
  // The note about the choice appears only when some pairs are left out.
  if (chosen.size() < cap.pairs.size()) {
    std::string list;
    for (int p : chosen) list += std::string(list.empty() ? "" : ", ") + std::to_string(p);
    out += "<p id=\"contact-choice\" class=\"note\">Shown: " + std::to_string(chosen.size()) + " of the " +
           std::to_string(cap.pairs.size()) + " pairs (" + list +
           "): the first and last, those on each side of each FFC switch, those with notes and evenly spaced ones. "
           "The explorer's images show any pair.</p>";
  }
  out += "<table id=\"contact\"><thead><tr><th>pair</th><th>gray</th><th>RGB</th><th>callback</th>"
         "<th>raw 16-bit</th><th>raw</th><th>temperature</th><th>notes</th></tr></thead><tbody>";
  for (int p : chosen) out += rowHtml(cap, cap.pairs[static_cast<size_t>(p)]);
  return out + "</tbody></table>";
}

}  // namespace irreport
