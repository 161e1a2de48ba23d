/*
 * Builds PNG test data: single chunks and zlib streams assembled in memory, and an Adam7 copy of a
 * palette PNG made through libpng. A stream from deflated can serve as the compressed part of the
 * data given to png_chunk.
 */
#include "support/png_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

namespace zin::test {

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  // Big-endian length of the data alone: 5 bytes give 0, 0, 0, 5. The CRC below also covers the
  // type, which must be four characters.
  for (int i = 0; i < 4; ++i) out += static_cast<char>(data.size() >> (24 - 8 * i));
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  out += body;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (24 - 8 * i));
  return out;
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           text.size());
  // compress has replaced the worst-case bound in size with the real length.
  out.resize(size);
  return out;
}

bool write_interlaced(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  // The target is opened only once the source is, so a missing source leaves an existing target
  // untouched.
  std::FILE* out = in ? std::fopen(to.c_str(), "wb") : nullptr;
  if (out == nullptr) {
    if (in) std::fclose(in);
    return false;
  }
  png_structp r = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(r);
  png_init_io(r, in);
  png_read_png(r, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop winfo = png_create_info_struct(w);
  png_init_io(w, out);
  // Rows are passed on unconverted, so the source must already hold 8-bit palette indices.
  png_set_IHDR(w, winfo, png_get_image_width(r, info), png_get_image_height(r, info), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(r, info, &colours, &count);
  png_set_PLTE(w, winfo, colours, count);
  png_textp texts = nullptr;
  const int text_count = png_get_text(r, info, &texts, nullptr);
  png_set_text(w, winfo, texts, text_count);
  // The rows still belong to the read struct, which must outlive the write; libpng splits them
  // into the Adam7 passes.
  png_set_rows(w, winfo, png_get_rows(r, info));
  png_write_png(w, winfo, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&w, &winfo);
  png_destroy_read_struct(&r, &info, nullptr);
  std::fclose(in);
  // Closing flushes buffered bytes, so a late write error shows up here.
  return std::fclose(out) == 0;
}

}  // namespace zin::test
