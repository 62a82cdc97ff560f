// Finding and reading the per-pair files of a capture directory.
#include "load/capture_files.h"

#include <algorithm>

#include "format/capture_format.h"
#include "load/input_file.h"

namespace irreport {

bool isPairExtension(const std::string& ext) {
  return ext.find('\0') == std::string::npos && capfmt::findFileKind(ext.c_str()) != nullptr;
}

bool parsePairFileName(const std::string& name, int& index, std::string& ext) {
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

}  // namespace

std::optional<std::vector<PairFiles>> readCaptureDir(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    error = "capture directory " + dir.string() + " does not exist or is not a directory";
    return std::nullopt;
  }
  std::map<int, PairFiles> byIndex;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    int index = 0;
    std::string ext;
    if (!parsePairFileName(it->path().filename().string(), index, ext)) continue;
    PairFiles& pair = byIndex[index];
    pair.index = index;
    DumpFile file;
    // A file up to twice the largest a capture writes (at least 4 KiB more)
    // is read, embedded and flagged as oversized by the size checks; beyond
    // that it cannot be a file of a capture and is not read at all.
    const uint64_t largest = capfmt::maxFileBytes(*capfmt::findFileKind(ext.c_str()));
    const uint64_t limit = largest + std::max<uint64_t>(largest, kOversizeMargin);
    const InputRead r = readInputFile(it->path(), limit, file.bytes);
    if (r.status != ReadStatus::Ok) {
      pair.unread.emplace(ext, r.status == ReadStatus::TooLarge
                                   ? "holds " + std::to_string(r.size) + " bytes, more than the " +
                                         std::to_string(largest) + " of any capture: not read"
                                   : r.status == ReadStatus::NotRegular ? r.why + ": not read" : r.why);
      continue;
    }
    std::error_code timeEc;
    file.mtime = std::filesystem::last_write_time(it->path(), timeEc);
    pair.files.emplace(ext, std::move(file));
  }
  if (ec) {
    error = "cannot list " + dir.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (byIndex.empty()) {
    error = "no pair_NNN.* files in " + dir.string() + ": not an irprobe capture directory";
    return std::nullopt;
  }
  std::vector<PairFiles> pairs;
  pairs.reserve(byIndex.size());
  for (auto& [index, pair] : byIndex) pairs.push_back(std::move(pair));
  return pairs;
}

const DumpFile* findFile(const PairFiles& pair, const std::string& ext) {
  const auto it = pair.files.find(ext);
  return it == pair.files.end() ? nullptr : &it->second;
}

}  // namespace irreport
