// The change view: the changes from one pair to the next as a coloured grid
// with the FFC pairs marked.
#include "output/change_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/html_text.h"
#include "output/json_text.h"

namespace irreport {

namespace {

// The value goes through unsigned long long, so a negative input prints as its two's-complement
// bit pattern, not with a minus sign.
std::string hex(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Each class comes with a leading space so the result can be appended straight onto an existing
// class list. A pair that is both the FFC-on and the FFC-off pair gets both classes, and a switch
// index of -1 matches no pair.
std::string ffcClass(const Capture& cap, int pair) {
  std::string c;
  if (pair == cap.ffcOn) c += " ffc-on";
  if (pair == cap.ffcOff) c += " ffc-off";
  return c;
}

// Pale yellow for a single byte through red for the whole table; a log scale
// so that a few changed words still stand out.
std::string cellColour(double fraction) {
  // t runs from 0 at a share of 1e-4 (log10 = -4) to 1 at a share of 1 (log10 = 0), moving hue
  // from 58 to 0 and lightness from 84% to 44%. Worked: 0.01 gives t = 0.5, so hsl(29,95%,64%).
  // Zero is floored at 1e-9 before the log, so it clamps to t = 0, the same pale yellow as any
  // share at or below 1e-4.
  const double t = std::clamp((std::log10(std::max(fraction, 1e-9)) + 4.0) / 4.0, 0.0, 1.0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "hsl(%.0f,95%%,%.0f%%)", 58.0 - 58.0 * t, 84.0 - 40.0 * t);
  return buf;
}

std::string percentText(double fraction) {
  // Empty when nothing differs. Under 1% the text is &lt;1%, already escaped for HTML. Otherwise
  // it is a rounded whole percent: 0.0123 gives "1%" and 0.5 gives "50%".
  if (fraction <= 0) return "";
  if (fraction < 0.01) return "&lt;1%";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", fraction * 100);
  return buf;
}

std::string cellHtml(const Capture& cap, const TableChanges& t, int pair) {
  // t.cells is indexed by pair number, so it must hold an entry for every pair of the capture.
  const ChangeCell& c = t.cells[static_cast<size_t>(pair)];
  const std::string p = std::to_string(pair);
  // A noted issue for this pair's file both turns on the odd-size look and is appended to the
  // hover title after a semicolon.
  const std::string* issue = findIssue(cap, pair, t.table);
  const std::string warn = issue ? "; " + *issue : "";
  const double f = diffFraction(c.diff);
  const CellLook look = cellLook(c.state, f, issue != nullptr);
  std::string attrs = " data-pair=\"" + p + "\"";
  std::string title;
  switch (c.state) {
    case CellState::NoFile:
      title = "pair " + p + ": no file";
      break;
    case CellState::First:
      title = "pair " + p + ": " + std::to_string(c.size) + " bytes, nothing before it to compare with";
      break;
    case CellState::Appeared:
    case CellState::Gone:
    case CellState::Compared:
      // Only the states that compare with the previous pair carry the differing-byte count. A
      // negative firstOffset means there is no offset to report, so data-first-diff is left out.
      attrs += " data-diff-bytes=\"" + std::to_string(c.diff.differing) + "\"";
      if (c.diff.firstOffset >= 0) attrs += " data-first-diff=\"" + hex(c.diff.firstOffset) + "\"";
      if (c.state == CellState::Appeared)
        title = "pair " + p + ": file appears (" + std::to_string(c.size) + " bytes; none in pair " +
                std::to_string(pair - 1) + ")";
      else if (c.state == CellState::Gone)
        title = "pair " + p + ": no file (pair " + std::to_string(pair - 1) + " had one)";
      else if (c.diff.differing == 0)
        title = "pair " + p + ": identical to pair " + std::to_string(pair - 1) + " (" + std::to_string(c.size) + " bytes)";
      else
        title = "pair " + p + ": " + std::to_string(c.diff.differing) + " of " + std::to_string(c.diff.span) +
                " bytes differ from pair " + std::to_string(pair - 1) + " (" + look.percent + "%), first at " +
                hex(c.diff.firstOffset);
      break;
  }
  const std::string style = look.colour.empty() ? "" : " style=\"background:" + look.colour + "\"";
  // data-ext / data-pair: what the explorer opens when the cell is clicked.
  return "<td class=\"" + look.cls + ffcClass(cap, pair) + "\"" + attrs + style + " title=\"" + escapeHtml(title + warn) +
         "\" data-ext=\"" + t.table + "\">" + look.text + "</td>";
}

// One row for the pairs that mix frames: the files from another frame than
// raw, the evidence on hover. None when every pair is whole.
std::string mixedRowHtml(const Capture& cap, const std::vector<PairMix>& mixed) {
  if (mixed.empty()) return {};
  const int n = static_cast<int>(cap.pairs.size());
  std::string out = "<tr class=\"mixed-frames\"><th class=\"table-name\" title=\"files from another frame than the "
                    "pair's raw, told from the relations that hold in the other pairs\">mixed frames</th>";
  size_t next = 0;
  for (int i = 0; i < n; ++i) {
    while (next < mixed.size() && mixed[next].pair < i) ++next;
    // Every pair column gets a cell, empty when the pair is not mixed, so this row lines up with
    // the grid's pair columns.
    if (next == mixed.size() || mixed[next].pair != i) {
      out += "<td class=\"mix-none" + ffcClass(cap, i) + "\"></td>";
      continue;
    }
    const PairMix& m = mixed[next];
    std::string files;
    for (const std::string& f : m.mixed) files += (files.empty() ? "" : ", ") + f;
    out += "<td class=\"mix" + ffcClass(cap, i) + "\" data-pair=\"" + std::to_string(i) + "\" title=\"" +
           escapeHtml("pair " + std::to_string(i) + ": " + files + " from another frame than raw (" + m.evidence + ")") +
           "\">" + escapeHtml(files) + "</td>";
  }
  return out + "</tr>";
}

}  // namespace

CellLook cellLook(CellState state, double fraction, bool oddSize) {
  CellLook look;
  look.cls = "cell";
  switch (state) {
    case CellState::NoFile: look.cls += " c-none"; break;
    case CellState::First: look.cls += " c-first"; break;
    case CellState::Appeared: look.cls += " c-appeared"; look.text = "new"; break;
    case CellState::Gone: look.cls += " c-gone"; look.text = "gone"; break;
    case CellState::Compared:
      look.cls += fraction > 0 ? " c-changed" : " c-same";
      look.text = percentText(fraction);
      break;
  }
  // Colour and the two-decimal percent are set only for states compared with the previous pair;
  // 0.1234 gives "12.34". NoFile and First stay uncoloured whatever fraction is passed.
  const bool compared = state == CellState::Appeared || state == CellState::Gone || state == CellState::Compared;
  if (compared && fraction > 0) {
    look.colour = cellColour(fraction);
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.2f", fraction * 100);
    look.percent = pct;
  }
  // The mark is appended to whatever text the state gave, so it reads "new!", "3%!", or just "!"
  // for a state with no text.
  if (oddSize) {
    look.cls += " c-odd-size";
    look.text += "!";
  }
  return look;
}

int64_t cellCode(const ChangeCell& c) {
  const int64_t state = static_cast<int64_t>(c.state);
  // The test is on the differing count, not on the rounded share, so any differing byte yields a
  // code above the bare state.
  if (c.diff.differing == 0) return state;
  // The share is at least 1, so a tiny nonzero fraction still differs from identical. Worked: a
  // fraction of 0.5 gives a share of 50000, so the code is state + 400000. The page recovers the
  // state as code % 8 and the share as code / 8, which holds while the state value stays below 8.
  const int64_t share = std::max<int64_t>(1, std::llround(diffFraction(c.diff) * 1e5));
  return state + 8 * share;
}

std::string changeLegendHtml() {
  // The samples come from cellColour itself, so the legend matches the grid; a fraction of 0 is
  // clamped to the palest colour.
  auto sample = [](double fraction, const char* text) {
    return "<span style=\"background:" + cellColour(fraction) + "\">" + text + "</span>";
  };
  return "<p class=\"legend-bar\">Each cell compares a pair's file with the previous pair's: colour and text give the "
         "share of bytes that differ (hover for the count and the first differing offset). " +
         sample(0, "a few bytes") + sample(0.01, "1%") + sample(1, "all bytes") +
         "<span style=\"background:#f6f6f6\">identical</span>"
         "<span class=\"ffc-on\" style=\"border-left:3px solid #0a7d2c\">FFC on</span>"
         "<span style=\"border-left:3px solid #1f4fbf\">FFC off</span> "
         "! marks a file of an unexpected size.</p>";
}

std::string changeViewHtml(const Capture& cap, const std::vector<TableChanges>& changes, const std::vector<PairMix>& mixed) {
  const int n = static_cast<int>(cap.pairs.size());
  // Above kGridColumns pairs only a placeholder div is written here. The unchanged and
  // never-dumped lists below are still built in both modes.
  const bool drawHere = n <= kGridColumns;
  // A long run's table#changes is made by the page script in place of the slot.
  std::string out = drawHere ? "<table id=\"changes\" class=\"changes\"><thead><tr><th class=\"table-name\">table</th>"
                             : "<div id=\"changes-slot\" class=\"note\">The grid of " + std::to_string(n) +
                                   " pairs is drawn by the page's script.";
  for (int i = 0; drawHere && i < n; ++i) {
    std::string cls = "pair" + ffcClass(cap, i);
    std::string mark;
    if (i == cap.ffcOn) mark += "<span class=\"ffc-mark\">FFC on</span>";
    if (i == cap.ffcOff) mark += "<span class=\"ffc-mark\">FFC off</span>";
    out += "<th class=\"" + cls + "\" data-pair=\"" + std::to_string(i) + "\">" + mark + std::to_string(i) + "</th>";
  }
  if (drawHere) out += "</tr></thead><tbody>";
  std::string unchanged, never;
  for (const TableChanges& t : changes) {
    if (!t.everPresent) {
      never += "<li data-table=\"" + t.table + "\">" + t.table + "</li>";
      continue;
    }
    // size is the largest file size over the pairs that hold the file, and pairsWith is how many
    // pairs that is. Both are counted before the table goes to the unchanged list or to the grid.
    size_t size = 0, pairsWith = 0;
    for (const ChangeCell& c : t.cells)
      if (c.state != CellState::NoFile && c.state != CellState::Gone) {
        size = std::max(size, c.size);
        ++pairsWith;
      }
    if (!t.everChanges) {
      unchanged += "<li data-table=\"" + t.table + "\"><b>" + t.table + "</b> (" + std::to_string(size) + " bytes, " +
                   std::to_string(pairsWith) + " of " + std::to_string(n) + " pairs)</li>";
      continue;
    }
    std::string ffcAttr;
    // Records how many bytes changed at the FFC-on pair, or 0 when that pair holds the table's
    // first file. It is skipped when no FFC-on pair lies within 0..n-1.
    if (cap.ffcOn >= 0 && cap.ffcOn < n) {
      const ChangeCell& c = t.cells[static_cast<size_t>(cap.ffcOn)];
      ffcAttr = " data-ffc-on-diff=\"" + std::to_string(c.state == CellState::First ? 0 : c.diff.differing) + "\"";
    }
    if (!drawHere) continue;  // the page script draws the rows from changeGridJson
    out += "<tr data-table=\"" + t.table + "\"" + ffcAttr + "><th class=\"table-name\" title=\"up to " +
           std::to_string(size) + " bytes\">" + t.table + "</th>";
    for (int i = 0; i < n; ++i) out += cellHtml(cap, t, i);
    out += "</tr>";
  }
  out += drawHere ? mixedRowHtml(cap, mixed) + "</tbody></table>" : "</div>";
  // The unchanged heading and list are always emitted, even when empty. The never-dumped ones
  // appear only when some table was never present.
  out += "<h3>Tables that never change</h3><ul id=\"unchanged\" class=\"tables\">" + unchanged + "</ul>";
  if (!never.empty()) out += "<h3>Not dumped in any pair</h3><ul id=\"never-dumped\" class=\"tables\">" + never + "</ul>";
  return out;
}

std::string changeGridJson(const Capture& cap, const std::vector<TableChanges>& changes,
                           const std::vector<PairMix>& mixed) {
  const int n = static_cast<int>(cap.pairs.size());
  // A switch index outside 0..n-1 becomes JSON null.
  auto pairOrNull = [&](int p) { return p < 0 || p >= n ? std::string("null") : std::to_string(p); };
  std::string j = "{\"pairs\": " + std::to_string(n) + ", \"ffc_on\": " + pairOrNull(cap.ffcOn) +
                  ", \"ffc_off\": " + pairOrNull(cap.ffcOff) + ", \"columns\": " + std::to_string(kGridColumns) +
                  ",\n\"tables\": [";
  std::string odd;
  bool firstTable = true;
  for (const TableChanges& t : changes) {
    // These are the same tables as the HTML grid rows: present in some pair and changing in some
    // pair.
    if (!t.everPresent || !t.everChanges) continue;
    size_t size = 0;
    std::string cells, notes;
    for (int i = 0; i < n; ++i) {
      const ChangeCell& c = t.cells[static_cast<size_t>(i)];
      if (c.state != CellState::NoFile && c.state != CellState::Gone) size = std::max(size, c.size);
      if (i) cells += ',';
      cells += std::to_string(cellCode(c));
      // Pair numbers become quoted strings because JSON object keys must be strings. A table
      // without any issue is left out of "odd" entirely.
      if (const std::string* issue = findIssue(cap, i, t.table))
        notes += std::string(notes.empty() ? "" : ", ") + jsonString(std::to_string(i)) + ": " + jsonString(*issue);
    }
    j += std::string(firstTable ? "" : ",\n") + "{\"table\": " + jsonString(t.table) + ", \"size\": " +
         std::to_string(size) + ", \"cells\": [" + cells + "]}";
    if (!notes.empty()) odd += std::string(odd.empty() ? "" : ", ") + jsonString(t.table) + ": {" + notes + "}";
    firstTable = false;
  }
  j += "],\n\"odd\": {" + odd + "},\n\"mixed\": [";
  for (size_t k = 0; k < mixed.size(); ++k) {
    std::string files;
    for (const std::string& f : mixed[k].mixed) files += (files.empty() ? "" : ", ") + f;
    j += std::string(k ? ",\n" : "") + "{\"pair\": " + std::to_string(mixed[k].pair) + ", \"files\": " +
         jsonString(files) + ", \"evidence\": " + jsonString(mixed[k].evidence) + "}";
  }
  return j + "]}";
}

}  // namespace irreport
