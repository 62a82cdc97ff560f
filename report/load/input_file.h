// Reading one input file the user handed over: regular files only (a FIFO or
// a device is refused before it is opened, so nothing blocks or runs on for
// ever), and never more than a bound given by what the file can hold.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace irreport {

enum class ReadStatus {
  Ok,          // `out` holds the whole file
  NotRegular,  // a directory, FIFO, device, socket or a dangling link
  TooLarge,    // more than `limit` bytes: nothing kept
  Failed,      // exists but cannot be opened or read
};

struct InputRead {
  ReadStatus status = ReadStatus::Failed;
  uint64_t size = 0;  // bytes on disk (TooLarge) or read (Ok)
  std::string why;    // for people, without the path: "is a directory", ...
};

// Reads the file at `path` into `out` when it is a regular file of at most
// `limit` bytes. A file that grows past the limit while it is read counts as
// TooLarge; files whose size the system does not report (/proc) are read up
// to the limit.
InputRead readInputFile(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& out);
// What readInputFile would find, without reading: Ok with the size on disk
// when `path` is a regular file of at most `limit` bytes that can be opened.
InputRead probeInputFile(const std::filesystem::path& path, uint64_t limit);
InputRead readInputText(const std::filesystem::path& path, uint64_t limit, std::string& out);

}  // namespace irreport
