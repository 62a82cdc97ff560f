// Compressing bytes into the page as base64 text of a zlib stream.
#include "output/blob_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "output/base64.h"

namespace irreport {

bool appendZlibBase64(std::string& out, size_t count, const PieceSource& source, int level) {
  const size_t start = out.size();
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return false;
  // A multiple of 3, so every full buffer encodes without padding.
  constexpr size_t kChunk = 3 * 43690;
  std::vector<uint8_t> buf(kChunk);
  size_t held = 0;  // bytes of buf not yet encoded
  auto drain = [&](int flush) {
    int rc = Z_OK;
    do {
      zs.next_out = buf.data() + held;
      zs.avail_out = static_cast<uInt>(kChunk - held);
      rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) return false;
      held = kChunk - zs.avail_out;
      const size_t whole = held / 3 * 3;
      appendBase64(out, buf.data(), whole);
      std::memmove(buf.data(), buf.data() + whole, held - whole);
      held -= whole;
    } while (flush == Z_FINISH ? rc != Z_STREAM_END : zs.avail_in > 0 || zs.avail_out == 0);
    return true;
  };
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) {
    const BytePiece piece = source(i);
    size_t done = 0;
    while (ok && done < piece.size) {
      const size_t n = std::min<size_t>(piece.size - done, size_t{1} << 30);
      zs.next_in = const_cast<Bytef*>(piece.data + done);  // zlib's API is not const-correct
      zs.avail_in = static_cast<uInt>(n);
      ok = drain(Z_NO_FLUSH);
      done += n;
    }
  }
  ok = ok && drain(Z_FINISH);
  if (ok) appendBase64(out, buf.data(), held);
  deflateEnd(&zs);
  if (!ok) out.resize(start);
  return ok;
}

bool appendZlibBase64(std::string& out, const std::vector<BytePiece>& pieces, int level) {
  return appendZlibBase64(out, pieces.size(), [&](size_t i) { return pieces[i]; }, level);
}

}  // namespace irreport
