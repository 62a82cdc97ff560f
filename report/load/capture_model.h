// A capture as the page shows it: geometry, the pairs' files, the FFC pairs,
// the saved report when given, and the notes about anything that is off.
#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/capture_format.h"
#include "load/capture_files.h"
#include "load/run_log.h"

namespace irreport {

struct Note {
  int pair = -1;  // -1: about the whole capture
  std::string text;
};

struct Capture {
  std::string dir;
  capfmt::Geometry geo{};
  std::string geometryFrom;  // where the geometry was taken from
  std::optional<RunLog> log;
  std::string reportText;  // the saved report's bytes as read, when given
  std::vector<PairFiles> pairs;  // one per pair index 0..N-1; a pair without files has none
  bool held = true;              // the files' bytes are in memory (else read on demand)
  int ffcOn = -1, ffcOff = -1;   // pair indices, -1 when there was no switch
  bool ffcAssumed = false;       // no report: taken from the pair count
  std::vector<Note> notes;
  std::map<std::pair<int, std::string>, std::string> fileIssues;  // (pair, ext) -> what is wrong with it
};

// The capture format's geometry rule (capfmt::settleGeometry) applied to the
// width and height of a .hdr file. Nullopt when the header is too short to
// hold them.
std::optional<capfmt::Geometry> geometryFromHeader(const std::vector<uint8_t>& hdr);

// Up to this many bytes of pair files the loader reads them all and holds
// them; a larger capture is read file by file as each step needs it.
constexpr uint64_t kDefaultHoldBudget = uint64_t{512} << 20;

struct LoadOptions {
  uint64_t holdBudget = kDefaultHoldBudget;
};

// Loads CAPTURE_DIR and, when given, the saved standard output. Returns
// nullopt with a one-line `error` when the input cannot make a page.
std::optional<Capture> loadCapture(const std::filesystem::path& dir, const std::filesystem::path* logPath,
                                   std::string& error, const LoadOptions& options = {});

// The report's entry for a pair, or null.
const LogPair* findLogPair(const Capture& cap, int index);

// What capfmt::fileBytes takes for pair `index`: the capture's geometry and,
// from the report's lines for the pair, its nsegs and callback image size.
capfmt::SizeInputs pairSizeInputs(const Capture& cap, int index);

// The full size of pair `index`'s file of `kind`, or nullopt when it depends
// on what the report does not say for that pair (nsegs for thr and gain, the
// cb= size for cbrgb).
std::optional<uint64_t> pairFileBytes(const Capture& cap, int index, const capfmt::FileKind& kind);

// The display as a 3-byte image: what a callback image holds when the report
// gives no cb= size.
uint64_t displayColourBytes(const capfmt::Geometry& geo);

// The issue noted for one file, or null.
const std::string* findIssue(const Capture& cap, int pair, const std::string& ext);

}  // namespace irreport
