// The phase classification as JSON: the page's "classes" and the
// x.fields.json file beside the page.
#include "output/field_classes_json.h"

#include <cmath>

#include "output/json_text.h"

namespace irreport {

namespace {

// bits holds the element's raw bits. Signed types are cut to their width first, so 0xFFFF as S16
// prints -1. Floats turn NaN and the infinities into quoted strings, since JSON has no such
// numbers. Other types print bits as an unsigned decimal.
std::string valueJson(uint64_t bits, capfmt::Elem t) {
  switch (t) {
    case capfmt::Elem::S16: return std::to_string(static_cast<int16_t>(static_cast<uint16_t>(bits)));
    case capfmt::Elem::S32: return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    case capfmt::Elem::F32:
    case capfmt::Elem::F64: {
      const double v = elementAsDouble(bits, t);
      if (std::isnan(v)) return "\"NaN\"";
      if (std::isinf(v)) return v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
      return jsonNumber(v);
    }
    default: return std::to_string(bits);
  }
}

}  // namespace

std::string fieldClassesJson(const FieldClasses& classes) {
  // A negative switch index becomes null.
  auto pairOrNull = [](int p) { return p < 0 ? std::string("null") : std::to_string(p); };
  std::string out = "{\"ffc_on\": " + pairOrNull(classes.ffcOn) + ", \"ffc_off\": " + pairOrNull(classes.ffcOff) +
                    ", \"weak_phases\": [";
  for (size_t i = 0; i < classes.weakPhases.size(); ++i)
    out += (i ? ", " : "") + std::to_string(classes.weakPhases[i]);
  out += "],\n \"files\": {";
  bool firstFile = true;
  for (const FileClasses& fc : classes.files) {
    const capfmt::FileKind& kind = *fc.kind;
    // Gives the field name at the offset, or null when the kind names no field there.
    auto field = [&](uint64_t offset) {
      const std::string name = fieldNameAt(kind, offset);
      return name.empty() ? std::string("null") : jsonString(name);
    };
    // The separator comes before each entry after the first, so no trailing comma is left.
    out += firstFile ? "\n  " : ",\n  ";
    firstFile = false;
    // counts are written by position 0..3 as constant, phase, counter, noisy.
    out += jsonString(kind.ext) + ": {\"type\": " + jsonString(capfmt::elemName(fc.type)) +
           ", \"elements\": " + std::to_string(fc.elements) + ", \"counts\": {\"constant\": " +
           std::to_string(fc.counts[0]) + ", \"phase\": " + std::to_string(fc.counts[1]) +
           ", \"counter\": " + std::to_string(fc.counts[2]) + ", \"noisy\": " + std::to_string(fc.counts[3]) +
           "},\n   \"phase\": [";
    for (size_t i = 0; i < fc.phase.size(); ++i) {
      const PhaseElement& p = fc.phase[i];
      out += (i ? ", " : "") + std::string("{\"offset\": ") + std::to_string(p.offset) + ", \"field\": " +
             field(p.offset) + ", \"values\": [";
      for (size_t k = 0; k < p.values.size(); ++k)
        out += (k ? ", " : "") + (p.values[k] ? valueJson(*p.values[k], fc.type) : std::string("null"));
      out += "]}";
    }
    out += "],\n   \"counter\": [";
    for (size_t i = 0; i < fc.counter.size(); ++i) {
      const CounterElement& c = fc.counter[i];
      out += (i ? ", " : "") + std::string("{\"offset\": ") + std::to_string(c.offset) + ", \"field\": " +
             field(c.offset) + ", \"step\": " + jsonNumber(c.step) +
             ", \"resets_at_ffc\": " + (c.resetsAtFfc ? "true" : "false") + "}";
    }
    out += "]";
    // The truncated array appears only when a list was cut, and it names which of phase and
    // counter were cut.
    if (fc.phaseCut || fc.counterCut) {
      out += ", \"truncated\": [";
      if (fc.phaseCut) out += "\"phase\"";
      if (fc.counterCut) out += fc.phaseCut ? ", \"counter\"" : "\"counter\"";
      out += "]";
    }
    out += "}";
  }
  // Closes the files object and the top object, and the text ends with a newline.
  return out + "\n }}\n";
}

}  // namespace irreport
