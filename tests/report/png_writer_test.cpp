// PNG writer round trip: encode, read back with libpng, compare every sample.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include <gtest/gtest.h>

#include "output/png_writer.h"

namespace {

// Holds what libpng read back. ok stays false when libpng raised an error, and the other fields
// may then be only partly filled. rows packs the rows at libpng's row stride with nothing in
// between, so a 3x2 Gray8 image gives 6 bytes.
struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  std::vector<uint8_t> rows;  // as stored: 16-bit samples big-endian
};

// Read cursor over an in-memory PNG for libpng's custom read callback; at is the offset of the
// next unread byte.
struct Source {
  const std::vector<uint8_t>* data;
  size_t at;
};

// A request past the end raises png_error, which jumps back to the setjmp in decodeInto, so
// truncated output fails the decode instead of reading out of bounds.
void readBytes(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<Source*>(png_get_io_ptr(png));
  if (src->at + n > src->data->size()) png_error(png, "short");
  std::memcpy(out, src->data->data() + src->at, n);
  src->at += n;
}

bool decodeInto(const std::vector<uint8_t>* file, Decoded* d) {
  Source src{file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // This must be set before the first libpng call that can fail. After a png_error, control
  // returns here, the structs are freed and the decode reports failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, readBytes);
  png_read_info(png, info);
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  d->depth = png_get_bit_depth(png, info);
  d->colourType = png_get_color_type(png, info);
  // The row stride is width times channels times bytes per sample: 3x2 Gray16 gives 6 bytes per
  // row and 12 in all, as the test checks.
  const size_t rowBytes = png_get_rowbytes(png, info);
  d->rows.resize(rowBytes * d->height);
  // No transforms are requested, so 16-bit samples stay big-endian and are not swapped to host
  // order.
  for (png_uint_32 y = 0; y < d->height; ++y) png_read_row(png, d->rows.data() + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Decoded decode(const std::vector<uint8_t>& file) {
  Decoded d;
  d.ok = decodeInto(&file, &d);
  return d;
}

}  // namespace

TEST(PngWriter, RoundTripsEveryKind) {
  const std::vector<uint8_t> gray = {0, 1, 127, 128, 254, 255};  // 3x2
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 0, 0, 0, 255, 255, 255};  // 3x2
  const std::vector<uint16_t> deep = {0, 1, 0x1234, 0xff00, 0x00ff, 65535};  // 3x2
  const Decoded g = decode(irreport::encodePng(irreport::PngKind::Gray8, 3, 2, gray.data()));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 3u);
  EXPECT_EQ(g.height, 2u);
  EXPECT_EQ(g.depth, 8);
  EXPECT_EQ(g.colourType, PNG_COLOR_TYPE_GRAY);
  EXPECT_EQ(g.rows, gray);

  const Decoded c = decode(irreport::encodePng(irreport::PngKind::Rgb8, 3, 2, rgb.data()));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.depth, 8);
  EXPECT_EQ(c.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(c.rows, rgb);

  // A true 16-bit file: the samples come back unchanged (stored big-endian).
  const Decoded w = decode(irreport::encodePng(irreport::PngKind::Gray16, 3, 2, deep.data()));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.depth, 16);
  EXPECT_EQ(w.colourType, PNG_COLOR_TYPE_GRAY);
  ASSERT_EQ(w.rows.size(), 12u);
  // Each sample is rebuilt from its high byte and then its low byte: 0x1234 is stored as 0x12
  // followed by 0x34.
  for (size_t i = 0; i < deep.size(); ++i)
    EXPECT_EQ(w.rows[2 * i] << 8 | w.rows[2 * i + 1], deep[i]) << "sample " << i;
}

TEST(PngWriter, WideImageKeepsRowOrder) {
  // 1000x3 RGB with a per-row pattern: rows must not be swapped or padded.
  std::vector<uint8_t> rgb(1000 * 3 * 3);
  // Each row is 3000 bytes, so i / 3000 is the row index. Row 0 holds 0..6, row 1 holds 100..106
  // and row 2 holds 200..206, so swapped rows would show up as bytes off by 100.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i / 3000 * 100 + i % 7);
  const Decoded d = decode(irreport::encodePng(irreport::PngKind::Rgb8, 1000, 3, rgb.data()));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.rows, rgb);
}

// Zero width, zero height or null pixels each give an empty result.
TEST(PngWriter, EmptyImageGivesNoFile) {
  const uint8_t px = 0;
  EXPECT_TRUE(irreport::encodePng(irreport::PngKind::Gray8, 0, 5, &px).empty());
  EXPECT_TRUE(irreport::encodePng(irreport::PngKind::Gray8, 5, 0, &px).empty());
  EXPECT_TRUE(irreport::encodePng(irreport::PngKind::Gray8, 1, 1, nullptr).empty());
}
