/*
 * Reads chosen parts of a PNG file: its size, palette, the texts asked for and, on request, the
 * pixels of an 8-bit palette image. Scan first walks the chunks itself, verifying the header,
 * palette and wanted texts and adding up the length of the image data. If that succeeds and pixels
 * are wanted, it rewinds the file and libpng decodes the rows in a second pass. Results go
 * straight into the caller's PngContents, which read_png empties before the scan and again on
 * failure. The stream must therefore be seekable.
 */
#include "host/png_reader.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "host/input_file.h"

namespace zin {
namespace {

constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;  // the format's own bound
// Deflate makes at most 1032 bytes of one: image data too short for its rows at that rate
// cannot hold them, and the rows are never made.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Size of both inflate buffers, 65536 bytes: a text passes through them piece by piece, however
// long it is.
constexpr std::size_t kStep = 1u << 16;

// Big-endian, as PNG stores numbers: 00 00 01 00 gives 256. Each byte is widened before its shift,
// since a top byte of 0x80 or more would overflow an int.
std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Rounds up, so 1 byte reads "1 MiB" and 1048577 bytes "2 MiB"; a small limit is not shown as 0.
std::string mib(std::uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// A chunk being read: its bytes are counted against its length and into its checksum.
struct Chunk {
  std::FILE* file;
  std::uint32_t left;
  uLong crc;

  // False both when the chunk has fewer than `n` bytes left, and then nothing is read, and when
  // the file ends early. Callers that report the two differently check `left` first.
  bool read(void* to, std::size_t n) {
    if (n > left || std::fread(to, 1, n, file) != n) return false;
    crc = crc32(crc, static_cast<const Bytef*>(to), static_cast<uInt>(n));
    left -= static_cast<std::uint32_t>(n);
    return true;
  }
  // Passes the data and then the four checksum bytes. `left` is at most 0x7fffffff and so fits a
  // 32-bit long; adding 4 to it first might not.
  bool skip_rest() {
    const bool skipped = std::fseek(file, static_cast<long>(left), SEEK_CUR) == 0 &&
                         std::fseek(file, 4, SEEK_CUR) == 0;
    left = 0;
    return skipped;
  }
};

// kDone: the stream ended exactly at the chunk's end. kOver: more than the bound came out. kBad:
// the data is wrong or stops early. kShort: the file could not supply the chunk's bytes.
enum class Inflated { kDone, kOver, kBad, kShort };

// The rest of a chunk inflated a step at a time: appended to `out`, or only counted when
// `out` is null, and never beyond `max_bytes`.
Inflated inflate_rest(Chunk& chunk, std::size_t max_bytes, std::string* out, std::size_t& size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Inflated::kBad;
  // Frees zlib's state on each of the returns below.
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};
  std::vector<unsigned char> in(kStep), made(kStep);
  size = 0;
  for (int status = Z_OK; status != Z_STREAM_END;) {
    if (z.avail_in == 0) {
      const std::size_t n = std::min<std::size_t>(chunk.left, kStep);
      if (n == 0) return Inflated::kBad;  // the text stops before its stream ends
      if (!chunk.read(in.data(), n)) return Inflated::kShort;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = made.data();
    z.avail_out = static_cast<uInt>(kStep);
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return Inflated::kBad;
    const std::size_t n = kStep - z.avail_out;
    // `size` never exceeds `max_bytes`, so the subtraction cannot wrap. With a bound of 100000, a
    // first step of 65536 leaves 34464, and a second step making more than that is refused before
    // it is appended.
    if (n > max_bytes - size) return Inflated::kOver;
    if (out != nullptr) out->append(reinterpret_cast<const char*>(made.data()), n);
    size += n;
  }
  // Bytes left over after the stream's end count as damage. On kDone the whole chunk has been
  // read, which checksum() relies on.
  return z.avail_in == 0 && chunk.left == 0 ? Inflated::kDone : Inflated::kBad;
}

// A plain array, because the longjmp out of libpng would skip a std::string's destructor.
struct PixelRead {
  char error[160];
};

void pixel_error(png_structp png, png_const_charp text) {
  auto* read = static_cast<PixelRead*>(png_get_error_ptr(png));
  // The first message is kept, cut to 159 characters; the caller must pass the struct zeroed.
  if (read->error[0] == '\0') std::snprintf(read->error, sizeof read->error, "%s", text);
  // libpng requires that its error handler does not return.
  png_longjmp(png, 1);
}

// Without this handler libpng would print its warnings to standard error.
void pixel_warning(png_structp, png_const_charp) {}

// Kept free of anything with a destructor: libpng reports errors by longjmp to here. Every
// chunk but the image's own is passed over; the rows are the caller's.
bool decode_pixels(std::FILE* file, png_bytepp rows, PixelRead* read) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read, pixel_error, pixel_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Must come before the calls below, which jump back here on error. `png` and `info` have their
  // values before setjmp, so they are still good for the clean-up.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // Scan passes over the image data unchecked; a bad checksum there is caught here and ends the
  // decoding.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  // Must be set before png_read_update_info; png_read_image then makes all the passes of an
  // interlaced image. No expansion is asked for, so an 8-bit palette image gives one index byte
  // per pixel.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// The file read chunk by chunk: the header, the palette and the text asked for are read and
// checked, every other chunk is passed over unread.
class Scan {
 public:
  // `request` and `out` are held by reference and must outlive the Scan. `found_` runs parallel to
  // request.text.
  Scan(std::FILE* file, const PngRequest& request, PngContents& out)
      : file_(file), request_(request), out_(out), found_(request.text.size(), false) {
    for (const PngText& text : request.text) max_text_ = std::max(max_text_, text.max_bytes);
    // Room for the keyword and iTXt's fields besides the text, stored or compressed.
    max_chunk_ = compressBound(static_cast<uLong>(max_text_)) + 512;
  }

  bool run();
  const std::string& error() const { return error_; }

 private:
  // Returns false so that a caller can set the message and leave in one statement.
  bool fail(std::string what) {
    error_ = std::move(what);
    return false;
  }
  bool damaged(const std::string& what) { return fail("damaged (" + what + ")"); }
  bool short_read() {
    return std::ferror(file_) ? fail("cannot be read") : damaged("the file is cut short");
  }
  bool header(Chunk& chunk);
  bool palette(Chunk& chunk);
  bool text(Chunk& chunk, const std::string& type);
  // The file must stand right after the chunk's data, so call this once `left` is 0; `crc` then
  // covers the type and all the data.
  bool checksum(Chunk& chunk, const std::string& type) {
    unsigned char stored[4];
    if (std::fread(stored, 1, 4, file_) != 4) return short_read();
    return be32(stored) == chunk.crc || damaged(type + " chunk: bad checksum");
  }
  bool pixels();

  std::FILE* file_;
  const PngRequest& request_;
  PngContents& out_;
  std::vector<bool> found_;
  std::string error_;
  int depth_ = 0, colour_ = 0;
  std::uint64_t data_bytes_ = 0;  // in IDAT chunks
  std::size_t max_text_ = 0, max_chunk_ = 0;
};

bool Scan::run() {
  unsigned char signature[8];
  if (std::fread(signature, 1, 8, file_) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    return std::ferror(file_) ? fail("cannot be read") : fail("not a PNG file");
  for (bool first = true;; first = false) {
    unsigned char head[8];
    if (std::fread(head, 1, 8, file_) != 8) return short_read();
    const std::uint32_t length = be32(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (length > kMaxChunkLength) return damaged(type + " chunk: its length is out of range");
    // Refuses both a file that starts with another chunk and a second IHDR later on.
    if (first != (type == "IHDR")) return damaged("its header is not its first chunk");
    // A PNG checksum covers the type as well as the data, so it starts with the type's four bytes;
    // the length is not part of it.
    Chunk chunk{file_, length, crc32(0, head + 4, 4)};
    bool ok = true;
    if (type == "IHDR") {
      ok = header(chunk);
    } else if (type == "PLTE") {
      ok = palette(chunk);
    } else if (type == "IEND") {
      break;
    } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      ok = text(chunk, type);
    } else {
      if (type == "IDAT") data_bytes_ += length;
      // A chunk not read is not checked; one running past the file's end shows at the next.
      if (!chunk.skip_rest()) return short_read();
    }
    if (!ok) return false;
  }
  // The pixels wait until IEND because their size check needs the total of all IDAT lengths.
  return !request_.pixels || pixels();
}

bool Scan::header(Chunk& chunk) {
  unsigned char b[13];
  if (chunk.left != 13) return damaged("IHDR chunk: bad length");
  if (!chunk.read(b, 13)) return short_read();
  if (!checksum(chunk, "IHDR")) return false;
  const std::uint32_t w = be32(b), h = be32(b + 4);
  // A size the format forbids is damage; one that is merely over our limit gets its own message
  // below.
  if (w == 0 || h == 0 || w > kMaxChunkLength || h > kMaxChunkLength)
    return damaged("IHDR chunk: bad size");
  if (w > kMaxPngSide || h > kMaxPngSide)
    return fail("its size, " + std::to_string(w) + "x" + std::to_string(h) +
                ", is over the limit of " + std::to_string(kMaxPngSide) + " pixels each way");
  out_.width = static_cast<int>(w);
  out_.height = static_cast<int>(h);
  depth_ = b[8];
  colour_ = b[9];
  return true;
}

// At most 256 entries of three bytes: a chunk of 48 bytes fills 16, and the entries after them
// keep what the reset in read_png gave them.
bool Scan::palette(Chunk& chunk) {
  unsigned char b[768];
  if (chunk.left % 3 != 0 || chunk.left > sizeof b) return damaged("PLTE chunk: bad length");
  const std::size_t count = chunk.left / 3;
  if (!chunk.read(b, chunk.left)) return short_read();
  if (!checksum(chunk, "PLTE")) return false;
  for (std::size_t i = 0; i < count; ++i) out_.palette[i] = {b[3 * i], b[3 * i + 1], b[3 * i + 2]};
  return true;
}

bool Scan::text(Chunk& chunk, const std::string& type) {
  if (chunk.left > max_chunk_)
    return fail("its " + type + " chunk of " + mib(chunk.left) +
                " is over the limit for a text chunk (" + mib(max_text_) + " of text)");
  std::string keyword;
  // `c` starts at 1 just to enter the loop. A keyword has up to 79 characters; an 80th is refused
  // on the next turn.
  for (unsigned char c = 1; c != 0;) {
    if (chunk.left == 0 || keyword.size() > 79) return damaged(type + " chunk: bad keyword");
    if (!chunk.read(&c, 1)) return short_read();
    if (c != 0) keyword += static_cast<char>(c);
  }
  std::size_t wanted = 0;
  while (wanted < found_.size() && (found_[wanted] || request_.text[wanted].keyword != keyword))
    ++wanted;
  // A request takes one text, so the first chunk with its keyword wins. Repeats and unwanted
  // keywords are passed over, their checksums unread.
  if (wanted == found_.size()) return chunk.skip_rest() || short_read();
  found_[wanted] = true;
  const std::size_t max_bytes = request_.text[wanted].max_bytes;
  const std::string over = "its " + keyword + " text is over the limit of " + mib(max_bytes);
  bool compressed = type == "zTXt";
  // A tEXt chunk leaves both at 0, zTXt fills only the second, and iTXt fills both.
  unsigned char flags[2] = {0, 0};  // compressed or not, and how
  if (type == "zTXt" && !chunk.read(flags + 1, 1)) return damaged(type + " chunk: cut short");
  if (type == "iTXt") {
    if (!chunk.read(flags, 2)) return damaged(type + " chunk: cut short");
    compressed = flags[0] != 0;
    // The language tag and the translated keyword, not used.
    for (int zeros = 0; zeros < 2;) {
      unsigned char c = 0;
      if (!chunk.read(&c, 1)) return damaged(type + " chunk: cut short");
      zeros += c == 0;
    }
  }
  // Method 0, zlib's deflate, is the only one PNG defines.
  if (flags[1] != 0) return damaged(type + " chunk: unknown compression");
  std::string value;
  if (!compressed) {
    if (chunk.left > max_bytes) return fail(over);
    value.resize(chunk.left);
    if (!chunk.read(value.data(), value.size())) return short_read();
  } else {
    // Counted first, so that text over its bound is never kept, then inflated into place.
    std::fpos_t start;
    // The copy keeps `left` and `crc` as they are before the text; with the file position saved
    // below, it lets the second pass start from the same state.
    const Chunk from = chunk;
    std::size_t size = 0, again = 0;
    if (std::fgetpos(file_, &start) != 0) return fail("cannot be read");
    switch (inflate_rest(chunk, max_bytes, nullptr, size)) {
      case Inflated::kDone:
        break;
      case Inflated::kOver:
        return fail(over);
      case Inflated::kBad:
        return damaged(type + " chunk: its text does not inflate");
      case Inflated::kShort:
        return short_read();
    }
    // Checked before the second pass, so nothing is kept from a chunk already known to be damaged.
    if (!checksum(chunk, type)) return false;
    chunk = from;
    if (std::fsetpos(file_, &start) != 0) return fail("cannot be read");
    value.reserve(size);
    // The bound is now the size just counted, so the reserved memory is enough; any other result
    // means the file's bytes differ between the passes.
    if (inflate_rest(chunk, size, &value, again) != Inflated::kDone || again != size)
      return damaged(type + " chunk: changed while read");
  }
  // For a compressed text this checks the bytes of the second reading, the ones `value` was made
  // from.
  if (!checksum(chunk, type)) return false;
  out_.text.emplace_back(std::move(keyword), std::move(value));
  return true;
}

bool Scan::pixels() {
  // Other kinds of image are no error: the result is true with no pixels, and `indexed` is not
  // set, which is how a caller can tell.
  if (colour_ != PNG_COLOR_TYPE_PALETTE || depth_ != 8) return true;
  const std::uint64_t w = static_cast<std::uint64_t>(out_.width), h = out_.height;
  // For 1000x1000 pixels, 968 bytes of data could give at most 998976 and are refused; 969 could
  // give 1000008 and pass. This comes before the resize, so a tiny file cannot claim a huge
  // buffer.
  if (w * h > data_bytes_ * kMaxDeflateRatio)
    return damaged("its image data is too short for " + std::to_string(w) + "x" +
                   std::to_string(h) + " pixels");
  out_.pixels.resize(w * h);
  std::vector<png_bytep> rows(h);
  // Rows point into the one pixel block, row y at y * w, so it must not be resized while libpng
  // writes through them.
  for (std::size_t y = 0; y < h; ++y) rows[y] = out_.pixels.data() + y * w;
  // libpng reads the file from its signature on, so it must start at the beginning again.
  std::rewind(file_);
  PixelRead read{};
  if (!decode_pixels(file_, rows.data(), &read)) {
    // Drops rows decoded before the error.
    out_.pixels = {};
    return damaged(read.error[0] != '\0' ? read.error : "its image cannot be read");
  }
  out_.indexed = true;
  return true;
}

}  // namespace

// Gives the first text of that keyword; one that is present but empty is an empty string, not
// nullopt.
std::optional<std::string> PngContents::find(const std::string& keyword) const {
  for (const auto& [key, value] : text)
    if (key == keyword) return value;
  return std::nullopt;
}

// Tests the eight signature bytes alone; a damaged PNG still passes, and a file that cannot be
// opened does not.
bool looks_like_png(const char* path) {
  const InputFile file = open_input_file(path);
  png_byte signature[8];
  return file && std::fread(signature, 1, 8, file.get()) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

// The caller keeps ownership of `file`, whose position afterwards is not restored. `error` is
// written on failure only.
bool read_png(std::FILE* file, const PngRequest& request, PngContents& out, std::string* error) {
  out = PngContents{};
  std::rewind(file);
  Scan scan(file, request, out);
  if (scan.run()) return true;
  if (error != nullptr) *error = scan.error();
  out = PngContents{};
  return false;
}

bool read_png(const char* path, const PngRequest& request, PngContents& out, std::string* error) {
  std::string why;
  const InputFile file = open_input_file(path, nullptr, &why);
  if (!file) {
    // Emptied here too, so a file that cannot be opened leaves no earlier result behind.
    out = PngContents{};
    if (error != nullptr) *error = why;
    return false;
  }
  return read_png(file.get(), request, out, error);
}

}  // namespace zin
