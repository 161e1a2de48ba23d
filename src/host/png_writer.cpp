#include "host/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/file_writer.h"

namespace zin {
namespace {

// Kept apart from the file handling: libpng reports errors by longjmp, which must not
// cross anything with a destructor.
bool encode(std::FILE* file, int w, int h, png_bytep* rows, const png_color* colours,
            png_text* texts, int text_count) {
  // Failures are reported by the caller with the system's reason, not printed by libpng.
  const auto quiet_error = [](png_structp p, png_const_charp) { png_longjmp(p, 1); };
  const auto quiet_warning = [](png_structp, png_const_charp) {};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  if (text_count > 0) png_set_text(png, info, texts, text_count);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_indexed_png(std::FILE* file, int w, int h, const std::uint8_t* pixels,
                        const std::array<Rgb6, 256>& palette,
                        const std::vector<std::pair<std::string, std::string>>& text) {
  if (file == nullptr || w <= 0 || h <= 0 || pixels == nullptr) return false;
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {rgb6_to_8(palette[i].r), rgb6_to_8(palette[i].g), rgb6_to_8(palette[i].b)};
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    rows[y] = const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * w);
  }
  std::vector<png_text> texts;
  for (const auto& [key, value] : text) {
    // Keywords are 1 to 79 characters; libpng refuses others.
    if (key.empty() || key.size() > 79) continue;
    png_text t{};
    t.key = const_cast<char*>(key.c_str());
    t.text = const_cast<char*>(value.c_str());
    // tEXt holds Latin-1 only: a value beyond ASCII (a typed file name) goes in iTXt, as
    // UTF-8, so it reads back as it was.
    const bool ascii = std::all_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (key == kSessionKeyword && ascii) {
      t.compression = PNG_TEXT_COMPRESSION_zTXt;
      t.text_length = value.size();
    } else if (ascii) {
      t.compression = PNG_TEXT_COMPRESSION_NONE;
      t.text_length = value.size();
    } else {
      t.compression = PNG_ITXT_COMPRESSION_NONE;
      t.itxt_length = value.size();
    }
    texts.push_back(t);
  }
  return encode(file, w, h, rows.data(), colours, texts.data(), static_cast<int>(texts.size()));
}

bool write_indexed_png(const char* path, int w, int h, const std::uint8_t* pixels,
                       const std::array<zin::Rgb6, 256>& palette,
                       const std::vector<std::pair<std::string, std::string>>& text,
                       std::string* error) {
  return write_file_atomically(
      path, [&](std::FILE* file) { return encode_indexed_png(file, w, h, pixels, palette, text); },
      error);
}

}  // namespace zin
