// The .ksy files: each pair file kind's layout as the format description
// states it, written as block YAML (strings that are not plain identifiers
// in JSON-style double quotes, which YAML reads the same way).
#include "output/ksy_writer.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "format/capture_format.h"
#include "output/json_text.h"

namespace irreport {

namespace {

using capfmt::Elem;
using capfmt::FileKind;
using capfmt::Size;

// One "key: value" line; the value is a YAML scalar as it is written.
struct Entry {
  std::string key;
  std::string value;
};
using Map = std::vector<Entry>;

struct Param {
  const char* id;
  const char* type;
  const char* doc;
};

// What the size of a kind that is not fixed depends on, and how.
struct SizeRule {
  std::vector<Param> params;
  Map instances;  // the last one is full_bytes
};

const char* kaitaiType(Elem e) {
  switch (e) {
    case Elem::U8: return "u1";
    case Elem::U16: return "u2le";
    case Elem::S16: return "s2le";
    case Elem::U32: return "u4le";
    case Elem::S32: return "s4le";
    case Elem::F32: return "f4le";
    case Elem::F64: return "f8le";
  }
  return "u1";
}

bool plainScalar(std::string_view s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  for (const char* word : {"true", "false", "null", "yes", "no", "on", "off", "y", "n"})
    if (s == word) return false;
  return true;
}

std::string scalar(std::string_view s) { return plainScalar(s) ? std::string(s) : jsonString(s); }

std::string number(uint64_t v) { return std::to_string(v); }

void put(std::string& out, int indent, const std::string& text) {
  out.append(static_cast<size_t>(indent), ' ');
  out += text;
  out += '\n';
}

void putMap(std::string& out, int indent, const Map& m) {
  for (const Entry& e : m) put(out, indent, e.key + ": " + e.value);
}

// A map as an item of a block sequence: "- " before its first key.
void putItem(std::string& out, int indent, const Map& m) {
  for (size_t i = 0; i < m.size(); ++i) put(out, indent + (i ? 2 : 0), (i ? "" : "- ") + m[i].key + ": " + m[i].value);
}

// A map keyed by the first entry's value ("id"), as instances and types are.
void putNamed(std::string& out, int indent, const Map& m) {
  put(out, indent, m[0].value + ":");
  putMap(out, indent + 2, Map(m.begin() + 1, m.end()));
}

// ---- Word records --------------------------------------------------------

// A record field: in the sequence while the fields follow each other from
// byte 0, else an instance at its offset. In a file that may hold only a
// prefix, a scalar is there when the file holds all of it and an array
// holds the elements the file holds whole.
Map fieldAttr(const FileKind& kind, const capfmt::Field& f, bool inSeq) {
  const std::string id = kaitaiId(f.name);
  Map m{{"id", scalar(id)}};
  if (id != f.name) {
    m.push_back({"-orig-id", jsonString(f.name)});
    m.push_back({"doc", jsonString(std::string("named ") + f.name + " in the capture format")});
  }
  if (!inSeq) m.push_back({"pos", number(f.offset)});
  m.push_back({"type", kaitaiType(f.type)});
  const uint64_t elem = capfmt::elemBytes(f.type);
  const std::string end = number(f.offset + elem * f.count);
  if (f.count > 1) {
    m.push_back({"repeat", "expr"});
    const std::string held = "(_io.size > " + number(f.offset) + " ? (_io.size - " + number(f.offset) + ") / " +
                             number(elem) + " : 0)";
    m.push_back({"repeat-expr", kind.prefixAllowed ? jsonString("_io.size >= " + end + " ? " + number(f.count) +
                                                                " : " + held)
                                                   : number(f.count)});
  } else if (kind.prefixAllowed) {
    m.push_back({"if", jsonString("_io.size >= " + end)});
  }
  return m;
}

void putRecord(std::string& out, const FileKind& kind) {
  std::vector<Map> seq, instances;
  uint64_t at = 0;
  for (size_t i = 0; i < kind.fieldCount; ++i) {
    const capfmt::Field& f = kind.fields[i];
    const bool inSeq = instances.empty() && f.offset == at;
    (inSeq ? seq : instances).push_back(fieldAttr(kind, f, inSeq));
    if (inSeq) at += capfmt::elemBytes(f.type) * f.count;
  }
  put(out, 0, "seq:");
  for (const Map& m : seq) putItem(out, 2, m);
  if (instances.empty()) return;
  put(out, 0, "instances:");
  for (const Map& m : instances) putNamed(out, 2, m);
}

// ---- Tables and buffers --------------------------------------------------

Map valuesAttr(Elem elem, const std::string& count) {
  Map m{{"id", "values"}, {"type", kaitaiType(elem)}};
  if (count.empty()) return Map{m[0], m[1], {"repeat", "eos"}};
  m.push_back({"repeat", "expr"});
  m.push_back({"repeat-expr", count});
  return m;
}

Map geometryInstances() {
  const std::string max = number(capfmt::kMaxDisplaySide);
  return {{"header_believed", jsonString("disp_w >= 1 and disp_w <= " + max + " and disp_h >= 1 and disp_h <= " + max)},
          {"disp_w_settled", jsonString("header_believed ? disp_w : " + number(capfmt::kFallbackDispW))},
          {"disp_h_settled", jsonString("header_believed ? disp_h : " + number(capfmt::kFallbackDispH))},
          {"sens_w", "\"disp_w_settled / 2\""},
          {"sens_h", "\"disp_h_settled / 2\""}};
}

SizeRule sizeRule(Size size) {
  static const Param kDisplay[] = {
      {"disp_w", "s4", "the frame header's width (the hdr file's width); the geometry rule settles it"},
      {"disp_h", "s4", "the frame header's height (the hdr file's height); the geometry rule settles it"}};
  const Param nsegs{"nsegs", "u4", "the pair's nsegs (the report's nsegs lines)"};
  const std::string wrap = " % 4294967296";  // the tool forms these sizes in 32 bits
  SizeRule r{{std::begin(kDisplay), std::end(kDisplay)}, geometryInstances()};
  const auto full = [&r](const std::string& expr) { r.instances.push_back({"full_bytes", jsonString(expr)}); };
  switch (size) {
    case Size::Fixed: return {};
    case Size::Display: full("disp_w_settled * disp_h_settled"); break;
    case Size::Display3: full("disp_w_settled * disp_h_settled * 3"); break;
    case Size::Sensor16: full("sens_w * sens_h * 2"); break;
    case Size::Sensor32: full("sens_w * sens_h * 4"); break;
    case Size::Thr:
      r = {{nsegs}, {{"twice", jsonString("nsegs * 2" + wrap)}}};
      full("twice < " + number(capfmt::kThrCap) + " ? twice : " + number(capfmt::kThrCap));
      break;
    case Size::Gain:
      r = {{nsegs}, {}};
      full("nsegs * " + number(capfmt::kSegmentBytes) + wrap);
      break;
    case Size::Callback3:
      r = {{{"cb_w", "s4", "the width of the pair line's cb="}, {"cb_h", "s4", "the height of the pair line's cb="}},
           {}};
      // Only an image the delegate can have kept counts; the comparison
      // divides rather than multiplies, so no target's integers overflow.
      full("cb_w > 0 and cb_h > 0 and cb_w <= " + number(capfmt::kCallbackImageBytes / 3) +
           " / cb_h ? cb_w * cb_h * 3 : 0");
      break;
  }
  return r;
}

// The file as a pair writes it with every byte readable, its size from the
// capture's values.
void putFullType(std::string& out, const FileKind& kind) {
  const SizeRule rule = sizeRule(kind.size);
  put(out, 0, "types:");
  put(out, 2, "full:");
  put(out, 4, "doc: " + jsonString(std::string("the whole file as a pair writes it when every byte is readable: ") +
                                   "full_bytes bytes, from the parameters (size rule " + capfmt::sizeName(kind.size) +
                                   ")"));
  put(out, 4, "params:");
  for (const Param& p : rule.params) putItem(out, 6, {{"id", p.id}, {"type", p.type}, {"doc", jsonString(p.doc)}});
  put(out, 4, "seq:");
  const size_t elem = capfmt::elemBytes(kind.elem);
  putItem(out, 6, valuesAttr(kind.elem, elem == 1 ? "full_bytes" : jsonString("full_bytes / " + number(elem))));
  put(out, 4, "instances:");
  for (const Entry& e : rule.instances) putNamed(out, 6, {{"id", e.key}, {"value", e.value}});
}

void putTable(std::string& out, const FileKind& kind) {
  const bool exact = kind.size == Size::Fixed && !kind.prefixAllowed;
  put(out, 0, "seq:");
  putItem(out, 2, valuesAttr(kind.elem, exact ? number(kind.bytes / capfmt::elemBytes(kind.elem)) : ""));
  if (kind.size != Size::Fixed) putFullType(out, kind);
}

// ---- The file ----------------------------------------------------------

std::string kindDoc(const FileKind& kind) {
  std::string doc = std::string(kind.content) + ". ";
  if (kind.size == Size::Fixed)
    doc += number(kind.bytes) + " bytes";
  else
    doc += std::string("size rule ") + capfmt::sizeName(kind.size) + ": the type full reads a whole file";
  doc += std::string("; values ") + capfmt::elemName(kind.elem) + ", shape " + capfmt::shapeName(kind.shape) +
         "; written when: " + capfmt::whenName(kind.when);
  if (kind.prefixAllowed) doc += "; the file may hold only the readable prefix of its range";
  return doc;
}

std::string ksyText(const FileKind& kind) {
  std::string out = std::string("# pair_NNN.") + kind.ext +
                    ", generated from the capture format by irprobe-report --describe-formats --ksy\n";
  put(out, 0, "meta:");
  putMap(out, 2,
         {{"id", scalar(kaitaiId(kind.ext))},
          {"title", jsonString(std::string("pair_NNN.") + kind.ext + ": " + kind.content)},
          {"file-extension", scalar(kind.ext)}});
  put(out, 0, "doc: " + jsonString(kindDoc(kind)));
  if (kind.fields)
    putRecord(out, kind);
  else
    putTable(out, kind);
  return out;
}

}  // namespace

std::string kaitaiId(std::string_view name) {
  std::string id;
  for (char c : name) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    id += ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) ? lower : '_';
  }
  return (id.empty() || id[0] < 'a' || id[0] > 'z') ? "f_" + id : id;
}

std::vector<KsyFile> ksyFiles() {
  std::vector<KsyFile> files;
  for (const FileKind& kind : capfmt::kFileKinds) files.push_back({std::string(kind.ext) + ".ksy", ksyText(kind)});
  return files;
}

}  // namespace irreport
