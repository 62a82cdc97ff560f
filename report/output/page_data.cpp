// The capture's data in the page for the explorer script.
//
// One blob per file kind holds that kind's files of all pairs, in pair
// order, exactly as loaded (oversized and truncated files included; the
// manifest's "issues" say what is off). A file identical to one already in
// the blob is stored once and its entry points at the same bytes; a kind
// whose files repeat another kind's (the SDK often points several slots at
// one buffer) shares that kind's blob. Entries always locate their exact
// bytes by offset and size.
//
// The blobs are laid out first, reading one file at a time and keeping only
// a checksum and a place for each, then written one at a time, reading each
// file again: nothing of the capture is held beyond the file at hand. Two
// files are the same when their bytes are: a matching checksum and size only
// picks the candidate, which is read again and compared byte by byte (zlib
// offers no hash strong enough to trust alone, and a duplicate costs one
// extra read). A file whose bytes differ from the layout's when written (it
// changed during the build) marks its blob as unreadable.
//
// A linked page lists the same entries (sizes as listed, no offsets) and
// holds no pair file at all.
#include "output/page_data.h"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <unordered_map>

#include "output/blob_writer.h"
#include "analysis/field_classes.h"
#include "format/capture_format.h"
#include "output/html_text.h"
#include "output/json_text.h"

namespace irreport {

namespace {

// One distinct file in a blob: read again when the blob is written, and
// checked to be what the layout saw.
struct Piece {
  const DumpFile* file = nullptr;
  uint64_t size = 0;
  uint64_t key = 0;
};

struct Blob {
  std::string id;
  std::vector<Piece> pieces;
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
  size_t blob = 0;  // embedded pages only
  std::vector<Entry> entries;
};

// Where a distinct file's bytes are.
struct Stored {
  size_t blob;
  uint64_t offset;
  const DumpFile* file;
};

uint64_t identity(const std::vector<uint8_t>& bytes) {
  const uLong crc = crc32(0, bytes.data(), static_cast<uInt>(std::min<size_t>(bytes.size(), 1u << 30)));
  return static_cast<uint64_t>(crc) ^ (static_cast<uint64_t>(bytes.size()) << 32);
}

using Index = std::unordered_multimap<uint64_t, Stored>;

// A stored file with the same bytes as `bytes` (in blob `blob`, or any when
// null), read again to compare.
const Stored* findSame(const Index& index, uint64_t key, const std::vector<uint8_t>& bytes,
                       std::optional<size_t> blob) {
  const auto [lo, hi] = index.equal_range(key);
  for (auto it = lo; it != hi; ++it)
    if ((!blob || it->second.blob == *blob) && *fileBytes(*it->second.file) == bytes) return &it->second;
  return nullptr;
}

// The pairs that have a file of this kind, in pair order.
std::vector<std::pair<int, const DumpFile*>> filesOfKind(const Capture& cap, const capfmt::FileKind& kind) {
  std::vector<std::pair<int, const DumpFile*>> files;
  for (const PairFiles& p : cap.pairs)
    if (const DumpFile* f = findFile(p, kind.ext)) files.emplace_back(p.index, f);
  return files;
}

Entry entryOf(const Capture& cap, int pair, const capfmt::FileKind& kind, uint64_t size) {
  Entry e;
  e.pair = pair;
  e.size = size;
  e.expected = pairFileBytes(cap, pair, kind).value_or(0);
  e.issue = findIssue(cap, pair, kind.ext);
  return e;
}

// One kind's files laid out in a blob: its own, or the blob of an earlier
// kind whose files it repeats. Reads each file once, and a candidate for a
// duplicate again.
KindData layOutKind(const Capture& cap, const capfmt::FileKind& kind, std::vector<Blob>& blobs, Index& index) {
  KindData kd;
  kd.kind = &kind;
  const auto files = filesOfKind(cap, kind);
  if (files.empty()) return kd;
  std::vector<uint64_t> keys;
  kd.blob = blobs.size();
  for (const auto& [pair, f] : files) {
    const Bytes bytes = fileBytes(*f);
    keys.push_back(identity(*bytes));
    if (kd.blob == blobs.size())
      if (const Stored* s = findSame(index, keys.back(), *bytes, std::nullopt)) kd.blob = s->blob;
    kd.entries.push_back(entryOf(cap, pair, kind, bytes->size()));
  }
  if (kd.blob == blobs.size()) blobs.push_back({kind.ext, {}, 0});
  Blob& blob = blobs[kd.blob];
  for (size_t i = 0; i < files.size(); ++i) {
    Entry& e = kd.entries[i];
    const Stored* same = nullptr;
    if (index.count(keys[i])) same = findSame(index, keys[i], *fileBytes(*files[i].second), kd.blob);
    if (same) {
      e.offset = same->offset;
    } else {
      e.offset = blob.size;
      blob.pieces.push_back({files[i].second, e.size, keys[i]});
      blob.size += e.size;
      index.emplace(keys[i], Stored{kd.blob, e.offset, files[i].second});
    }
  }
  return kd;
}

// A linked page's entries: the files as listed, none read.
KindData listKind(const Capture& cap, const capfmt::FileKind& kind) {
  KindData kd;
  kd.kind = &kind;
  for (const auto& [pair, f] : filesOfKind(cap, kind)) kd.entries.push_back(entryOf(cap, pair, kind, f->size));
  return kd;
}

std::string formatsJson() {
  std::string text;
  capfmt::describeFormatsJson(
      [](const char* s, size_t len, void* ctx) { static_cast<std::string*>(ctx)->append(s, len); }, &text);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The entries' values as runs "[[first, count], ...]", each value of a run
// the one before plus `step`; an unknown value (nullopt) is null, and so is
// every value of its run.
template <class ValueOf>
std::string runsJson(const std::vector<Entry>& entries, ValueOf valueOf, uint64_t step) {
  std::string j = "[";
  for (size_t i = 0; i < entries.size();) {
    const std::optional<uint64_t> first = valueOf(entries[i]);
    size_t n = 1;
    while (i + n < entries.size() && valueOf(entries[i + n]) == (first ? std::optional(*first + n * step) : first)) ++n;
    j += i ? ", [" : "[";
    j += first ? std::to_string(*first) : std::string("null");
    j += ", " + std::to_string(n) + "]";
    i += n;
  }
  return j + "]";
}

// One kind's entries, compact: runs of pairs, sizes and expected sizes, the
// offsets (embedded pages only) and the issues by pair where there are any.
std::string kindJson(const KindData& k, const std::vector<Blob>* blobs) {
  std::string j = jsonString(k.kind->ext) + ": {";
  if (blobs) j += "\"blob\": " + jsonString((*blobs)[k.blob].id) + ", ";
  using Value = std::optional<uint64_t>;
  j += "\"pair_runs\": " + runsJson(k.entries, [](const Entry& e) { return Value(static_cast<uint64_t>(e.pair)); }, 1);
  j += ", \"size_runs\": " + runsJson(k.entries, [](const Entry& e) { return Value(e.size); }, 0);
  j += ", \"expected_runs\": " +
       runsJson(k.entries, [](const Entry& e) { return e.expected ? Value(e.expected) : std::nullopt; }, 0);
  if (blobs) {
    j += ", \"offset\": [";
    for (size_t i = 0; i < k.entries.size(); ++i) {
      j += i ? "," : "";
      j += std::to_string(k.entries[i].offset);
    }
    j += "]";
  }
  std::string issues;
  for (const Entry& e : k.entries)
    if (e.issue) {
      issues += issues.empty() ? "\"" : ", \"";
      issues += std::to_string(e.pair) + "\": " + jsonString(*e.issue);
    }
  if (!issues.empty()) j += ", \"issues\": {" + issues + "}";
  return j + "}";
}

std::string manifestJson(const Capture& cap, const std::vector<KindData>& kinds, const std::vector<Blob>* blobs,
                         const std::string* reportText, const std::string& classesJson) {
  auto pairOrNull = [&](int p) {
    return p < 0 || p >= static_cast<int>(cap.pairs.size()) ? std::string("null") : std::to_string(p);
  };
  std::string j = "{\"version\": 2,\n\"geometry\": {\"dispW\": " + std::to_string(cap.geo.dispW) +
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
  j += "],\n\"linked\": ";
  j += blobs ? "false" : "true, \"capture_dir\": " + jsonString(cap.dir);
  j += ",\n\"formats\": " + formatsJson() + ",\n\"files\": {";
  bool firstKind = true;
  for (const KindData& k : kinds) {
    j += firstKind ? "\n " : ",\n ";
    firstKind = false;
    j += kindJson(k, blobs);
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

const char kBlobOpen[] = "<script type=\"application/octet-stream\" id=\"irp-blob-";

// Puts `error` into the blob element's opening tag that ends at `tagEnd`:
// the page script reports it instead of the data.
void markBlob(std::string& out, size_t tagEnd, const std::string& error) {
  out.insert(tagEnd, " data-error=\"" + escapeHtml(error) + "\"");
}

// Appends a blob element of `count` pieces; returns where its opening tag
// ends (for markBlob).
size_t appendBlobElement(std::string& out, const std::string& id, size_t count, const PieceSource& source) {
  const size_t tagEnd = out.size() + std::strlen(kBlobOpen) + id.size() + 1;
  out += kBlobOpen + id + "\">";
  // Only when zlib has no memory: nothing usable was written.
  if (!appendZlibBase64(out, count, source)) markBlob(out, tagEnd, "not enough memory to compress");
  out += "</script>\n";
  return tagEnd;
}

// Writes a laid-out blob, reading its files one at a time. A file that no
// longer reads as laid out is written as zeros of its size (so the other
// entries keep their place) and marks the blob as unreadable.
void appendLaidOutBlob(std::string& out, const Blob& blob) {
  Bytes current;
  std::vector<uint8_t> zeros;
  std::string changed;
  const size_t tagEnd = appendBlobElement(out, blob.id, blob.pieces.size(), [&](size_t i) -> BytePiece {
    const Piece& p = blob.pieces[i];
    current = fileBytes(*p.file);
    if (current->size() == p.size && identity(*current) == p.key) return {current->data(), current->size()};
    if (changed.empty()) changed = p.file->path.filename().string() + " changed while the page was written";
    zeros.assign(p.size, 0);
    return {zeros.data(), zeros.size()};
  });
  if (!changed.empty()) markBlob(out, tagEnd, changed);
}

}  // namespace

uint64_t pairFilesBytes(const Capture& cap) {
  uint64_t total = 0;
  for (const PairFiles& p : cap.pairs)
    for (const auto& [ext, f] : p.files) total += f.size;
  return total;
}

PageFiles defaultPageFiles(const Capture& cap) {
  return pairFilesBytes(cap) <= kEmbedLimitBytes ? PageFiles::Embedded : PageFiles::Linked;
}

void appendPageData(std::string& out, const Capture& cap, const std::string* reportText,
                    const std::string& classesJson, PageFiles files) {
  std::vector<Blob> blobs;
  std::vector<KindData> kinds;
  Index index;
  for (const capfmt::FileKind& kind : capfmt::kFileKinds) {
    KindData kd = files == PageFiles::Embedded ? layOutKind(cap, kind, blobs, index) : listKind(cap, kind);
    if (!kd.entries.empty()) kinds.push_back(std::move(kd));
  }

  out += "<script id=\"irp-data\" type=\"application/json\">";
  out += jsonForScript(manifestJson(cap, kinds, files == PageFiles::Embedded ? &blobs : nullptr, reportText, classesJson));
  out += "</script>\n";
  for (const Blob& b : blobs) appendLaidOutBlob(out, b);
  if (reportText) {
    const BytePiece report{reinterpret_cast<const uint8_t*>(reportText->data()), reportText->size()};
    appendBlobElement(out, "report", 1, [&](size_t) { return report; });
  }
}

}  // namespace irreport
