// In-memory PNG encoding with stb_image_write (header-only, in Debian for
// both toolchains) and zlib doing the compression: 8-bit gray, 8-bit RGB and
// 16-bit gray.
//
// stb_image_write only writes 8-bit samples. A 16-bit gray image is handed
// to it as an 8-bit gray image twice as wide holding the big-endian sample
// bytes, with the "up" filter (the only one besides "none" that does not
// look at the pixel to the left, so it filters bytes the same at any sample
// width); then the header is corrected to 16 bits and its CRC recomputed.
// The filter is stb's global setting, set before each image (the report
// encodes on one thread).
#include "output/png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace irreport {
namespace {

// Fast settings: the page is rebuilt often and size matters less than time.
constexpr int kPngLevel = 2;
constexpr int kFilterSub = 1, kFilterUp = 2;

// stb_image_write frees what this returns with free().
unsigned char* zlibCompress(unsigned char* data, int size, int* outSize, int /*quality*/) {
  uLongf bound = compressBound(static_cast<uLong>(size));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (!out) return nullptr;
  if (compress2(out, &bound, data, static_cast<uLong>(size), kPngLevel) != Z_OK ||
      bound > static_cast<uLongf>(std::numeric_limits<int>::max())) {
    std::free(out);
    return nullptr;
  }
  *outSize = static_cast<int>(bound);
  return out;
}

unsigned int zlibCrc(unsigned char* data, int size) {
  return static_cast<unsigned int>(crc32(0, data, static_cast<uInt>(size)));
}

}  // namespace
}  // namespace irreport

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS irreport::zlibCompress
#define STBIW_CRC32 irreport::zlibCrc
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#elif defined(_MSC_VER)
#pragma warning(push, 0)
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif

namespace irreport {
namespace {

void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void putBigEndian32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// The IHDR chunk follows the 8-byte signature: length (4), "IHDR" (4),
// width (4), height (4), bit depth (1), colour type, compression, filter,
// interlace (1 each), CRC (4) over type and data.
constexpr size_t kIhdrType = 12, kIhdrWidth = 16, kIhdrDepth = 24, kIhdrCrc = 29, kIhdrEnd = 33;

}  // namespace

std::vector<uint8_t> encodePng(PngKind kind, int width, int height, const void* pixels) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || !pixels) return out;
  // stb works in int: the widest row and the whole image must fit.
  const int channels = kind == PngKind::Rgb8 ? 3 : kind == PngKind::Gray16 ? 2 : 1;
  if (static_cast<long long>(width) * channels * (height + 1LL) + height > std::numeric_limits<int>::max()) return out;
  if (kind == PngKind::Gray16) {
    const auto* samples = static_cast<const uint16_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> bigEndian(count * 2);
    for (size_t i = 0; i < count; ++i) {
      bigEndian[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
      bigEndian[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    }
    stbi_write_force_png_filter = kFilterUp;
    const int ok = stbi_write_png_to_func(appendBytes, &out, width * 2, height, 1, bigEndian.data(), width * 2);
    if (!ok || out.size() < kIhdrEnd) return {};
    putBigEndian32(out.data() + kIhdrWidth, static_cast<uint32_t>(width));
    out[kIhdrDepth] = 16;
    putBigEndian32(out.data() + kIhdrCrc,
                   static_cast<uint32_t>(crc32(0, out.data() + kIhdrType, static_cast<uInt>(kIhdrCrc - kIhdrType))));
    return out;
  }
  stbi_write_force_png_filter = kFilterSub;
  if (!stbi_write_png_to_func(appendBytes, &out, width, height, channels, pixels, width * channels)) out.clear();
  return out;
}

}  // namespace irreport
