// Sentences, script lines and JSON for the relations, from their typed
// parameters.
#include "output/relation_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "output/json_text.h"

namespace irreport {

namespace {

// A fitted number as the lines and the JSON show it: integral values as
// integers, others to six significant digits.
std::string num(double v) {
  // Values within 1e-9 of an integer print as that integer, and the 1e15 bound keeps llround
  // inside long long: 3.0000000001 gives "3", 0.123456789 gives "0.123457" and 2e20 gives "2e+20".
  char buf[32];
  if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(v)));
  else
    std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The plain lines print these values through unquoted, which strips the outer quotes again.
std::string quoted(const std::string& s) { return jsonString(s); }

// ---- The parameters as (name, JSON literal), in the order they are shown ---------

using Literals = std::vector<std::pair<std::string, std::string>>;

// Each overload appends its parameters as name and JSON literal in display order; literalsOf picks
// one by the variant's held type, so a new parameter type does not compile until it has an
// overload here and a statement overload below.
void literals(const NoParams&, Literals&) {}

void literals(const OffsetParams& p, Literals& out) {
  out.emplace_back("c", num(p.c));
  // The range of c is listed only when both ends are known.
  if (p.cMin && p.cMax) {
    out.emplace_back("c_min", num(*p.cMin));
    out.emplace_back("c_max", num(*p.cMax));
  }
  // modulo appears only when set; its absence means false.
  if (p.modulo) out.emplace_back("modulo", "true");
}

void literals(const AffineParams& p, Literals& out) {
  out.emplace_back("a", num(p.a));
  out.emplace_back("b", num(p.b));
  out.emplace_back("r2", num(p.r2));
  out.emplace_back("max_residual", num(p.maxResidual));
}

void literals(const LutParams& p, Literals& out) {
  out.emplace_back("shift", num(p.shift));
  out.emplace_back("consistency", num(p.consistency));
  // The dumped-table comparison is listed only when a table was compared.
  if (p.dumped) {
    out.emplace_back("agreement", num(p.dumped->agreement));
    out.emplace_back("entries", num(p.dumped->entries));
    out.emplace_back("index", quoted(p.dumped->index));
  }
}

void literals(const PaletteParams& p, Literals& out) {
  out.emplace_back("order", quoted(p.order));
  out.emplace_back("consistency", num(p.consistency));
  if (p.dumped) {
    out.emplace_back("agreement", num(p.dumped->agreement));
    out.emplace_back("entries", num(p.dumped->entries));
  }
}

void literals(const HistogramParams& p, Literals& out) {
  out.emplace_back("shift", num(p.shift));
  // The origin is a string, "min" or "0", not a number.
  out.emplace_back("origin", quoted(p.originMin ? "min" : "0"));
  out.emplace_back("lag", std::to_string(p.lag));
  out.emplace_back("moved", num(p.moved));
  out.emplace_back("tolerance", num(p.tolerance));
}

void literals(const StatisticParams& p, Literals& out) { out.emplace_back("statistic", quoted(p.statistic)); }

void literals(const RecursiveParams& p, Literals& out) {
  out.emplace_back("alpha", num(p.alpha));
  out.emplace_back("beta", num(p.beta));
  out.emplace_back("c", num(p.c));
  out.emplace_back("max_residual", num(p.maxResidual));
}

void literals(const CapturedParams& p, Literals& out) {
  out.emplace_back("lag", num(p.lag));
  out.emplace_back("max_diff", num(p.maxDiff));
}

// The reset maps to true, false or the string "mixed"; any other value becomes JSON null, which
// the line form also prints as null.
std::string resetLiteral(CounterReset r) {
  switch (r) {
    case CounterReset::Resets: return "true";
    case CounterReset::Continues: return "false";
    case CounterReset::Mixed: return quoted("mixed");
    default: return "null";
  }
}

void literals(const CounterParams& p, Literals& out) {
  out.emplace_back("rate", num(p.rate));
  out.emplace_back("per", quoted(p.perFrame ? "frame" : "pair"));
  out.emplace_back("reset", resetLiteral(p.reset));
  out.emplace_back("max_deviation", num(p.maxDeviation));
  out.emplace_back("tolerance", num(p.tolerance));
}

Literals literalsOf(const Relation& r) {
  Literals out;
  std::visit([&](const auto& p) { literals(p, out); }, r.params);
  return out;
}

// Strips one pair of outer quotes for the plain lines, leaving escapes inside as jsonString wrote
// them: "min" in quotes becomes min, while 3 and true pass unchanged.
std::string unquoted(const std::string& v) {
  return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

// ---- Sentences ------------------------------------------------------------------

// A share as a percentage of the number as shown.
std::string percent(double share) {
  // The share is rounded by num first so the percentage matches the figure in the lines and JSON:
  // 0.98765432 shows as 0.987654 and so as 98.77%.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * std::strtod(num(share).c_str(), nullptr));
  return buf;
}

// A negative value gets a spaced minus sign: −3 gives " − 3", 2.5 gives " + 2.5".
std::string signedTerm(double v) {
  const std::string text = num(v);
  if (text[0] == '-') return " \u2212 " + text.substr(1);
  return " + " + text;
}

// " >> 4", or nothing for no shift.
std::string shifted(double shift) { return num(shift) == "0" ? "" : " >> " + num(shift); }

// Takes the lag as text: "1" means the previous pair and anything else the same pair; callers pass
// std::to_string or num, and both write a lag of 1 as "1".
std::string lagText(const std::string& lag) { return lag == "1" ? "previous" : "same"; }

// What the relation says, and what follows the pair count: text, the name
// of a dumped table, text.
struct Statement {
  // relationSentenceParts joins say, the pair count, the untested note and tail as plain text,
  // then table as the code part, then end.
  std::string say, tail, table, end;
};

Statement statement(const Relation& r, const NoParams&) {
  // NoParams serves two kinds: "equal", and every other kind is read as a fixed difference
  // pattern.
  if (r.kind == "equal") return {r.target + " = " + r.source, "", "", ""};
  return {r.target + " \u2212 " + r.source + " is one fixed pattern within each FFC phase", "", "", ""};
}

Statement statement(const Relation& r, const OffsetParams& p) {
  std::string say = r.target + " = " + r.source + signedTerm(p.c);
  if (p.cMin && p.cMax) say += " (c from " + num(*p.cMin) + " to " + num(*p.cMax) + ")";
  if (p.modulo) say += ", modulo the element width";
  return {say, "", "", ""};
}

Statement statement(const Relation& r, const AffineParams& p) {
  // R² is the smallest over the pairs: a bound unless it is 1.
  const std::string r2 = num(p.r2) == "1" ? " (R\u00b2 = 1" : " (R\u00b2 \u2265 " + num(p.r2);
  return {r.target + " \u2248 " + num(p.a) + "\u00b7" + r.source + signedTerm(p.b) + r2 + ", largest residual " +
              num(p.maxResidual) + ")",
          "", "", ""};
}

Statement statement(const Relation& r, const LutParams& p) {
  Statement s{r.target + " = T[" + r.source + shifted(p.shift) + "] for " + percent(p.consistency) + " of pixels", "", "", ""};
  if (p.dumped) {
    s.tail = "; T matches ";
    // With a dumped table the name lut becomes the code part, and a window index adds the
    // win.lo..win.hi phrase.
    s.table = "lut";
    s.end = std::string(p.dumped->index == "window" ? " through the win.lo..win.hi window" : "") + " at " +
            num(p.dumped->agreement) + " of " + num(p.dumped->entries) + " entries";
  }
  return s;
}

Statement statement(const Relation& r, const PaletteParams& p) {
  // agreement and entries come from the dumped table and stay empty without one.
  const std::string agreement = p.dumped ? num(p.dumped->agreement) : "", entries = p.dumped ? num(p.dumped->entries) : "";
  return {r.target + " = P[" + r.source + "] (byte order " + p.order + ") for " + percent(p.consistency) + " of pixels",
          "; P matches ", "pal", " at " + agreement + " of " + entries + " entries"};
}

Statement statement(const Relation& r, const HistogramParams& p) {
  const std::string origin = p.originMin ? "(" + r.source + " \u2212 min)" : r.source;
  // Exact means moved shows as 0 once rounded, so 1e-12 counts as exact while 0.0001 is given as
  // 0.01%.
  const bool exact = std::strtod(num(p.moved).c_str(), nullptr) == 0;
  return {r.target + " = histogram of " + origin + shifted(p.shift) + " of the " + lagText(std::to_string(p.lag)) +
              " pair" + (exact ? ", exactly," : ", with " + percent(p.moved) + " of elements in other bins,"),
          "", "", ""};
}

Statement statement(const Relation& r, const StatisticParams& p) {
  return {r.target + " = " + p.statistic + "(" + r.source + ")", "", "", ""};
}

Statement statement(const Relation& r, const RecursiveParams& p) {
  const std::string& t = r.target;
  // Subscript characters mark the step: with target t, source s, alpha 0.9, beta 0.1 and c 0 the
  // text is tᵢ = 0.9·tᵢ₋₁ + 0.1·sᵢ + 0.
  return {t + "\u1d62 = " + num(p.alpha) + "\u00b7" + t + "\u1d62\u208b\u2081 + " + num(p.beta) + "\u00b7" + r.source +
              "\u1d62" + signedTerm(p.c) + " (largest residual " + num(p.maxResidual) + ")",
          "", "", ""};
}

Statement statement(const Relation& r, const CapturedParams& p) {
  return {r.target + " is frozen within each phase and takes " + r.source + " of the " + lagText(num(p.lag)) +
              " pair at each FFC switch (largest difference " + num(p.maxDiff) + ")",
          "", "", ""};
}

Statement statement(const Relation& r, const CounterParams& p) {
  // A Mixed or any other reset adds no tail.
  const std::string tail = p.reset == CounterReset::Resets      ? ", starting again at each FFC switch"
                           : p.reset == CounterReset::Continues ? ", through the FFC switches"
                                                                : "";
  return {r.target + " advances by " + num(p.rate) + " per " + (p.perFrame ? "frame" : "pair"), tail, "", ""};
}

std::string inPairs(const Relation& r) {
  // The recursive, difference-fixed and counter kinds are counted in steps, the others in pairs.
  std::string s = " in " + std::to_string(r.pairsHolding) + " of " + std::to_string(r.pairsTested) +
                  (r.kind == "recursive" || r.kind == "difference-fixed" || r.kind == "counter" ? " testable steps"
                                                                                               : " testable pairs");
  // The trivial note takes the place of the constant-pair count.
  if (r.trivial)
    s += " \u2014 trivial: both constant";
  else if (r.constantPairs > 0)
    s += " (constant in " + std::to_string(r.constantPairs) + " of them)";
  return s;
}

// "0–3, 9, 12–15".
std::string pairRanges(const std::vector<int>& pairs) {
  // Runs are found only between neighbours that rise by one, so ascending input is expected: {0,
  // 1, 2, 3, 9, 12, 13} gives "0–3, 9, 12–13", and an empty list gives an empty string.
  std::string out;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i;
    while (j + 1 < pairs.size() && pairs[j + 1] == pairs[j] + 1) ++j;
    out += (out.empty() ? "" : ", ") + std::to_string(pairs[i]) + (j > i ? "\u2013" + std::to_string(pairs[j]) : "");
    i = j + 1;
  }
  return out;
}

const char* phaseName(int phase) {
  // Any phase other than 0 or 1 is named as the one after FFC off.
  switch (phase) {
    case 0: return "the phase before FFC on";
    case 1: return "the FFC-on phase";
    default: return "the phase after FFC off";
  }
}

// " (tested in pairs 8–15, the FFC-on phase; elsewhere b00 is 0)", or
// nothing when it is tested wherever its files are.
std::string untestedText(const Relation& r) {
  const UntestedPairs& u = r.evidence.untested;
  // No untested pairs means no note at all.
  if (u.pairs.empty()) return {};
  std::string out = " (tested in pair" + std::string(u.tested.size() == 1 ? " " : "s ") + pairRanges(u.tested);
  if (u.testedPhase >= 0) out += std::string(", ") + phaseName(u.testedPhase);
  // side is read only when a side is constant; a known value is printed, otherwise just
  // "constant".
  const std::string& side = u.constant == ConstantSide::Target ? r.target : r.source;
  if (u.constant == ConstantSide::None)
    out += "; not testable elsewhere";
  else
    out += "; elsewhere " + side + " is " + (u.value ? num(static_cast<double>(*u.value)) : "constant");
  return out + ")";
}

}  // namespace

SentenceParts relationSentenceParts(const Relation& r) {
  // Like literalsOf, this needs a statement overload for every parameter type.
  const Statement s = std::visit([&](const auto& p) { return statement(r, p); }, r.params);
  return {s.say + inPairs(r) + untestedText(r) + s.tail, s.table, s.end};
}

std::string relationSentence(const Relation& r) {
  const SentenceParts s = relationSentenceParts(r);
  // The plain sentence is the three parts joined without markup.
  return s.before + s.code + s.after;
}

namespace {

const char* causeName(FailureCause c) {
  switch (c) {
    case FailureCause::Mixed: return "mixed";
    case FailureCause::Missing: return "missing";
    case FailureCause::Flagged: return "flagged";
    // Unexplained and any other cause have no name; entryJson writes them as null.
    default: return nullptr;
  }
}

// The mark of a cause in the lines: m mixed, x missing, f flagged, none.
const char* causeMark(FailureCause c) {
  switch (c) {
    case FailureCause::Mixed: return "m";
    case FailureCause::Missing: return "x";
    case FailureCause::Flagged: return "f";
    default: return "";
  }
}

// "5m,9": each pair with the mark of its cause.
std::string failingList(const Relation& r) {
  std::string out;
  for (const FailingPair& fp : r.failing) out += (out.empty() ? "" : ",") + std::to_string(fp.pair) + causeMark(fp.cause);
  return out;
}

}  // namespace

// Space-separated fields: kind, target, source, each parameter as k=v without quotes,
// pairs=holding/tested, then trivial and failing=… when they apply, e.g. "equal a b pairs=24/24".
std::string relationLine(const Relation& r) {
  std::string out = r.kind + " " + r.target + " " + r.source;
  for (const auto& [k, v] : literalsOf(r)) out += " " + k + "=" + unquoted(v);
  out += " pairs=" + std::to_string(r.pairsHolding) + "/" + std::to_string(r.pairsTested);
  if (r.trivial) out += " trivial";
  if (!r.failing.empty()) out += " failing=" + failingList(r);
  return out;
}

std::string mixedPairLine(const PairMix& m) {
  std::string files;
  for (const std::string& f : m.mixed) files += (files.empty() ? "" : ",") + f;
  // For example "mixed 5 raw,win": the pair, then its mixed files joined by commas.
  return "mixed " + std::to_string(m.pair) + " " + files;
}

std::vector<std::string> relationLines(const RelationFindings& found) {
  // Holding relations come first, then the in-part ones prefixed "in-part ", then one line per
  // mixing pair.
  std::vector<std::string> out;
  for (const Relation& r : found.relations) out.push_back(relationLine(r));
  for (const Relation& r : found.inPart) out.push_back("in-part " + relationLine(r));
  for (const PairMix& m : found.mixedPairs) out.push_back(mixedPairLine(m));
  return out;
}

std::string failureSentence(const Relation& r) {
  if (r.failing.empty()) return {};
  // Grouped by cause, the unexplained first: those are the ones to look at.
  struct Group {
    FailureCause cause;
    const char* why;
  };
  const Group groups[] = {{FailureCause::Unexplained, "unexplained"},
                          {FailureCause::Mixed, "the pair mixes two frames"},
                          {FailureCause::Missing, "a file is missing"},
                          {FailureCause::Flagged, "a file is flagged"}};
  std::string out;
  // Each group with pairs adds a clause, the first opening "; fails": failing 3 unexplained and 5,
  // 6 mixed give "; fails in pair 3 (unexplained), in pairs 5–6 (the pair mixes two frames)".
  for (const Group& g : groups) {
    std::vector<int> pairs;
    for (const auto& f : r.failing)
      if (f.cause == g.cause) pairs.push_back(f.pair);
    if (pairs.empty()) continue;
    const std::string text = pairRanges(pairs);
    out += std::string(out.empty() ? "; fails in pair" : ", in pair") + (pairs.size() > 1 ? "s " : " ") + text + " (" +
           g.why + ")";
  }
  return out;
}

namespace {

std::string entryJson(const Relation& r) {
  // trivial goes inside params after the parameters; first tracks whether a comma is needed.
  std::string out = "{\"kind\": " + jsonString(r.kind) + ", \"target\": " + jsonString(r.target) +
                    ", \"source\": " + jsonString(r.source) + ", \"params\": {";
  bool first = true;
  for (const auto& [k, v] : literalsOf(r)) {
    out += (first ? "" : ", ") + jsonString(k) + ": " + v;
    first = false;
  }
  if (r.trivial) out += std::string(first ? "" : ", ") + "\"trivial\": true";
  out += "}, \"pairs_tested\": " + std::to_string(r.pairsTested) + ", \"pairs_holding\": " + std::to_string(r.pairsHolding) +
         ", \"failing\": [";
  for (size_t i = 0; i < r.failing.size(); ++i) {
    // explained is the cause name, or null for an unexplained failure.
    const char* cause = causeName(r.failing[i].cause);
    out += (i ? ", " : "") + std::string("{\"pair\": ") + std::to_string(r.failing[i].pair) +
           ", \"explained\": " + (cause ? jsonString(cause) : "null") + "}";
  }
  return out + "]}";
}

std::string listJson(const std::vector<std::string>& entries) {
  std::string out = "[";
  // Each entry sits on its own line indented two spaces; an empty list is written [].
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? ",\n  " : "\n  ") + entries[i];
  return out + (entries.empty() ? "]" : "\n]");
}

std::string mixJson(const PairMix& m) {
  std::string files;
  for (const std::string& f : m.mixed) files += (files.empty() ? "" : ", ") + jsonString(f);
  // evidence is a single JSON string, the mixed files a string array.
  return "{\"pair\": " + std::to_string(m.pair) + ", \"mixed\": [" + files + "], \"evidence\": " + jsonString(m.evidence) + "}";
}

}  // namespace

std::string relationsJson(const RelationFindings& found) {
  // The three lists are built separately so listJson can lay each out; the object ends with a
  // newline.
  std::vector<std::string> relations, inPart, pairs;
  for (const Relation& r : found.relations) relations.push_back(entryJson(r));
  for (const Relation& r : found.inPart) inPart.push_back(entryJson(r));
  for (const PairMix& m : found.mixedPairs) pairs.push_back(mixJson(m));
  return "{\"relations\": " + listJson(relations) + ",\n\"in_part\": " + listJson(inPart) + ",\n\"pairs\": " +
         listJson(pairs) + "}\n";
}

}  // namespace irreport
