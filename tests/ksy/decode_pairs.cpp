// Decodes pair files through the capture format's tables alone and prints
// them as one JSON object, for the .ksy test to compare with what the
// generated parsers read:
//   {"pair_000.win": {"hi": 5, ...}, "pair_000.raw": {"values": [...]}, ...}
// A record field is named as the format names it; a scalar field the file
// does not hold whole is left out, an array field holds the elements the
// file holds whole (as do the values of a table or buffer).
// usage: irprobe_ksy_decode FILE...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "format/capture_format.h"

namespace {

void printElement(std::span<const uint8_t> b, size_t at, capfmt::Elem e) {
  switch (e) {
    case capfmt::Elem::U8: std::printf("%u", unsigned{b[at]}); return;
    case capfmt::Elem::U16: std::printf("%u", unsigned{capfmt::u16At(b, at)}); return;
    case capfmt::Elem::S16: std::printf("%d", int{static_cast<int16_t>(capfmt::u16At(b, at))}); return;
    case capfmt::Elem::U32: std::printf("%lu", static_cast<unsigned long>(capfmt::u32At(b, at))); return;
    case capfmt::Elem::S32: std::printf("%ld", static_cast<long>(capfmt::s32At(b, at))); return;
    case capfmt::Elem::F32: {
      float f;
      const uint32_t w = capfmt::u32At(b, at);
      std::memcpy(&f, &w, sizeof f);
      std::printf("%.9g", double{f});
      return;
    }
    case capfmt::Elem::F64: {
      double d;
      const uint64_t w = capfmt::u32At(b, at) | uint64_t{capfmt::u32At(b, at + 4)} << 32;
      std::memcpy(&d, &w, sizeof d);
      std::printf("%.17g", d);
      return;
    }
  }
}

// The whole elements of `e` from byte `from` on, at most `count` of them.
void printArray(std::span<const uint8_t> b, size_t from, capfmt::Elem e, size_t count) {
  const size_t size = capfmt::elemBytes(e);
  std::printf("[");
  for (size_t i = 0; i < count && from + (i + 1) * size <= b.size(); ++i) {
    if (i) std::printf(",");
    printElement(b, from + i * size, e);
  }
  std::printf("]");
}

void printRecord(std::span<const uint8_t> b, const capfmt::FileKind& kind) {
  const char* sep = "";
  for (size_t i = 0; i < kind.fieldCount; ++i) {
    const capfmt::Field& f = kind.fields[i];
    if (f.count == 1 && f.offset + capfmt::elemBytes(f.type) > b.size()) continue;
    std::printf("%s\"%s\":", sep, f.name);  // the format's names need no escaping
    if (f.count == 1)
      printElement(b, f.offset, f.type);
    else
      printArray(b, f.offset, f.type, f.count);
    sep = ",";
  }
}

bool readFile(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && in.is_open();
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("{");
  for (int i = 1; i < argc; ++i) {
    const char* slash = std::strrchr(argv[i], '/');
    const char* name = slash ? slash + 1 : argv[i];
    int32_t index = 0;
    const capfmt::FileKind* kind = nullptr;
    std::vector<uint8_t> bytes;
    if (!capfmt::parsePairFileName(name, index, kind) || !readFile(argv[i], bytes)) {
      std::fprintf(stderr, "irprobe_ksy_decode: %s is no readable pair file\n", argv[i]);
      return 1;
    }
    std::printf("%s\n\"%s\":{", i > 1 ? "," : "", name);
    if (kind->fields) {
      printRecord(bytes, *kind);
    } else {
      std::printf("\"values\":");
      printArray(bytes, 0, kind->elem, bytes.size());
    }
    std::printf("}");
  }
  std::printf("}\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}
