// Finding and reading the per-pair files of a capture directory.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace irreport {

// A file's bytes, shared by whoever reads them; they live as long as
// someone holds them.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// One pair file as listed: where it is, its size then, and its bytes when
// the capture is held in memory. A capture larger than the loader's budget
// is not held: each reader reads the bytes when it needs them (fileBytes),
// so memory does not grow with the capture.
struct DumpFile {
  std::filesystem::path path;
  uint64_t size = 0;
  std::filesystem::file_time_type mtime{};
  Bytes held;  // null: read on demand
};

// A file held in memory (tests and in-memory captures).
DumpFile heldFile(std::vector<uint8_t> bytes);

struct PairFiles {
  int index = -1;
  std::map<std::string, DumpFile> files;  // by extension
  // Files of the pair that were not read, by extension, with the reason:
  // not a regular file, larger than any capture writes, or unreadable.
  std::map<std::string, std::string> unread;
};

// True for the extensions irprobe writes per pair (the capture format's kinds).
bool isPairExtension(const std::string& ext);

// Parses "pair_NNN.ext" (index as "%03d" writes it, a known extension).
bool parsePairFileName(const std::string& name, int& index, std::string& ext);

// Lists every per-pair file of `dir`, pairs in ascending index order (only
// the indices that have files; none in between). A file is taken only when
// it is a regular file of at most the size its kind can have and can be
// opened; any other is listed in its pair's `unread`. When the files taken
// add up to at most `holdBudget` bytes they are read now and held; else
// none is (see DumpFile). Returns nullopt with `error` set when the
// directory cannot be listed or holds no pair file at all.
std::optional<std::vector<PairFiles>> readCaptureDir(const std::filesystem::path& dir, std::string& error,
                                                     uint64_t holdBudget = UINT64_MAX);

// The file of that extension, or null when the pair has none.
const DumpFile* findFile(const PairFiles& pair, const std::string& ext);

// The file's bytes: the held ones, or read now. A file that can no longer
// be read as it was listed (removed, or of another size since) reads as no
// bytes at all, never as other bytes than those the loader checked.
Bytes fileBytes(const DumpFile& file);

// The bytes of the pair's file of that extension, or null when the pair
// has none.
Bytes pairBytes(const PairFiles& pair, const std::string& ext);

}  // namespace irreport
