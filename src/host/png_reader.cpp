#include "host/png_reader.h"

#include <png.h>

#include <cstring>
#include <string_view>

#include "host/input_file.h"

namespace zin {
namespace {

// A text chunk larger than this is not ours: a session of a million keys fits easily.
constexpr png_alloc_size_t kMaxChunkBytes = 64u << 20;
constexpr png_uint_32 kMaxSide = 32767;

struct Messages {
  std::string error;
  std::string warning;
};

// Kept apart from anything with a destructor: libpng reports errors by longjmp.
bool decode(std::FILE* file, PngContents& out, Messages& messages) {
  const auto on_error = [](png_structp p, png_const_charp text) {
    auto* m = static_cast<Messages*>(png_get_error_ptr(p));
    if (m->error.empty()) m->error = text;
    png_longjmp(p, 1);
  };
  const auto on_warning = [](png_structp p, png_const_charp text) {
    // Other tools' images may warn of things we do not read (colour profiles); a text
    // chunk that cannot be read is damage.
    auto* m = static_cast<Messages*>(png_get_error_ptr(p));
    const std::string_view what = text;
    const bool text_chunk =
        what.starts_with("tEXt") || what.starts_with("zTXt") || what.starts_with("iTXt");
    if (m->warning.empty() && text_chunk) m->warning = text;
  };
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = info ? png_create_info_struct(png) : nullptr;
  if (end == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  png_init_io(png, file);
  // A chunk with a bad checksum is an error, not passed over: a damaged session must not
  // read as a picture without one.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
                png_get_bit_depth(png, info) == 8 && png_get_interlace_type(png, info) == 0;
  if (out.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count && i < 256; ++i)
      out.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
      png_read_row(png, out.pixels.data() + static_cast<std::size_t>(y) * out.width, nullptr);
    png_read_end(png, end);
  } else {
    // Only the text is wanted of another kind of image; its data is still checked whole.
    png_read_update_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < out.height; ++y) png_read_row(png, row.data(), nullptr);
    png_read_end(png, end);
  }
  for (png_infop from : {info, end}) {
    png_textp texts = nullptr;
    const int count = png_get_text(png, from, &texts, nullptr);
    for (int i = 0; i < count; ++i)
      out.text.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
  }
  png_destroy_read_struct(&png, &info, &end);
  return true;
}

}  // namespace

std::optional<std::string> PngContents::find(const std::string& keyword) const {
  for (const auto& [key, value] : text)
    if (key == keyword) return value;
  return std::nullopt;
}

bool looks_like_png(const char* path) {
  const InputFile file = open_input_file(path);
  png_byte signature[8];
  return file && std::fread(signature, 1, 8, file.get()) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

bool read_png(const char* path, PngContents& out, std::string* error) {
  out = PngContents{};
  std::string why;
  const InputFile file = open_input_file(path, nullptr, &why);
  png_byte signature[8];
  if (file && (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0))
    why = "not a PNG file";
  if (!why.empty()) {
    if (error != nullptr) *error = why;
    return false;
  }
  std::rewind(file.get());
  Messages messages;
  if (decode(file.get(), out, messages) && messages.warning.empty()) return true;
  // libpng drops a text chunk that does not inflate with only a warning; that is damage too.
  if (error != nullptr)
    *error = "damaged (" + (messages.error.empty() ? messages.warning : messages.error) + ")";
  out = PngContents{};
  return false;
}

}  // namespace zin
