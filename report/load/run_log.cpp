// Reading a run's saved standard output: the capturing line, the FFC
// switches and, per pair, the lines the page plots or checks files against.
// Every line is matched whole against the tool's own line formats.
#include "load/run_log.h"

#include <cstring>

#include "format/capture_format.h"

namespace irreport {

namespace {

namespace line = capfmt::line;

// The literal text a format starts with, up to its first conversion.
std::string_view headOf(const char* format) {
  const char* pct = std::strchr(format, '%');
  std::string_view head(format, pct ? static_cast<size_t>(pct - format) : std::strlen(format));
  if (!head.empty() && head.back() == '\n') head.remove_suffix(1);
  return head;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The ptrs418x line: its head, then one slot piece per pointer.
const std::string& ptrsFormat() {
  static const std::string format = [] {
    std::string f = line::kPtrsHead;
    for (int i = 0; i < 8; ++i) f += line::kPtrsSlot;
    return f + "\n";
  }();
  return format;
}

// Matches the whole line against `format`, which has exactly `n` conversions.
bool matches(const char* format, std::string_view text, capfmt::LineValue* values, size_t n) {
  return capfmt::matchLine(format, text.data(), text.size(), values, n) == static_cast<int>(n);
}

uint32_t u32(const capfmt::LineValue& v) { return static_cast<uint32_t>(v.i); }
int32_t s32(const capfmt::LineValue& v) { return static_cast<int32_t>(v.i); }

std::string unreadable(size_t lineNo, const char* what, std::string_view text) {
  return "line " + std::to_string(lineNo) + " does not read as " + what + ": \"" + quoteInput(text, 120) + "\"";
}

// Whether the line is one the tool prints (any of its formats, the
// composed ptrs418x line included), whatever the report makes of it.
bool toolLine(std::string_view ln, capfmt::LineValue* values, size_t cap) {
  if (capfmt::matchLine(ptrsFormat().c_str(), ln.data(), ln.size(), values, cap) >= 0) return true;
  for (const capfmt::line::Named& l : capfmt::line::kAll)
    if (capfmt::matchLine(l.format, ln.data(), ln.size(), values, cap) >= 0) return true;
  return false;
}

// The lines of one kind a pair may have only once.
template <typename T>
void setOnce(std::optional<T>& slot, T value, LogPair& p, size_t lineNo, const char* what) {
  if (slot) p.problems.push_back("a second " + std::string(what) + " at line " + std::to_string(lineNo) + " (the later one is used)");
  slot = value;
}

void checkPoints(LogPair& p) {
  p.pointsComplete = p.points.size() == capfmt::kSamplePointCount;
  for (size_t k = 0; p.pointsComplete && k < p.points.size(); ++k) {
    const LogPoint& pt = p.points[k];
    const capfmt::SamplePoint& want = capfmt::kSamplePoints[k];
    p.pointsComplete = pt.x == want.x && pt.y == want.y && pt.rx == want.x / 2 && pt.ry == want.y / 2;
  }
  if (p.pointsComplete) return;
  if (p.points.size() != capfmt::kSamplePointCount)
    p.problems.push_back("the report has " + std::to_string(p.points.size()) + " sample points for it, not " +
                         std::to_string(capfmt::kSamplePointCount) + ": its points are left out of the plot");
  else
    p.problems.push_back("its sample points are not the tool's twelve in order: left out of the plot");
}

}  // namespace

std::string quoteInput(std::string_view text, size_t cap) {
  std::string out;
  const size_t n = text.size() < cap ? text.size() : cap;
  out.reserve(n + 3);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (n < text.size()) out += "...";
  return out;
}

namespace {

// The parser's state between lines.
struct Parse {
  RunLog log;
  bool sawCapturing = false;
  size_t capturingLine = 0;
  LogPair pending;          // the lines of one pair before its "[%d]" line
  bool pointsOpen = false;  // sample points go to the last pair read
  bool afterPairs = false;  // past the statistics line: the end-of-run lines
  size_t lineNo = 0;
  capfmt::LineValue v[16];
  std::string error;  // set: the text is not one run's report
};

bool readCapturing(Parse& st, std::string_view ln) {
  if (st.sawCapturing) {
    st.error = "the report holds more than one run (a second capturing line at line " + std::to_string(st.lineNo) +
               ", the first at line " + std::to_string(st.capturingLine) + ")";
    return false;
  }
  if (!matches(line::kCapturing, ln, st.v, 5)) {
    st.error = "the capturing line (line " + std::to_string(st.lineNo) + ") does not read: \"" + quoteInput(ln) + "\"";
    return false;
  }
  st.log.pairCount = s32(st.v[0]);
  st.log.dispW = s32(st.v[1]);
  st.log.dispH = s32(st.v[2]);
  st.log.sensW = s32(st.v[3]);
  st.log.sensH = s32(st.v[4]);
  st.sawCapturing = true;
  st.capturingLine = st.lineNo;
  return true;
}

void readPoint(Parse& st, std::string_view ln) {
  if (!st.pointsOpen) {
    st.log.problems.push_back(unreadable(st.lineNo, "a sample point of a pair (no pair line before it)", ln));
    return;
  }
  if (!matches(line::kPoint, ln, st.v, 9)) {
    st.log.pairs.back().problems.push_back(unreadable(st.lineNo, "a sample point", ln));
    return;
  }
  const capfmt::LineValue* v = st.v;
  st.log.pairs.back().points.push_back(
      {s32(v[0]), s32(v[1]), s32(v[2]), s32(v[3]), u32(v[4]), u32(v[5]), u32(v[6]), v[7].f, v[8].f});
}

// A pair line closes the pair whose lines came before it.
bool readPair(Parse& st, std::string_view ln) {
  const capfmt::LineValue* v = st.v;
  if (!matches(line::kPair, ln, st.v, 7) || v[0].i < 0) {
    st.log.problems.push_back(unreadable(st.lineNo, "a pair line", ln) + "; the lines before it are left out");
    st.pending = LogPair{};
    return true;
  }
  LogPair& p = st.pending;
  p.index = s32(v[0]);
  if (!st.log.pairs.empty() && p.index <= st.log.pairs.back().index) {
    st.error = "the report holds more than one run (pair [" + std::to_string(p.index) + "] follows pair [" +
               std::to_string(st.log.pairs.back().index) + "] at line " + std::to_string(st.lineNo) + ")";
    return false;
  }
  p.frames = s32(v[1]);
  p.fcnt = u32(v[2]);
  p.rcRgb = s32(v[3]);
  p.rcTemp = s32(v[4]);
  p.cbW = s32(v[5]);
  p.cbH = s32(v[6]);
  st.log.pairs.push_back(std::move(p));
  st.pointsOpen = true;
  st.pending = LogPair{};
  return true;
}

void readPtrs(Parse& st, std::string_view ln) {
  LogPair& p = st.pending;
  bool ok = matches(ptrsFormat().c_str(), ln, st.v, 16);
  std::array<uint64_t, 8> slots{};
  for (size_t i = 0; ok && i < 8; ++i) {
    ok = st.v[2 * i].i == static_cast<int64_t>(i);
    slots[i] = st.v[2 * i + 1].p;
  }
  if (ok)
    setOnce(p.ptrs, slots, p, st.lineNo, "ptrs418x line");
  else
    p.problems.push_back(unreadable(st.lineNo, "a ptrs418x line", ln));
}

// The lines of a pair before its pair line; false when `ln` is none of them.
bool readPairDetail(Parse& st, std::string_view ln) {
  LogPair& p = st.pending;
  const capfmt::LineValue* v = st.v;
  const size_t lineNo = st.lineNo;
  if (startsWith(ln, headOf(line::kCnt))) {
    if (matches(line::kCnt, ln, st.v, 4))
      setOnce(p.cnt, std::array<uint32_t, 4>{u32(v[0]), u32(v[1]), u32(v[2]), u32(v[3])}, p, lineNo, "cnt line");
    else
      p.problems.push_back(unreadable(lineNo, "a cnt line", ln) + "; the cnt file is not checked against it");
  } else if (startsWith(ln, headOf(line::kWindow))) {
    if (matches(line::kWindow, ln, st.v, 9)) {
      std::array<uint32_t, 9> w{};
      for (size_t i = 0; i < 9; ++i) w[i] = u32(v[i]);
      setOnce(p.window, w, p, lineNo, "window line");
    } else {
      p.problems.push_back(unreadable(lineNo, "a window line", ln) + "; the win file is not checked against it");
    }
  } else if (startsWith(ln, line::kPtrsHead)) {
    readPtrs(st, ln);
  } else if (startsWith(ln, headOf(line::kModes))) {
    if (matches(line::kModes, ln, st.v, 7))
      setOnce(p.refp, v[5].p, p, lineNo, "modes line");
    else
      p.problems.push_back(unreadable(lineNo, "a modes line", ln));
  } else if (startsWith(ln, headOf(line::kNsegsTable))) {
    if (matches(line::kNsegsTable, ln, st.v, 2))
      setOnce(p.nsegs, u32(v[0]), p, lineNo, "nsegs table_bytes line");
    else if (!matches(line::kNsegsPointers, ln, st.v, 3))
      p.problems.push_back(unreadable(lineNo, "an nsegs line", ln));
  } else {
    return false;
  }
  return true;
}

// One line of the report; false when it shows the text is not one run's.
bool readLine(Parse& st, std::string_view ln) {
  if (startsWith(ln, headOf(line::kCapturing))) return readCapturing(st, ln);
  if (!st.sawCapturing) return true;
  // Sample points follow their pair's "[%d]" line without a break.
  const bool isPoint = startsWith(ln, headOf(line::kPoint));
  if (!isPoint) st.pointsOpen = false;
  if (isPoint) {
    readPoint(st, ln);
  } else if (startsWith(ln, headOf(line::kTriggerFFCAddress))) {
    if (matches(line::kTriggerFFCAddress, ln, st.v, 1))
      st.log.ffcBound = st.v[0].p != 0;
    else
      st.log.problems.push_back(unreadable(st.lineNo, "the TriggerFFC address line", ln));
  } else if (matches(line::kFfcOn, ln, st.v, 0)) {
    st.pending.ffc = 1;
  } else if (matches(line::kFfcOff, ln, st.v, 0)) {
    st.pending.ffc = 0;
  } else if (startsWith(ln, ">>> ")) {
    st.pending.problems.push_back(unreadable(st.lineNo, "an FFC switch", ln));
  } else if (startsWith(ln, headOf(line::kPair))) {
    return readPair(st, ln);
  } else if (!readPairDetail(st, ln) && !toolLine(ln, st.v, std::size(st.v))) {
    // Damage anywhere in a line, its label included, is noted: with the pair
    // whose lines come next, or with the run once the pairs are over.
    const std::string why = unreadable(st.lineNo, "any line irprobe prints", ln);
    if (st.afterPairs)
      st.log.problems.push_back(why);
    else
      st.pending.problems.push_back(why);
  }
  if (!isPoint && startsWith(ln, headOf(line::kFrameStats))) st.afterPairs = true;
  return true;
}

// Why a text without a capturing line is no report.
std::string noCapturingLine(const std::string& text) {
  if (!startsWith(text, "T="))
    return "no \"capturing N pairs (disp WxH, sensor WxH)...\" line: not the standard output of an irprobe run";
  // The tool's start-up lines without a capture: say how the run ended.
  std::string_view lastLine(text.data(), text.find_last_not_of("\r\n") + 1);
  const size_t lf = lastLine.find_last_of('\n');
  if (lf != std::string_view::npos) lastLine.remove_prefix(lf + 1);
  if (!lastLine.empty() && lastLine.back() == '\r') lastLine.remove_suffix(1);
  return "the run never started capturing (its last line: \"" + quoteInput(lastLine) + "\")";
}

bool possibleGeometry(const RunLog& log, std::string& error) {
  const capfmt::Geometry settled = capfmt::settleGeometry(log.dispW, log.dispH);
  if (settled.dispW == log.dispW && settled.dispH == log.dispH && settled.sensW == log.sensW && settled.sensH == log.sensH)
    return true;
  error = "the capturing line gives an impossible geometry (disp " + std::to_string(log.dispW) + "x" +
          std::to_string(log.dispH) + ", sensor " + std::to_string(log.sensW) + "x" + std::to_string(log.sensH) + ")";
  return false;
}

}  // namespace

std::optional<RunLog> parseRunLog(const std::string& text, std::string& error) {
  Parse st;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view ln(text.data() + pos, end - pos);
    pos = end + 1;
    ++st.lineNo;
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    if (!readLine(st, ln)) {
      error = st.error;
      return std::nullopt;
    }
  }
  if (!st.sawCapturing) {
    error = noCapturingLine(text);
    return std::nullopt;
  }
  if (!possibleGeometry(st.log, error)) return std::nullopt;
  const LogPair& left = st.pending;
  if (left.cnt || left.window || left.ptrs || left.refp || left.nsegs || !left.problems.empty())
    st.log.problems.push_back("the report ends with lines of a pair that has no pair line: left out");
  for (LogPair& p : st.log.pairs) checkPoints(p);
  return std::move(st.log);
}

}  // namespace irreport
