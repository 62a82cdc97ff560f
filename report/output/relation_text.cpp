// Sentences, script lines and JSON for the relations.
#include "output/relation_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace irreport {

namespace {

std::string unquoted(const std::string& v) {
  return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

std::string param(const Relation& r, const char* name) { return unquoted(relationParam(r, name)); }

std::string percent(const std::string& share) {
  if (share.empty()) return "?";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * std::strtod(share.c_str(), nullptr));
  return buf;
}

std::string signedTerm(const std::string& v) {
  if (v.empty()) return "";
  if (v[0] == '-') return " \u2212 " + v.substr(1);
  return " + " + v;
}

std::string inPairs(const Relation& r) {
  std::string s = " in " + std::to_string(r.pairsHolding) + " of " + std::to_string(r.pairsTested) +
                  (r.kind == "recursive" || r.kind == "difference-fixed" || r.kind == "counter" ? " testable steps"
                                                                                               : " testable pairs");
  if (r.trivial)
    s += " \u2014 trivial: both constant";
  else if (r.constantPairs > 0)
    s += " (constant in " + std::to_string(r.constantPairs) + " of them)";
  return s;
}

}  // namespace

std::string relationSentence(const Relation& r) {
  const std::string& t = r.target;
  const std::string& s = r.source;
  std::string out, tail;  // tail: what follows the pair count
  if (r.kind == "equal") {
    out = t + " = " + s;
  } else if (r.kind == "offset") {
    out = t + " = " + s + signedTerm(param(r, "c"));
    if (!param(r, "c_min").empty()) out += " (c from " + param(r, "c_min") + " to " + param(r, "c_max") + ")";
    if (!param(r, "modulo").empty()) out += ", modulo the element width";
  } else if (r.kind == "affine") {
    out = t + " \u2248 " + param(r, "a") + "\u00b7" + s + signedTerm(param(r, "b")) + " (R\u00b2 \u2265 " + param(r, "r2") +
          ", largest residual " + param(r, "max_residual") + ")";
  } else if (r.kind == "lut") {
    out = t + " = T[" + s + " >> " + param(r, "shift") + "] for " + percent(relationParam(r, "consistency")) +
          " of pixels";
    if (!param(r, "entries").empty())
      tail = "; T matches `lut` " + std::string(param(r, "index") == "window" ? "through the win.lo..win.hi window " : "") +
             "at " + param(r, "agreement") + " of " + param(r, "entries") + " entries";
  } else if (r.kind == "palette") {
    out = t + " = P[" + s + "] (byte order " + param(r, "order") + ") for " + percent(relationParam(r, "consistency")) +
          " of pixels";
    tail = "; P matches `pal` at " + param(r, "agreement") + " of " + param(r, "entries") + " entries";
  } else if (r.kind == "histogram") {
    const std::string origin = param(r, "origin") == "min" ? "(" + s + " \u2212 min)" : s;
    out = t + " = histogram of " + origin + " >> " + param(r, "shift") + " of the " +
          (param(r, "lag") == "1" ? "previous" : "same") + " pair" +
          (std::strtod(param(r, "moved").c_str(), nullptr) == 0 ? ", exactly,"
                                                                : ", with " + percent(relationParam(r, "moved")) + " of elements in other bins,");
  } else if (r.kind == "scalar-statistic") {
    out = t + " = " + param(r, "statistic") + "(" + s + ")";
  } else if (r.kind == "difference-fixed") {
    out = t + " \u2212 " + s + " is one fixed pattern within each FFC phase";
  } else if (r.kind == "recursive") {
    out = t + "\u1d62 = " + param(r, "alpha") + "\u00b7" + t + "\u1d62\u208b\u2081 + " + param(r, "beta") + "\u00b7" + s +
          "\u1d62" + signedTerm(param(r, "c")) + " (largest residual " + param(r, "max_residual") + ")";
  } else if (r.kind == "captured") {
    out = t + " is frozen within each phase and takes " + s + " of the " +
          (param(r, "lag") == "1" ? "previous" : "same") + " pair at each FFC switch (largest difference " +
          param(r, "max_diff") + ")";
  } else if (r.kind == "counter") {
    const std::string reset = param(r, "reset");
    out = t + " advances by " + param(r, "rate") + " per " + param(r, "per");
    tail = std::string(reset == "true" ? ", starting again at each FFC switch" : reset == "false" ? ", through the FFC switches" : "");
  } else {
    out = r.kind + " " + t + " " + s;
  }
  return out + inPairs(r) + tail;
}

std::string relationLine(const Relation& r) {
  std::string out = r.kind + " " + r.target + " " + r.source;
  for (const auto& [k, v] : r.params) out += " " + k + "=" + unquoted(v);
  out += " pairs=" + std::to_string(r.pairsHolding) + "/" + std::to_string(r.pairsTested);
  if (r.trivial) out += " trivial";
  return out;
}

std::string relationsJson(const std::vector<Relation>& relations) {
  auto str = [](const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') o += '\\';
      o += c;
    }
    return o + "\"";
  };
  std::string out = "{\"relations\": [";
  for (size_t i = 0; i < relations.size(); ++i) {
    const Relation& r = relations[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"kind\": " + str(r.kind) + ", \"target\": " + str(r.target) + ", \"source\": " + str(r.source) +
           ", \"params\": {";
    bool first = true;
    for (const auto& [k, v] : r.params) {
      out += (first ? "" : ", ") + str(k) + ": " + v;
      first = false;
    }
    if (r.trivial) out += std::string(first ? "" : ", ") + "\"trivial\": true";
    out += "}, \"pairs_tested\": " + std::to_string(r.pairsTested) +
           ", \"pairs_holding\": " + std::to_string(r.pairsHolding) + "}";
  }
  out += relations.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace irreport
