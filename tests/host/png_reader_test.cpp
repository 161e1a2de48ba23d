// Outside PNGs read back within bounds: only the text asked for, each within its bound,
// pixels only of a header its data can fill, and every damaged or hostile file refused
// with a sentence that says why.
#include "host/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/png_fixtures.h"

namespace zin {
namespace {

// 16 MiB, 16777216 bytes. It is the bound that read() sets for the Session text, so the tests
// build texts of exactly kCap and of kCap + 1 bytes to stand on either side of it.
constexpr std::size_t kCap = 16u << 20;

// Big-endian, as PNG stores its integers: 32767 becomes 00 00 7f ff. The braces build the string
// from four characters, so zero bytes are kept rather than ending it.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// `count` bytes of `c`, deflated a step at a time (a bomb is never held inflated).
std::string deflated_run(char c, std::size_t count) {
  // Zeroed, so that deflateInit finds null allocator hooks and uses zlib's own.
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::string step(1 << 16, c);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  // Each turn feeds at most 65536 bytes, and the turn that brings `left` to zero passes Z_FINISH.
  // kCap takes 256 turns; kCap + 1 takes a 257th with a single byte. A count of zero still runs
  // once, giving a complete empty stream.
  for (std::size_t left = count;;) {
    const std::size_t n = std::min(left, step.size());
    // zlib declares its input pointer non-const but only reads through it, so the same step can be
    // fed again and again.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(step.data()));
    z.avail_in = static_cast<uInt>(n);
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&z, flush);
      // Only the part of the buffer that deflate filled is kept. A buffer filled to the end may
      // mean more output is waiting, so the loop calls again until some room is left over.
      out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) {
      EXPECT_EQ(status, Z_STREAM_END);
      break;
    }
  }
  deflateEnd(&z);
  return out;
}

std::string header(std::uint32_t w, std::uint32_t h, int colour = 3) {
  // The 13 bytes of an IHDR: width, height, then bit depth 8, the colour type, and zeroes for
  // compression, filter and interlace.
  const std::string ihdr = test::png_chunk(
      "IHDR", be32(w) + be32(h) + std::string{8, static_cast<char>(colour), 0, 0, 0});
  // An indexed image needs a palette before its data: 256 entries of three bytes, all black here,
  // since the tests look at indices and not at colours.
  return colour == 3 ? ihdr + test::png_chunk("PLTE", std::string(768, '\0')) : ihdr;
}

// A 4x2 indexed image: rows of filter type 0, then indices 1 to 8.
std::string image_data() {
  // The length is given because the literal starts with a zero byte: two rows of one filter byte
  // and four indices make 10. The escapes are octal, so \10 is index 8.
  return test::png_chunk("IDAT", test::deflated(std::string("\0\1\2\3\4\0\5\6\7\10", 10)));
}

// Chunks are joined exactly as given, with no check of order or completeness, so a test can leave
// out IEND or put the header second.
std::string png(const std::vector<std::string>& chunks) {
  std::string out = "\x89PNG\r\n\x1a\n";
  for (const std::string& c : chunks) out += c;
  return out;
}

// The first zero byte ends the keyword, the second is compression method 0, deflate.
std::string ztxt(const std::string& keyword, const std::string& packed) {
  return test::png_chunk("zTXt", keyword + std::string(2, '\0') + packed);
}

struct Read {
  bool ok = false;
  PngContents png;
  std::string error;
};

// The temporary file goes away when it is closed. It is handed over still positioned after the
// last byte written, so finding the start is left to read_png.
Read read(const std::string& bytes, bool pixels = true) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  EXPECT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  Read r;
  r.ok = read_png(file.get(), {{{"Session", kCap}}, pixels}, r.png, &r.error);
  return r;
}

// A 4x2 indexed image as libpng writes it, interlaced or not, with its Session.
std::string written(bool interlaced, int colour = PNG_COLOR_TYPE_PALETTE) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, file.get());
  png_set_IHDR(p, info, 4, 2, 8, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256] = {};
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(p, info, colours, 256);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_zTXt;
  text.key = const_cast<char*>("Session");
  text.text = const_cast<char*>("\\r+");
  // Three characters: a backslash, an r and a plus.
  text.text_length = 3;
  png_set_text(p, info, &text, 1);
  png_write_info(p, info);
  const int channels = colour == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  std::vector<png_byte> rows(8 * channels);
  // Every byte of a pixel gets the same value, so pixels count 1 to 8 in either layout: with four
  // channels, bytes 0 to 3 are 1 and bytes 28 to 31 are 8.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<png_byte>(i / channels + 1);
  png_bytep pointers[2] = {rows.data(), rows.data() + 4 * channels};
  // Given the whole image, libpng makes the Adam7 passes itself, so both layouts share this call.
  png_write_image(p, pointers);
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  // The position after the last write is the file's size.
  std::string out(static_cast<std::size_t>(std::ftell(file.get())), '\0');
  std::rewind(file.get());
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), file.get()), out.size());
  return out;
}

TEST(PngReader, ReadsTheSessionAndTheIndicesOfAnyLayout) {
  const std::vector<std::uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced);
    const Read r = read(written(interlaced));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.png.indexed);
    EXPECT_EQ(r.png.pixels, indices);
    EXPECT_EQ(r.png.find("Session"), "\\r+");
  }
  // Of another kind of image only the text is read.
  for (const bool interlaced : {false, true}) {
    const Read r = read(written(interlaced, PNG_COLOR_TYPE_RGBA));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.png.indexed);
    EXPECT_EQ(r.png.find("Session"), "\\r+");
  }
  // Text not asked for, and a second Session, are passed over, inflated or not.
  const Read r = read(png({header(4, 2), ztxt("Comment", deflated_run('a', 60u << 20)),
                           test::png_chunk("tEXt", std::string("Session\0\\r", 10)),
                           ztxt("Session", deflated_run('b', 60u << 20)), image_data(),
                           test::png_chunk("IEND", "")}));
  ASSERT_TRUE(r.ok) << r.error;
  // The two zTXt chunks each inflate to 60 MiB, well over kCap. The read succeeding with the short
  // tEXt value shows that the first Session is the one kept and that the later one is not held to
  // the bound.
  EXPECT_EQ(r.png.text.size(), 1u);
  EXPECT_EQ(r.png.find("Session"), "\\r");
  EXPECT_EQ(r.png.find("Comment"), std::nullopt);
}

TEST(PngReader, TextUpToItsBoundIsReadAndNoMore) {
  // One text at the bound, then one byte over it in each of the three kinds of text chunk. The
  // iTXt prefix is 14 bytes: the keyword and its end, compression flag 1, method 0, language "en"
  // and its end, and an empty translated keyword.
  const struct {
    std::string chunk;
    bool ok;
  } rows[] = {
      {ztxt("Session", deflated_run('+', kCap)), true},
      {ztxt("Session", deflated_run('+', kCap + 1)), false},
      {test::png_chunk("iTXt",
                       std::string("Session\0\1\0en\0\0", 14) + deflated_run('+', kCap + 1)),
       false},
      {test::png_chunk("tEXt", "Session" + std::string(1, '\0') + std::string(kCap + 1, '+')),
       false},
  };
  for (const auto& row : rows) {
    const Read r =
        read(png({header(4, 2), row.chunk, image_data(), test::png_chunk("IEND", "")}), false);
    EXPECT_EQ(r.ok, row.ok) << r.error;
    if (row.ok) {
      EXPECT_EQ(r.png.find("Session")->size(), kCap);
    } else {
      EXPECT_EQ(r.error, "its Session text is over the limit of 16 MiB");
    }
  }
}

TEST(PngReader, HostileAndDamagedFilesAreRefusedWithTheirReason) {
  const std::string session = ztxt("Session", test::deflated("\\r"));
  const std::string good = png({header(4, 2), session, image_data(), test::png_chunk("IEND", "")});
  std::string bad_crc = good;
  // A chunk is length, type, data and checksum, four bytes each but for the data. The search lands
  // on the type, 4 bytes in, and the checksum starts 4 before the chunk's end, hence size - 8.
  bad_crc[bad_crc.find("zTXtSession") + session.size() - 8] ^= 1;  // its checksum's first byte
  const std::string rgba = written(false, PNG_COLOR_TYPE_RGBA);
  // Cutting 20 bytes removes the 12 of IEND, the checksum of IDAT and the last 4 bytes of its
  // data. The 2 GiB chunk is only a length and a type, so it has to be refused by the size it
  // declares; 0x7fffffff bytes round up to 2048 MiB.
  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } rows[] = {
      {"a truncated RGBA image", rgba.substr(0, rgba.size() - 20),
       "damaged (the file is cut short)"},
      {"a truncated indexed image", good.substr(0, good.size() - 20),
       "damaged (the file is cut short)"},
      {"image data that does not inflate",
       png({header(4, 2), session, test::png_chunk("IDAT", "not deflated"),
            test::png_chunk("IEND", "")}),
       "damaged (IDAT: incorrect header check)"},
      {"a header larger than its data",
       png({header(32767, 32767), session, image_data(), test::png_chunk("IEND", "")}),
       "damaged (its image data is too short for 32767x32767 pixels)"},
      {"a header beyond the largest mode",
       png({header(40000, 2), session, test::png_chunk("IEND", "")}),
       "its size, 40000x2, is over the limit of 32767 pixels each way"},
      {"a text chunk of 2 GiB", png({header(4, 2), be32(0x7fffffff) + "zTXtComment"}),
       "its zTXt chunk of 2048 MiB is over the limit for a text chunk (16 MiB of text)"},
      {"a bad checksum", bad_crc, "damaged (zTXt chunk: bad checksum)"},
      {"text that does not inflate", png({header(4, 2), ztxt("Session", "not deflated")}),
       "damaged (zTXt chunk: its text does not inflate)"},
      {"no header first", png({session, header(4, 2)}),
       "damaged (its header is not its first chunk)"},
      {"not a PNG", "GIF89a", "not a PNG file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Read r = read(row.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
    // A refusal must leave no pixels behind, even where the header and the text before the damage
    // were good.
    EXPECT_TRUE(r.png.pixels.empty());
  }
}

}  // namespace
}  // namespace zin
