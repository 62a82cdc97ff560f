// Reading one input file the user handed over: regular files only, bounded.
#include "load/input_file.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace irreport {

namespace {

std::string kindText(std::filesystem::file_type t) {
  using std::filesystem::file_type;
  switch (t) {
    case file_type::not_found: return "does not exist";
    case file_type::directory: return "is a directory, not a file";
    case file_type::fifo: return "is a FIFO, not a regular file";
    case file_type::character:
    case file_type::block: return "is a device, not a regular file";
    case file_type::socket: return "is a socket, not a regular file";
    default: return "is not a regular file";
  }
}

// Looks at `path` before it is opened: Ok (with the size on disk, or
// nullopt when the system gives none) for a regular file within `limit`.
InputRead examine(const std::filesystem::path& path, uint64_t limit, std::optional<uint64_t>& onDisk) {
  InputRead r;
  std::error_code ec;
  // Follows links, and looks before opening: opening a FIFO would wait for a
  // writer, and a device may never end.
  const auto st = std::filesystem::status(path, ec);
  if (ec && st.type() != std::filesystem::file_type::not_found) {
    r.why = "cannot be examined (" + ec.message() + ")";
    return r;
  }
  if (st.type() != std::filesystem::file_type::regular) {
    r.status = ReadStatus::NotRegular;
    r.why = kindText(st.type());
    return r;
  }
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (!ec) onDisk = size;
  if (onDisk && *onDisk > limit) {
    r.status = ReadStatus::TooLarge;
    r.size = *onDisk;
    r.why = "holds " + std::to_string(*onDisk) + " bytes, more than the " + std::to_string(limit) + " it can hold";
    return r;
  }
  r.status = ReadStatus::Ok;
  r.size = onDisk.value_or(0);
  return r;
}

template <typename Buffer>
InputRead readBounded(const std::filesystem::path& path, uint64_t limit, Buffer& out) {
  out.clear();
  std::optional<uint64_t> known;
  InputRead r = examine(path, limit, known);
  if (r.status != ReadStatus::Ok) return r;
  r.status = ReadStatus::Failed;
  const uint64_t onDisk = known.value_or(0);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.why = "cannot be opened";
    return r;
  }
  // Up to the end, or one byte beyond the limit, which tells a file that grew
  // while it was read. The size on disk only sizes the buffer: files in /proc
  // say 0 and still have bytes.
  const uint64_t want = limit + 1;
  const bool sizeKnown = known.has_value();
  if (sizeKnown) out.reserve(static_cast<size_t>(std::min(onDisk, limit) + 1));
  constexpr size_t kChunk = 1 << 20;
  size_t have = 0;
  while (have < want) {
    // The expected rest and one byte more, in chunks; past it, whole chunks.
    const uint64_t expected = sizeKnown && have <= onDisk ? onDisk - have + 1 : kChunk;
    const size_t step = static_cast<size_t>(std::min<uint64_t>({expected, kChunk, want - have}));
    out.resize(have + step);
    in.read(reinterpret_cast<char*>(out.data()) + have, static_cast<std::streamsize>(step));
    have += static_cast<size_t>(in.gcount());
    if (in.bad()) {
      out.clear();
      r.why = "cannot be read";
      return r;
    }
    if (!in) break;  // end of file
  }
  out.resize(have);
  r.size = have;
  if (have > limit) {
    out.clear();
    r.status = ReadStatus::TooLarge;
    r.why = "holds more than the " + std::to_string(limit) + " bytes it can hold";
    return r;
  }
  r.status = ReadStatus::Ok;
  return r;
}

}  // namespace

InputRead readInputFile(const std::filesystem::path& path, uint64_t limit, std::vector<uint8_t>& out) {
  return readBounded(path, limit, out);
}

InputRead probeInputFile(const std::filesystem::path& path, uint64_t limit) {
  std::optional<uint64_t> known;
  InputRead r = examine(path, limit, known);
  if (r.status != ReadStatus::Ok) return r;
  if (!std::ifstream(path, std::ios::binary)) {
    r.status = ReadStatus::Failed;
    r.why = "cannot be opened";
  }
  return r;
}

InputRead readInputText(const std::filesystem::path& path, uint64_t limit, std::string& out) {
  return readBounded(path, limit, out);
}

}  // namespace irreport
