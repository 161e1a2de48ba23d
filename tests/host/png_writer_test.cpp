// The writer's PNGs as libpng reads them: the pixels, palette and text given, and the same
// bytes whatever number of threads packs them.
#include "host/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zin {
namespace {

using Text = std::vector<std::pair<std::string, std::string>>;

std::string encode(int w, int h, const std::vector<std::uint8_t>& pixels,
                   const std::array<Rgb6, 256>& palette, const Text& text, unsigned threads) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  if (!file || !encode_indexed_png(file.get(), w, h, pixels.data(), palette, text, threads))
    return {};
  std::string bytes(static_cast<std::size_t>(std::ftell(file.get())), '\0');
  std::rewind(file.get());
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
  return bytes;
}

struct Decoded {
  const std::string* bytes = nullptr;
  std::size_t at = 0;
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  std::map<std::string, std::string> text;
};

// Owns nothing that a longjmp out of it would leak: all goes in `out`. Kept out of line, so
// that no string of it lives in the frame that calls setjmp.
[[gnu::noinline]] void read_all(png_structp png, png_infop info, Decoded& out) {
  png_set_read_fn(png, &out, [](png_structp p, png_bytep data, png_size_t size) {
    auto* d = static_cast<Decoded*>(png_get_io_ptr(p));
    if (d->bytes->size() - d->at < size) png_error(p, "short");
    std::memcpy(data, d->bytes->data() + d->at, size);
    d->at += size;
  });
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    png_error(png, "not 8-bit indexed");
  }
  out.w = static_cast<int>(png_get_image_width(png, info));
  out.h = static_cast<int>(png_get_image_height(png, info));
  out.pixels.resize(static_cast<std::size_t>(out.w) * out.h);
  for (int y = 0; y < out.h; ++y) out.rows.push_back(out.pixels.data() + y * out.w);
  png_read_image(png, out.rows.data());
  png_read_end(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  out.palette.assign(colours, colours + count);
  png_textp texts = nullptr;
  const int text_count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < text_count; ++i) {
    out.text[texts[i].key] = std::string(
        texts[i].text, texts[i].compression > 0 ? texts[i].itxt_length : texts[i].text_length);
  }
}

bool read_guarded(png_structp png, png_infop info, Decoded& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  read_all(png, info, out);
  return true;
}

// Through libpng, which refuses a bad checksum or a stream that ends early.
bool decode(const std::string& bytes, Decoded& out) {
  out = Decoded{};
  out.bytes = &bytes;
  const auto quiet_error = [](png_structp p, png_const_charp) { png_longjmp(p, 1); };
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = read_guarded(png, info, out);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

TEST(PngWriter, LibpngReadsWhatWasGivenInTheSameBytesOnAnyThreads) {
  std::array<Rgb6, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(63 - i % 64),
                  static_cast<std::uint8_t>(i / 4)};
  }
  const Text text = {{"Title", "seahorse"},
                     {std::string(kSessionKeyword), std::string(5000, 'k') + "\\r"},
                     {"File", "caf\xc3\xa9.png"}};
  // One band, and several (the last one short, more than one round of one thread) with runs
  // and noise as pictures have.
  for (const auto& [w, h] : {std::pair{3, 2}, std::pair{1000, 1500}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    std::uint32_t seed = 12345;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
      seed = seed * 1103515245u + 12345u;
      pixels[k] = (seed >> 29) == 0 ? static_cast<std::uint8_t>(seed >> 16)
                                    : static_cast<std::uint8_t>(k / 37 % 200 + 1);
    }
    const std::string one = encode(w, h, pixels, palette, text, 1);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(encode(w, h, pixels, palette, text, 3), one);
    EXPECT_EQ(encode(w, h, pixels, palette, text, 16), one);
    EXPECT_EQ(encode(w, h, pixels, palette, text, 0), one);

    Decoded d;
    ASSERT_TRUE(decode(one, d));
    EXPECT_EQ(d.w, w);
    EXPECT_EQ(d.h, h);
    EXPECT_TRUE(d.pixels == pixels);
    ASSERT_EQ(d.palette.size(), 256u);
    EXPECT_EQ(d.palette[70].red, rgb6_to_8(palette[70].r));
    EXPECT_EQ(d.palette[70].green, rgb6_to_8(palette[70].g));
    EXPECT_EQ(d.palette[70].blue, rgb6_to_8(palette[70].b));
    EXPECT_EQ(d.text, (std::map<std::string, std::string>(text.begin(), text.end())));

    // libpng checks the checksum of every row that the bands' combine to: a wrong one
    // (under a chunk checksum made to match) is refused.
    std::string damaged = one;
    damaged[damaged.size() - 20] ^= 0x40;  // the last IDAT ends in it and its CRC; then IEND
    const std::size_t idat = damaged.rfind("IDAT");
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(damaged.data() + idat),
                            static_cast<uInt>(damaged.size() - 16 - idat));
    for (int i = 0; i < 4; ++i) {
      damaged[damaged.size() - 16 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    EXPECT_FALSE(decode(damaged, d));
  }
}

}  // namespace
}  // namespace zin
