// A capture as the page shows it: geometry, the pairs' files, the FFC pairs,
// the saved report when given, and the notes about anything that is off.
#include "load/capture_model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

#include "format/capture_format.h"
#include "load/input_file.h"

namespace irreport {

namespace {

// File times are only ever a hint (a copy or a touch changes them): a file
// this much older than most files of its pair, or a pair this much older
// than the pair before it, is noted as perhaps an earlier run's, and kept.
constexpr auto kStaleGap = std::chrono::seconds(5);

// No run prints more than this; a longer file is not a report.
constexpr uint64_t kMaxReportBytes = uint64_t{64} << 20;

// One page shows at most this many pairs.
constexpr size_t kMaxPairs = 100000;

// Without a report, a pair index beyond this many slots per present pair
// (plus the slack) lies past a gap no run leaves: the pairs from there on are
// an earlier run's. It also keeps the pair table proportional to the files.
constexpr size_t kSlotsPerPresentPair = 2;
constexpr size_t kGapSlack = 16;

std::string pairName(int index) {
  char buf[capfmt::kPairNameCap];
  return capfmt::pairName(buf, sizeof buf, index);
}

std::string fileName(int index, const std::string& ext) { return pairName(index) + "." + ext; }

// The time most of a pair's files have (the median), so that one file
// written or touched later moves nothing.
std::filesystem::file_time_type typicalTimeOf(const PairFiles& p) {
  std::vector<std::filesystem::file_time_type> times;
  for (const auto& [ext, f] : p.files) times.push_back(f.mtime);
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

void note(Capture& cap, int pair, std::string text) { cap.notes.push_back({pair, std::move(text)}); }

void dropFile(Capture& cap, PairFiles& pair, const std::string& ext, const std::string& why) {
  if (pair.files.erase(ext)) note(cap, pair.index, fileName(pair.index, ext) + " " + why + "; not shown");
}

void fileIssue(Capture& cap, int pair, const std::string& ext, const std::string& issue) {
  cap.fileIssues[{pair, ext}] = issue;
  note(cap, pair, fileName(pair, ext) + " " + issue);
}

std::string geometryText(const capfmt::Geometry& g) { return std::to_string(g.dispW) + "x" + std::to_string(g.dispH); }

bool sameGeometry(const capfmt::Geometry& a, const capfmt::Geometry& b) {
  return a.dispW == b.dispW && a.dispH == b.dispH && a.sensW == b.sensW && a.sensH == b.sensH;
}

// Without a report: how many of the pairs found (ascending, only indices
// with files) belong to this run. The run starts at pair 0 and ends before
// a gap no run leaves; file times decide nothing.
size_t runPairsWithoutReport(const std::vector<PairFiles>& found, std::string& why) {
  for (size_t k = 0; k < found.size(); ++k) {
    const size_t index = static_cast<size_t>(found[k].index);
    if (index >= kSlotsPerPresentPair * (k + 1) + kGapSlack) {
      why = "lie past a gap of " + std::to_string(index - (k ? static_cast<size_t>(found[k - 1].index) + 1 : 0)) +
            " missing pairs";
      return k;
    }
  }
  return found.size();
}

// File times as hints: a pair whose files are mostly older than those of
// the pair before it, and a file older than most of its pair, are noted and
// kept. One file written or touched later moves nothing.
void noteFileTimes(Capture& cap) {
  for (size_t i = 1; i < cap.pairs.size(); ++i) {
    const PairFiles &a = cap.pairs[i - 1], &b = cap.pairs[i];
    if (!a.files.empty() && !b.files.empty() && typicalTimeOf(b) + kStaleGap < typicalTimeOf(a)) {
      note(cap, b.index,
           "the files of " + pairName(b.index) + " on are older than those of the pair before (an earlier run's?): kept");
      break;
    }
  }
  for (const PairFiles& p : cap.pairs) {
    if (p.files.empty()) continue;
    const auto typical = typicalTimeOf(p);
    for (const auto& [ext, f] : p.files)
      if (f.mtime + kStaleGap < typical)
        note(cap, p.index, fileName(p.index, ext) + " is older than most files of its pair (an earlier run's?): kept");
  }
}

// Compares a pair's report lines with its files; returns what disagrees.
std::string compareWithLog(const LogPair& lp, const PairFiles& pair, const capfmt::Geometry& geo, bool& checked) {
  std::ostringstream out;
  checked = false;
  const Bytes cnt = pairBytes(pair, "cnt");
  if (lp.cnt && cnt && cnt->size() == 16) {
    checked = true;
    for (size_t i = 0; i < 4; ++i)
      if (capfmt::u32At(*cnt, i * 4) != (*lp.cnt)[i]) {
        out << "cnt word " << i << " is " << capfmt::u32At(*cnt, i * 4) << " in the file, " << (*lp.cnt)[i]
            << " in the report; ";
        break;
      }
  }
  const Bytes win = pairBytes(pair, "win");
  if (lp.window && win && win->size() == 32) {
    checked = true;
    static const size_t kLineField[8] = {0, 1, 3, 4, 5, 6, 7, 8};  // the line has span as its third field
    for (size_t i = 0; i < 8; ++i)
      if (capfmt::u32At(*win, i * 4) != (*lp.window)[kLineField[i]]) {
        out << "win word " << i << " is " << capfmt::u32At(*win, i * 4) << " in the file, "
            << (*lp.window)[kLineField[i]] << " in the report; ";
        break;
      }
  }
  const Bytes raw = pairBytes(pair, "raw");
  const Bytes gray = pairBytes(pair, "gray");
  for (const LogPoint& pt : lp.points) {
    if (pt.x < 0 || pt.y < 0 || pt.x >= geo.dispW || pt.y >= geo.dispH) continue;
    if (raw && pt.rx >= 0 && pt.ry >= 0 && pt.rx < geo.sensW && pt.ry < geo.sensH) {
      const size_t ri = (static_cast<size_t>(pt.ry) * static_cast<size_t>(geo.sensW) + static_cast<size_t>(pt.rx)) * 2;
      if (ri + 1 < raw->size()) {
        checked = true;
        const uint32_t v = capfmt::u16At(*raw, ri);
        if (v != pt.raw) {
          out << "raw at (" << pt.rx << "," << pt.ry << ") is " << v << " in the file, " << pt.raw
              << " in the report; ";
          break;
        }
      }
    }
    const size_t gi = static_cast<size_t>(pt.y) * static_cast<size_t>(geo.dispW) + static_cast<size_t>(pt.x);
    if (gray && gi < gray->size()) {
      checked = true;
      if ((*gray)[gi] != pt.gray) {
        out << "gray at (" << pt.x << "," << pt.y << ") is " << unsigned{(*gray)[gi]} << " in the file, " << pt.gray
            << " in the report; ";
        break;
      }
    }
  }
  std::string s = out.str();
  if (s.size() >= 2) s.resize(s.size() - 2);
  return s;
}

// The size issue of one file of pair `pair`, or empty.
std::string sizeIssue(const Capture& cap, int pair, const std::string& ext, size_t got) {
  const capfmt::FileKind* kind = capfmt::findFileKind(ext.c_str());
  if (!kind) return "";
  const auto want = pairFileBytes(cap, pair, *kind);
  if (kind->size == capfmt::Size::Callback3) {
    // The delegate's last image: none yet, the size the pair line printed, or
    // (without that line) the display size.
    const LogPair* lp = findLogPair(cap, pair);
    if (got == 0 && lp && lp->cbW > 0 && lp->cbH > 0)
      return "is empty, although the report's cb=" + std::to_string(lp->cbW) + "x" + std::to_string(lp->cbH) +
             " says the callback had delivered an image";
    if (got == 0 || (want && got == *want) || got == displayColourBytes(cap.geo)) return "";
    return "holds " + std::to_string(got) + " bytes, which fits neither the cb= size nor the display size";
  }
  // thr and gain without the report's nsegs: at the largest they can be.
  const uint64_t bytes = want ? *want : capfmt::maxFileBytes(*kind);
  const LogPair* lp = findLogPair(cap, pair);
  const std::string by = want && lp && lp->nsegs && (kind->size == capfmt::Size::Thr || kind->size == capfmt::Size::Gain)
                             ? " the report's nsegs=" + std::to_string(*lp->nsegs) + " gives"
                             : " this geometry gives";
  if (got > bytes) return "holds " + std::to_string(got) + " bytes, more than the " + std::to_string(bytes) + by;
  if (got < bytes && !kind->prefixAllowed)
    return "holds " + std::to_string(got) + " of " + std::to_string(bytes) + " bytes: truncated";
  return "";
}

// Reads and parses the saved report into `cap`; false with `error` when it
// cannot be read or is not one run's report.
bool readReport(Capture& cap, const std::filesystem::path& logPath, std::string& error) {
  std::string text;
  const InputRead r = readInputText(logPath, kMaxReportBytes, text);
  if (r.status == ReadStatus::TooLarge) {
    error = "the report " + logPath.string() + " holds " + std::to_string(r.size) + " bytes, more than any run prints";
    return false;
  }
  if (r.status != ReadStatus::Ok) {
    error = "cannot read the report " + logPath.string() + ": it " + r.why;
    return false;
  }
  std::string why;
  cap.log = parseRunLog(text, why);
  if (!cap.log) {
    error = logPath.string() + ": " + why;
    return false;
  }
  cap.reportText = std::move(text);
  return true;
}

// Lays out this run's pairs in `cap` from the pairs found in `dir`; the rest
// are noted and left out without ever laying out slots up to their indices.
bool takeRunPairs(Capture& cap, std::vector<PairFiles>& found, const std::filesystem::path& dir, std::string& error) {
  size_t inRun = 0;
  std::string beyondWhy;
  if (cap.log) {
    if (cap.log->pairCount <= 0) {
      error = "the report captured no pairs, but " + dir.string() + " holds pair files: a report from another run";
      return false;
    }
    while (inRun < found.size() && found[inRun].index < cap.log->pairCount) ++inRun;
    beyondWhy = "are beyond the report's pair count";
  } else {
    inRun = runPairsWithoutReport(found, beyondWhy);
  }
  if (inRun < found.size())
    note(cap, -1,
         "files of " + std::to_string(found.size() - inRun) + " pair(s) from " + pairName(found[inRun].index) +
             " on " + beyondWhy + ": left from an earlier run, not shown");
  if (inRun == 0) {
    error = cap.log ? "none of the report's " + std::to_string(cap.log->pairCount) + " pairs has files in " +
                          dir.string() + ": a report from another run"
                    : "no pair of this run has files in " + dir.string() + " (the first is " +
                          pairName(found.front().index) + ")";
    return false;
  }
  const size_t count = static_cast<size_t>(found[inRun - 1].index) + 1;
  if (cap.log && count < static_cast<size_t>(cap.log->pairCount))
    note(cap, -1,
         "the report announces " + std::to_string(cap.log->pairCount) + " pairs, files exist up to " +
             pairName(static_cast<int>(count) - 1) + ": the run stopped early or files were removed");
  if (count > kMaxPairs) {
    error = dir.string() + " holds files of " + pairName(static_cast<int>(count) - 1) +
            ": more pairs than one page can show";
    return false;
  }
  cap.pairs.resize(count);
  for (size_t i = 0; i < count; ++i) cap.pairs[i].index = static_cast<int>(i);
  for (size_t k = 0; k < inRun; ++k) cap.pairs[static_cast<size_t>(found[k].index)] = std::move(found[k]);

  return true;
}

// The capturing line's geometry, which the first gray image must fit.
bool geometryFromReport(Capture& cap, std::string& error) {
  cap.geo = {cap.log->dispW, cap.log->dispH, cap.log->sensW, cap.log->sensH};
  cap.geometryFrom = "the report's capturing line";
  for (const PairFiles& p : cap.pairs) {
    const DumpFile* gray = findFile(p, "gray");
    if (!gray) continue;
    const size_t want = static_cast<size_t>(cap.geo.dispW) * static_cast<size_t>(cap.geo.dispH);
    if (gray->size == want) return true;
    error = "the report says disp " + std::to_string(cap.geo.dispW) + "x" + std::to_string(cap.geo.dispH) + " but " +
            fileName(p.index, "gray") + " holds " + std::to_string(gray->size) + " bytes: a report from another run";
    return false;
  }
  return true;
}

// A pair whose header gives another geometry: its images are not drawn.
void noteOtherGeometry(Capture& cap, const PairFiles& p, const capfmt::Geometry& g) {
  const std::string issue = "gives disp " + geometryText(g) + ", not the " + geometryText(cap.geo) + " of " + cap.geometryFrom;
  fileIssue(cap, p.index, "hdr", issue + ": this pair's images are not drawn");
  for (const capfmt::FileKind& k : capfmt::kFileKinds)
    if ((k.shape == capfmt::Shape::Display || k.shape == capfmt::Shape::Display3 || k.shape == capfmt::Shape::Sensor ||
         k.shape == capfmt::Shape::Callback3) &&
        findFile(p, k.ext))
      cap.fileIssues[{p.index, k.ext}] = "not drawn: " + fileName(p.index, "hdr") + " " + issue;
}

// The geometry most readable headers give (the first of them names it);
// the pairs whose header gives another are noted, whichever they are.
bool geometryFromHeaders(Capture& cap, std::string& error) {
  std::vector<std::pair<int, capfmt::Geometry>> said;
  for (const PairFiles& p : cap.pairs)
    if (const DumpFile* hdr = findFile(p, "hdr"))
      if (auto g = geometryFromHeader(*fileBytes(*hdr))) said.emplace_back(p.index, *g);
  if (said.empty()) {
    error = "no pair has a readable .hdr file and no report was given: cannot tell the display size";
    return false;
  }
  size_t best = 0, bestVotes = 0;
  for (size_t k = 0; k < said.size(); ++k) {
    size_t votes = 0;
    for (const auto& [index, g] : said) votes += sameGeometry(g, said[k].second) ? 1 : 0;
    if (votes > bestVotes) best = k, bestVotes = votes;
  }
  cap.geo = said[best].second;
  cap.geometryFrom = fileName(said[best].first, "hdr");
  const std::string votes = bestVotes == said.size() ? "" : " (as " + std::to_string(bestVotes) + " of " +
                                                                std::to_string(said.size()) + " headers give it)";
  note(cap, -1, "no report given: geometry from " + cap.geometryFrom + votes + ", FFC pairs assumed from the pair count");
  for (const auto& [index, g] : said)
    if (!sameGeometry(g, cap.geo)) noteOtherGeometry(cap, cap.pairs[static_cast<size_t>(index)], g);
  return true;
}

// The FFC pairs: as the report printed them, else where the tool puts them.
void takeFfcPairs(Capture& cap) {
  if (cap.log) {
    for (const LogPair& lp : cap.log->pairs) {
      if (lp.ffc == 1 && cap.ffcOn < 0) cap.ffcOn = lp.index;
      if (lp.ffc == 0 && cap.ffcOff < 0) cap.ffcOff = lp.index;
    }
  } else {
    cap.ffcOn = capfmt::ffcOnPair(static_cast<int32_t>(cap.pairs.size()));
    cap.ffcOff = capfmt::ffcOffPair(static_cast<int32_t>(cap.pairs.size()));
    cap.ffcAssumed = true;
  }

}

// The report's lines that did not read, and frame counts that go back.
void noteReportProblems(Capture& cap) {
  if (cap.log) {
    for (const std::string& problem : cap.log->problems) note(cap, -1, "the report: " + problem);
    int64_t prevFrames = 0;
    bool havePrev = false;
    for (const LogPair& lp : cap.log->pairs) {
      for (const std::string& problem : lp.problems) note(cap, lp.index, problem);
      if (lp.frames < 0)
        note(cap, lp.index, "frames=" + std::to_string(lp.frames) + " is negative: left out of the frames plot");
      else if (havePrev && lp.frames < prevFrames)
        note(cap, lp.index,
             "frames=" + std::to_string(lp.frames) + " is below the previous pair's " + std::to_string(prevFrames) +
                 ": left out of the frames plot");
      prevFrames = lp.frames;
      havePrev = true;
    }
  }

}

// Per pair: files not read, files left from an earlier run, sizes, and the
// report's values. False with `error` when most pairs disagree with the report.
// Files the report says this run did not write: an earlier run's, dropped.
void dropEarlierRunFiles(Capture& cap, PairFiles& p, const LogPair* lp) {
  if (!lp) return;
  if (lp->rcTemp == 0) dropFile(cap, p, "t32", "exists although rc_temp=0 (an earlier run's)");
  if (lp->refp && *lp->refp == 0) dropFile(cap, p, "ref", "exists although refp is null (an earlier run's)");
  if (lp->nsegs && !capfmt::gainFileWritten(*lp->nsegs))
    dropFile(cap, p, "gain", "exists although nsegs=" + std::to_string(*lp->nsegs) + " writes no gain file (an earlier run's)");
  if (lp->ptrs)
    for (size_t s = 0; s < 8; ++s)
      if ((*lp->ptrs)[s] == 0) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "b%02zu", s);
        dropFile(cap, p, ext, "exists although its slot is null (an earlier run's)");
      }
}

// Whether the report says the pair wrote a conditional file (nullopt: it
// cannot tell).
std::optional<bool> reportSaysWritten(const capfmt::FileKind& kind, const LogPair& lp) {
  const std::string ext = kind.ext;
  if (ext == "t32") return lp.rcTemp != 0;
  if (ext == "ref" && lp.refp) return *lp.refp != 0;
  if (ext == "gain" && lp.nsegs) return capfmt::gainFileWritten(*lp.nsegs);
  if (kind.when == capfmt::When::SlotSet && lp.ptrs) return (*lp.ptrs)[static_cast<size_t>(ext[2] - '0')] != 0;
  return std::nullopt;
}

// A file the pair should have and does not: a note, beside the grid's
// "gone". A pair should have a kind that most pairs have, or that the
// report says it wrote.
void noteMissingFiles(Capture& cap, const PairFiles& p, const LogPair* lp, const std::map<std::string, size_t>& have,
                      size_t pairsWithFiles) {
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    if (p.files.count(kind.ext) || p.unread.count(kind.ext)) continue;
    const auto it = have.find(kind.ext);
    if (lp && reportSaysWritten(kind, *lp).value_or(false))
      note(cap, p.index, fileName(p.index, kind.ext) + " is missing, although the report says the pair wrote it");
    else if (it != have.end() && 2 * it->second > pairsWithFiles)
      note(cap, p.index,
           fileName(p.index, kind.ext) + " is missing, although " + std::to_string(it->second) + " of " +
               std::to_string(pairsWithFiles) + " pairs have one");
  }
}

bool checkPairs(Capture& cap, const std::filesystem::path& dir, std::string& error) {
  std::map<std::string, size_t> have;  // pairs having each kind, read or not
  size_t pairsWithFiles = 0;
  for (const PairFiles& p : cap.pairs) {
    for (const auto& [ext, f] : p.files) ++have[ext];
    for (const auto& [ext, why] : p.unread) ++have[ext];
    pairsWithFiles += !p.files.empty() || !p.unread.empty();
  }
  size_t checkedPairs = 0;
  std::vector<std::pair<int, std::string>> disagreements;
  for (PairFiles& p : cap.pairs) {
    for (const auto& [ext, why] : p.unread) fileIssue(cap, p.index, ext, why);
    if (p.files.empty()) {
      note(cap, p.index, "no files for " + pairName(p.index));
      continue;
    }
    const LogPair* lp = findLogPair(cap, p.index);
    dropEarlierRunFiles(cap, p, lp);
    noteMissingFiles(cap, p, lp, have, pairsWithFiles);
    if (lp) {
      bool checked = false;
      std::string diff = compareWithLog(*lp, p, cap.geo, checked);
      checkedPairs += checked ? 1 : 0;
      if (!diff.empty()) disagreements.emplace_back(p.index, diff);
    } else if (cap.log) {
      note(cap, p.index, "the report has no lines for " + pairName(p.index));
    }
    for (const auto& [ext, f] : p.files) {
      const std::string issue = sizeIssue(cap, p.index, ext, f.size);
      if (!issue.empty()) fileIssue(cap, p.index, ext, issue);
    }
  }
  // Most pairs disagreeing means the report is another run's (the simulated
  // camera, for one, repeats its first frames exactly from run to run).
  if (cap.log && checkedPairs > 0 && disagreements.size() * 2 > checkedPairs) {
    error = "the report does not match " + dir.string() + " (" + pairName(disagreements.front().first) + ": " +
            disagreements.front().second + "): a report from another run";
    return false;
  }
  for (const auto& [index, text] : disagreements)
    note(cap, index, "the report disagrees with " + pairName(index) + "'s files (" + text + "): overwritten by another run?");
  return true;
}

}  // namespace

std::optional<capfmt::Geometry> geometryFromHeader(const std::vector<uint8_t>& hdr) {
  if (hdr.size() < capfmt::kHeaderHeightOffset + 4) return std::nullopt;
  return capfmt::settleGeometry(capfmt::s32At(hdr, capfmt::kHeaderWidthOffset),
                                capfmt::s32At(hdr, capfmt::kHeaderHeightOffset));
}

capfmt::SizeInputs pairSizeInputs(const Capture& cap, int index) {
  capfmt::SizeInputs in;
  in.geo = cap.geo;
  if (const LogPair* lp = findLogPair(cap, index)) {
    if (lp->nsegs) in.nsegs = *lp->nsegs;
    in.cbW = lp->cbW;
    in.cbH = lp->cbH;
  }
  return in;
}

std::optional<uint64_t> pairFileBytes(const Capture& cap, int index, const capfmt::FileKind& kind) {
  const LogPair* lp = findLogPair(cap, index);
  const bool byNsegs = kind.size == capfmt::Size::Thr || kind.size == capfmt::Size::Gain;
  if (byNsegs && !(lp && lp->nsegs)) return std::nullopt;
  if (kind.size == capfmt::Size::Callback3 && !(lp && lp->cbW > 0 && lp->cbH > 0)) return std::nullopt;
  return capfmt::fileBytes(kind, pairSizeInputs(cap, index));
}

uint64_t displayColourBytes(const capfmt::Geometry& geo) {
  return uint64_t(uint32_t(geo.dispW)) * uint64_t(uint32_t(geo.dispH)) * 3;
}

std::optional<Capture> loadCapture(const std::filesystem::path& dir, const std::filesystem::path* logPath,
                                   std::string& error, const LoadOptions& options) {
  Capture cap;
  cap.dir = dir.string();
  if (logPath && !readReport(cap, *logPath, error)) return std::nullopt;
  auto found = readCaptureDir(dir, error, options.holdBudget);
  if (!found || !takeRunPairs(cap, *found, dir, error)) return std::nullopt;
  found.reset();
  cap.held = std::all_of(cap.pairs.begin(), cap.pairs.end(), [](const PairFiles& p) {
    return std::all_of(p.files.begin(), p.files.end(), [](const auto& f) { return f.second.held != nullptr; });
  });
  noteFileTimes(cap);
  if (!(cap.log ? geometryFromReport(cap, error) : geometryFromHeaders(cap, error))) return std::nullopt;
  takeFfcPairs(cap);
  noteReportProblems(cap);
  if (!checkPairs(cap, dir, error)) return std::nullopt;
  return cap;
}

const LogPair* findLogPair(const Capture& cap, int index) {
  if (!cap.log) return nullptr;
  // The parser keeps the pairs in ascending index order.
  const auto& pairs = cap.log->pairs;
  const auto it = std::lower_bound(pairs.begin(), pairs.end(), index,
                                   [](const LogPair& lp, int i) { return lp.index < i; });
  return it != pairs.end() && it->index == index ? &*it : nullptr;
}

const std::string* findIssue(const Capture& cap, int pair, const std::string& ext) {
  const auto it = cap.fileIssues.find({pair, ext});
  return it == cap.fileIssues.end() ? nullptr : &it->second;
}

}  // namespace irreport
