// Reading a run's saved standard output: the capturing line, the FFC
// switches and, per pair, the lines the page plots or checks files against.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace irreport {

struct LogPoint {
  int x = 0, y = 0, rx = 0, ry = 0;
  uint32_t raw = 0, gray = 0, temp32 = 0;
  double tempRaw = 0, tempArm = 0;
};

struct LogPair {
  int index = -1;
  int ffc = -1;  // 1: ">>> TriggerFFC(1)" came before this pair, 0: "(0)", -1: none
  int frames = 0;
  uint32_t fcnt = 0;
  int rcRgb = 0, rcTemp = 0, cbW = 0, cbH = 0;
  std::optional<std::array<uint32_t, 4>> cnt;     // e0 f10 globframe ffcstate
  std::optional<std::array<uint32_t, 9>> window;  // hi lo span pixels comp_off shift gain sm ref
  std::optional<std::array<uint64_t, 8>> ptrs;    // the ptrs418x slots
  std::optional<uint64_t> refp;
  std::optional<uint32_t> nsegs;  // the "nsegs=%u table_bytes=%u" line: what sized the thr and gain files
  std::vector<LogPoint> points;
  bool pointsComplete = false;  // the twelve sample points, each where the tool reads it
  std::vector<std::string> problems;  // this pair's lines that did not read, for notes
};

struct RunLog {
  int pairCount = 0;
  int dispW = 0, dispH = 0, sensW = 0, sensH = 0;
  bool ffcBound = false;  // "TriggerFFC=" printed a non-null address
  std::vector<LogPair> pairs;  // in the order of their "[%d]" lines, indices ascending
  std::vector<std::string> problems;  // lines outside any pair that did not read
};

// Parses the text of a saved report (LF or CR LF line ends) with the
// capture format's line matcher: a number that does not fit its field makes
// the line unreadable, never a wrapped value. A line the page uses that does
// not read is kept as a problem of its pair (or of the run). Returns an
// empty optional with a one-line `error` when the text is not the report of
// one irprobe run (no capturing line, or a second run appended).
std::optional<RunLog> parseRunLog(const std::string& text, std::string& error);

// Input text as a one-line error or note may quote it: at most `cap` bytes
// (then "..."), control characters shown as '?'.
std::string quoteInput(std::string_view text, size_t cap = 200);

}  // namespace irreport
