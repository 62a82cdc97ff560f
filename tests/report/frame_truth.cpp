// The frames a pair's files may hold, from the call log. irprobe reads a pair
// in a fixed order: the gray buffer (memory), MAG_GetOutputBMPdataRGB24 (rgb),
// raw and pal (memory), MAG_GetTemperatureData_Raw (t32), the state dump
// (memory: win ... stream, hdr; cbrgb is the tool's copy of the delegate's
// last image), MAG_GetOutputColorBardata, bar and barinfo (memory), the
// ReadTemperatureAtPoint calls. A call's "saw(CALL,N,E)" line gives the frame
// N it read; a memory read between two calls holds a frame between theirs.
// A read the tool makes just before a call (nothing but copies in between)
// holds at least E, the newest frame finished when the call began: a frame
// made after the read would have to be made in full in that gap.
#include "frame_truth.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>

namespace frametruth {

namespace {

// The calls that bound a pair's reads, in the tool's order; kPrev is the last
// data call before the pair (frame 0 at the start).
enum Call : int { kPrev, kRgb, kTemp, kBar, kPoint, kCallCount };

const char* const kCallNames[kCallCount] = {"", "MAG_GetOutputBMPdataRGB24", "MAG_GetTemperatureData_Raw",
                                            "MAG_GetOutputColorBardata", "ReadTemperatureAtPoint"};

struct Seen {
  uint32_t frame = 0, atEntry = 0;
};

struct PairCalls {
  std::optional<Seen> calls[kCallCount];
  uint32_t deliveredBeforeTemp = 0;  // newest delivery finished before the temperature call read
};

// Where each file kind is read: after call `after`, before call `before`;
// `exact` when the call itself returns it, `justBefore` when nothing but
// copies lies between the read and `before`.
struct Placement {
  const char* kind;
  Call after, before;
  bool exact, justBefore;
};

constexpr Placement kPlacements[] = {
    {"gray", kPrev, kRgb, false, true},   {"rgb", kRgb, kRgb, true, false},     {"raw", kRgb, kTemp, false, true},
    {"pal", kRgb, kTemp, false, true},    {"t32", kTemp, kTemp, true, false},   {"win", kTemp, kBar, false, false},
    {"win2", kTemp, kBar, false, false},  {"nuctab", kTemp, kBar, false, false}, {"thr", kTemp, kBar, false, false},
    {"gain", kTemp, kBar, false, false},  {"lut", kTemp, kBar, false, false},   {"hist", kTemp, kBar, false, false},
    {"ref", kTemp, kBar, false, false},   {"b00", kTemp, kBar, false, false},   {"b01", kTemp, kBar, false, false},
    {"b02", kTemp, kBar, false, false},   {"b03", kTemp, kBar, false, false},   {"b04", kTemp, kBar, false, false},
    {"b05", kTemp, kBar, false, false},   {"b06", kTemp, kBar, false, false},   {"b07", kTemp, kBar, false, false},
    {"smo", kTemp, kBar, false, false},   {"smoacc", kTemp, kBar, false, false}, {"f20", kTemp, kBar, false, false},
    {"e0acc", kTemp, kBar, false, false}, {"e0buf", kTemp, kBar, false, false}, {"cnt", kTemp, kBar, false, false},
    {"smo1", kTemp, kBar, false, false},  {"smo2", kTemp, kBar, false, false},  {"modes", kTemp, kBar, false, false},
    {"stream", kTemp, kBar, false, false}, {"hdr", kTemp, kBar, false, false},  {"cbrgb", kTemp, kBar, false, false},
    {"bar", kBar, kPoint, false, false},  {"barinfo", kBar, kPoint, false, false},
};

// "<ms> name(args)" -> name and args; false for another shape.
bool splitLine(const std::string& line, std::string& name, std::string& args) {
  const size_t sp = line.find(' '), open = line.find('('), close = line.rfind(')');
  if (sp == std::string::npos || open == std::string::npos || close == std::string::npos || open < sp || close < open)
    return false;
  name = line.substr(sp + 1, open - sp - 1);
  args = line.substr(open + 1, close - open - 1);
  return true;
}

std::vector<PairCalls> readCalls(const std::string& log) {
  std::vector<PairCalls> pairs;
  uint32_t lastSeen = 0, lastDelivered = 0;
  std::istringstream in(log);
  std::string line, name, args;
  while (std::getline(in, line)) {
    if (!splitLine(line, name, args)) continue;
    unsigned n = 0, e = 0;
    if (name == "delivered" && std::sscanf(args.c_str(), "%u", &n) == 1) lastDelivered = n;
    if (name != "saw") continue;
    const size_t comma = args.find(',');
    if (comma == std::string::npos || std::sscanf(args.c_str() + comma + 1, "%u,%u", &n, &e) != 2) continue;
    const std::string call = args.substr(0, comma);
    const Seen seen{n, e};
    if (call == kCallNames[kRgb]) {
      pairs.emplace_back();
      pairs.back().calls[kPrev] = Seen{lastSeen, lastSeen};
      pairs.back().calls[kRgb] = seen;
    } else if (!pairs.empty()) {
      PairCalls& p = pairs.back();
      for (int c = kTemp; c < kCallCount; ++c)
        if (call == kCallNames[c] && !p.calls[c] && p.calls[c - 1]) {
          p.calls[c] = seen;
          if (c == kTemp) p.deliveredBeforeTemp = lastDelivered;
        }
    }
    lastSeen = n;
  }
  return pairs;
}

const Placement& rawPlacement() {
  return *std::find_if(std::begin(kPlacements), std::end(kPlacements),
                       [](const Placement& pl) { return std::string(pl.kind) == "raw"; });
}

struct Interval {
  bool bounded = false;
  uint32_t lo = 0, hi = 0;
};

Interval framesOf(const PairCalls& p, const Placement& pl) {
  Interval r;
  if (pl.exact) {
    if (!p.calls[pl.after]) return r;
    r.bounded = true;
    r.lo = r.hi = p.calls[pl.after]->frame;
    return r;
  }
  int a = pl.after, b = pl.before;
  while (!p.calls[a]) --a;  // kPrev is always there
  while (b < kCallCount && !p.calls[b]) ++b;
  if (b >= kCallCount) return r;
  r.bounded = true;
  r.lo = p.calls[a]->frame;
  r.hi = p.calls[b]->frame;
  if (pl.justBefore && b == pl.before) r.lo = std::max(r.lo, p.calls[b]->atEntry);
  if (std::string(pl.kind) == "cbrgb") r.lo = std::min(r.lo, p.deliveredBeforeTemp);
  return r;
}

}  // namespace

std::vector<PairTruth> pairTruth(const std::string& callLog, int pairs) {
  const std::vector<PairCalls> calls = readCalls(callLog);
  std::vector<PairTruth> out(static_cast<size_t>(std::max(pairs, 0)));
  for (size_t i = 0; i < out.size(); ++i) {
    PairTruth& t = out[i];
    for (const Placement& pl : kPlacements) t.mayDiffer.insert(pl.kind);
    if (i >= calls.size()) continue;
    const Interval raw = framesOf(calls[i], rawPlacement());
    if (!raw.bounded || raw.lo != raw.hi) continue;
    t.rawKnown = true;
    t.rawFrame = raw.lo;
    t.mayDiffer.clear();
    for (const Placement& pl : kPlacements) {
      const Interval f = framesOf(calls[i], pl);
      if (!f.bounded || f.lo != t.rawFrame || f.hi != t.rawFrame) t.mayDiffer.insert(pl.kind);
    }
    t.whole = t.mayDiffer.empty();
  }
  return out;
}

std::vector<std::string> placedKinds() {
  std::vector<std::string> kinds;
  for (const Placement& pl : kPlacements) kinds.emplace_back(pl.kind);
  return kinds;
}

}  // namespace frametruth
