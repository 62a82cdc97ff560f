// The capture's data in the page for the explorer script.
//
// One blob per file kind holds that kind's files of all pairs, in pair
// order, exactly as loaded (oversized and truncated files included; the
// entry's "issue" says what is off). A file identical to one already in the
// blob is stored once and its entry points at the same bytes; a kind whose
// files repeat another kind's (the SDK often points several slots at one
// buffer) shares that kind's blob. Entries always locate their exact bytes
// by offset and size.
#include "output/page_data.h"

#include <zlib.h>

#include <cstring>
#include <unordered_map>

#include "output/blob_writer.h"
#include "analysis/field_classes.h"
#include "format/capture_format.h"
#include "output/json_text.h"

namespace irreport {

namespace {

struct Blob {
  std::string id;
  std::vector<BytePiece> pieces;
  uint64_t size = 0;
};

struct Entry {
  int pair = 0;
  uint64_t offset = 0, size = 0;
  uint64_t expected = 0;  // 0: unknown
  const std::string* issue = nullptr;
};

struct KindData {
  const capfmt::FileKind* kind = nullptr;
  size_t blob = 0;
  std::vector<Entry> entries;
};

// Where a distinct file's bytes are.
struct Stored {
  size_t blob;
  uint64_t offset;
  Bytes bytes;  // kept until the blobs are written
};

uint64_t identity(const std::vector<uint8_t>& bytes) {
  const uLong crc = crc32(0, bytes.data(), static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30)));
  return static_cast<uint64_t>(crc) ^ (static_cast<uint64_t>(bytes.size()) << 32);
}

using Index = std::unordered_multimap<uint64_t, Stored>;

const Stored* findSame(const Index& index, uint64_t key, const std::vector<uint8_t>& bytes, size_t blob,
                       bool anyBlob) {
  const auto [lo, hi] = index.equal_range(key);
  for (auto it = lo; it != hi; ++it)
    if ((anyBlob || it->second.blob == blob) && *it->second.bytes == bytes) return &it->second;
  return nullptr;
}

std::string formatsJson() {
  std::string text;
  capfmt::describeFormatsJson(
      [](const char* s, size_t len, void* ctx) { static_cast<std::string*>(ctx)->append(s, len); }, &text);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string manifestJson(const Capture& cap, const std::vector<KindData>& kinds, const std::vector<Blob>& blobs,
                         const std::string* reportText, const std::string& classesJson) {
  auto pairOrNull = [&](int p) {
    return p < 0 || p >= static_cast<int>(cap.pairs.size()) ? std::string("null") : std::to_string(p);
  };
  std::string j = "{\"version\": 1,\n\"geometry\": {\"dispW\": " + std::to_string(cap.geo.dispW) +
                  ", \"dispH\": " + std::to_string(cap.geo.dispH) + ", \"sensW\": " + std::to_string(cap.geo.sensW) +
                  ", \"sensH\": " + std::to_string(cap.geo.sensH) + "},\n\"pairs\": " +
                  std::to_string(cap.pairs.size()) + ",\n\"ffc_on\": " + pairOrNull(cap.ffcOn) +
                  ", \"ffc_off\": " + pairOrNull(cap.ffcOff) +
                  ", \"ffc_assumed\": " + (cap.ffcAssumed ? "true" : "false") + ",\n\"phases\": [";
  const auto phases = pairPhases(cap.pairs.size(), cap.ffcOn, cap.ffcOff);
  for (size_t i = 0; i < phases.size(); ++i) {
    j += i ? "," : "";
    j += std::to_string(phases[i]);
  }
  j += "],\n\"formats\": " + formatsJson() + ",\n\"files\": {";
  bool firstKind = true;
  for (const KindData& k : kinds) {
    j += firstKind ? "\n " : ",\n ";
    firstKind = false;
    j += jsonString(k.kind->ext) + ": {\"blob\": " + jsonString(blobs[k.blob].id) + ", \"entries\": [";
    for (size_t i = 0; i < k.entries.size(); ++i) {
      const Entry& e = k.entries[i];
      j += (i ? ", " : "") + std::string("{\"pair\": ") + std::to_string(e.pair) +
           ", \"offset\": " + std::to_string(e.offset) + ", \"size\": " + std::to_string(e.size) +
           ", \"expected\": " + (e.expected ? std::to_string(e.expected) : std::string("null")) +
           ", \"issue\": " + (e.issue ? jsonString(*e.issue) : std::string("null")) + "}";
    }
    j += "]}";
  }
  j += "},\n\"report\": ";
  j += reportText ? "{\"blob\": \"report\", \"offset\": 0, \"size\": " + std::to_string(reportText->size()) + "}"
                  : std::string("null");
  j += ",\n\"classes\": " + classesJson;
  while (!j.empty() && j.back() == '\n') j.pop_back();
  j += ",\n\"cb\": [";
  for (size_t i = 0; i < cap.pairs.size(); ++i) {
    const LogPair* lp = findLogPair(cap, static_cast<int>(i));
    j += i ? ", " : "";
    if (lp && lp->cbW > 0 && lp->cbH > 0) {
      j += "[";
      j += std::to_string(lp->cbW);
      j += ",";
      j += std::to_string(lp->cbH);
      j += "]";
    } else {
      j += "null";
    }
  }
  return j + "]}";
}

void appendBlob(std::string& out, const std::string& id, const std::vector<BytePiece>& pieces) {
  const std::string open = "<script type=\"application/octet-stream\" id=\"irp-blob-" + id + "\"";
  out += open + ">";
  if (!appendZlibBase64(out, pieces)) {
    // Only when zlib has no memory: the element says so, and the page
    // script reports the blob as unreadable instead of showing nothing.
    out.resize(out.size() - open.size() - 1);
    out += open + " data-error=\"not enough memory to compress\">";
  }
  out += "</script>\n";
}

}  // namespace

void appendPageData(std::string& out, const Capture& cap, const std::string* reportText,
                    const std::string& classesJson) {
  // Lay the files out in blobs first (pointers into the loaded capture, no
  // copies), then compress one blob at a time straight into the page.
  std::vector<Blob> blobs;
  std::vector<KindData> kinds;
  Index index;
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    KindData kd;
    kd.kind = &kind;
    std::vector<std::pair<int, Bytes>> files;
    for (const PairFiles& p : cap.pairs)
      if (Bytes f = pairBytes(p, kind.ext)) files.emplace_back(p.index, std::move(f));
    if (files.empty()) continue;
    std::vector<uint64_t> keys;
    kd.blob = blobs.size();
    for (const auto& [pair, f] : files) {
      keys.push_back(identity(*f));
      if (kd.blob == blobs.size())
        if (const Stored* s = findSame(index, keys.back(), *f, 0, true)) kd.blob = s->blob;
    }
    if (kd.blob == blobs.size()) blobs.push_back({kind.ext, {}, 0});
    Blob& blob = blobs[kd.blob];
    for (size_t i = 0; i < files.size(); ++i) {
      const auto& [pair, f] = files[i];
      Entry e;
      e.pair = pair;
      e.size = f->size();
      e.expected = pairFileBytes(cap, pair, kind).value_or(0);
      e.issue = findIssue(cap, pair, kind.ext);
      if (const Stored* s = findSame(index, keys[i], *f, kd.blob, false)) {
        e.offset = s->offset;
      } else {
        e.offset = blob.size;
        blob.pieces.push_back({f->data(), f->size()});
        blob.size += e.size;
        index.emplace(keys[i], Stored{kd.blob, e.offset, f});
      }
      kd.entries.push_back(e);
    }
    kinds.push_back(std::move(kd));
  }

  out += "<script id=\"irp-data\" type=\"application/json\">";
  out += jsonForScript(manifestJson(cap, kinds, blobs, reportText, classesJson));
  out += "</script>\n";
  for (const Blob& b : blobs) appendBlob(out, b.id, b.pieces);
  if (reportText)
    appendBlob(out, "report", {{reinterpret_cast<const uint8_t*>(reportText->data()), reportText->size()}});
}

}  // namespace irreport
