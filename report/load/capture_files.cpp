// Finding and reading the per-pair files of a capture directory.
#include "load/capture_files.h"

#include <algorithm>

#include "format/capture_format.h"
#include "load/input_file.h"

namespace irreport {

// A name holding a NUL would be cut short by c_str() and could match a shorter extension, so it is
// refused before the lookup.
bool isPairExtension(const std::string& ext) {
  return ext.find('\0') == std::string::npos && capfmt::findFileKind(ext.c_str()) != nullptr;
}

bool parsePairFileName(const std::string& name, int& index, std::string& ext) {
  // On success the index and the kind's own extension are copied out; on failure both outputs are
  // left as they were.
  if (name.find('\0') != std::string::npos) return false;
  int32_t at = 0;
  const capfmt::FileKind* kind = nullptr;
  if (!capfmt::parsePairFileName(name.c_str(), at, kind)) return false;
  index = at;
  ext = kind->ext;
  return true;
}

namespace {

constexpr uint64_t kOversizeMargin = 4096;

// A listed file: its pair and kind, and either the reason it is not taken
// or its size.
struct Listed {
  int index = 0;
  std::string ext;
  std::filesystem::path path;
  InputRead status;
};

// A file up to twice the largest a capture writes (at least 4 KiB more) is
// read, embedded and flagged as oversized by the size checks; beyond that it
// cannot be a file of a capture and is not read at all.
uint64_t readLimit(const std::string& ext) {
  // The extension comes from a parsed file name, so its kind exists. For example, a largest size
  // of 1000 gives 1000 + 4096 = 5096, and one of 10000 gives 20000.
  const uint64_t largest = capfmt::maxFileBytes(*capfmt::findFileKind(ext.c_str()));
  return largest + std::max<uint64_t>(largest, kOversizeMargin);
}

std::string unreadReason(const std::string& ext, const InputRead& r) {
  const uint64_t largest = capfmt::maxFileBytes(*capfmt::findFileKind(ext.c_str()));
  // Only an over-limit file gets a size message; a non-regular entry has ": not read" appended,
  // and any other failure keeps the probe's own reason.
  if (r.status == ReadStatus::TooLarge)
    return "holds " + std::to_string(r.size) + " bytes, more than the " + std::to_string(largest) +
           " of any capture: not read";
  return r.status == ReadStatus::NotRegular ? r.why + ": not read" : r.why;
}

bool listDir(const std::filesystem::path& dir, std::vector<Listed>& out, std::string& error) {
  std::error_code ec;
  // Names that are not pair files are skipped. Each file is only probed here; its bytes are not
  // read.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    Listed l;
    if (!parsePairFileName(it->path().filename().string(), l.index, l.ext)) continue;
    l.path = it->path();
    l.status = probeInputFile(l.path, readLimit(l.ext));
    out.push_back(std::move(l));
  }
  if (ec) error = "cannot list " + dir.string() + ": " + ec.message();
  return !ec;
}

}  // namespace

DumpFile heldFile(std::vector<uint8_t> bytes) {
  DumpFile f;
  f.size = bytes.size();
  f.held = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return f;
}

std::optional<std::vector<PairFiles>> readCaptureDir(const std::filesystem::path& dir, std::string& error,
                                                     uint64_t holdBudget) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    error = "capture directory " + dir.string() + " does not exist or is not a directory";
    return std::nullopt;
  }
  std::vector<Listed> listed;
  if (!listDir(dir, listed, error)) return std::nullopt;
  uint64_t total = 0;
  for (const Listed& l : listed)
    if (l.status.status == ReadStatus::Ok) total += l.status.size;
  // Files are held in memory only when all readable ones together fit the budget. Otherwise just
  // paths and sizes are kept, and fileBytes reads them on demand.
  const bool hold = total <= holdBudget;
  std::map<int, PairFiles> byIndex;
  for (Listed& l : listed) {
    PairFiles& pair = byIndex[l.index];
    pair.index = l.index;
    InputRead r = l.status;
    DumpFile file;
    file.size = r.size;
    if (r.status == ReadStatus::Ok && hold) {
      std::vector<uint8_t> bytes;
      // The read result replaces the probe's, so a file that fails or grows past the limit by now
      // is listed as unread.
      r = readInputFile(l.path, readLimit(l.ext), bytes);
      file = heldFile(std::move(bytes));
    }
    if (r.status != ReadStatus::Ok) {
      pair.unread.emplace(l.ext, unreadReason(l.ext, r));
      continue;
    }
    std::error_code timeEc;
    // A failed time lookup does not drop the file.
    file.mtime = std::filesystem::last_write_time(l.path, timeEc);
    file.path = std::move(l.path);  // one copy of each path, not the listing's as well
    pair.files.emplace(l.ext, std::move(file));
  }
  // Files that were listed but left unread still create their pair, so this is only empty when no
  // name parsed.
  if (byIndex.empty()) {
    error = "no pair_NNN.* files in " + dir.string() + ": not an irprobe capture directory";
    return std::nullopt;
  }
  std::vector<PairFiles> pairs;
  pairs.reserve(byIndex.size());
  // The map yields ascending indices; gaps in the numbering stay visible in each pair's index.
  for (auto& [index, pair] : byIndex) pairs.push_back(std::move(pair));
  return pairs;
}

const DumpFile* findFile(const PairFiles& pair, const std::string& ext) {
  const auto it = pair.files.find(ext);
  return it == pair.files.end() ? nullptr : &it->second;
}

Bytes fileBytes(const DumpFile& file) {
  if (file.held) return file.held;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  const InputRead r = readInputFile(file.path, file.size, *bytes);
  // A failed or short read yields an empty buffer, not null, so callers compare the size.
  if (r.status != ReadStatus::Ok || bytes->size() != file.size) bytes->clear();
  return bytes;
}

Bytes pairBytes(const PairFiles& pair, const std::string& ext) {
  const DumpFile* f = findFile(pair, ext);
  // Null when the pair has no such file, empty when reading it fails.
  return f ? fileBytes(*f) : nullptr;
}

}  // namespace irreport
