#include "host/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "host/file_writer.h"
#include "host/usable_cpus.h"

namespace zin {
namespace {

// The rows are deflated in bands of about this many bytes, each from an empty window, so
// that bands can be packed at once. A band but the last ends in a sync flush (byte-aligned,
// not final), so the bands joined are one zlib stream. The bands depend only on the picture's
// size, so the file's bytes do not depend on the threads.
constexpr std::size_t kBandBytes = 256 * 1024;
constexpr int kLevel = 6;  // libpng's default

// Kept apart from the file handling: libpng reports errors by longjmp, which must not
// cross anything with a destructor. Writes everything before the image data.
bool write_head(std::FILE* file, int w, int h, const png_color* colours, png_text* texts,
                int text_count) {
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
  png_destroy_write_struct(&png, &info);
  return true;
}

// A band's stream, with room before it for the zlib header and after it for the checksum.
struct Band {
  int first_row = 0, rows = 0;
  std::unique_ptr<unsigned char[]> bytes;  // left uninitialised: only what is written is touched
  std::size_t begin = kHeadRoom, end = kHeadRoom;
  uLong adler = 0;
  bool ok = false;
  static constexpr std::size_t kHeadRoom = 2, kTailRoom = 4;
};

// The band's rows, each after its filter byte (0: none, as libpng chooses for indexed images).
bool deflate_band(const std::uint8_t* pixels, int w, bool last, Band& band) {
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  const std::size_t size = stride * band.rows;
  const std::unique_ptr<Bytef[]> raw(new Bytef[size]);
  for (int y = 0; y < band.rows; ++y) {
    raw[y * stride] = 0;
    std::copy_n(pixels + (static_cast<std::size_t>(band.first_row) + y) * w, w,
                raw.get() + y * stride + 1);
  }
  band.adler = adler32(adler32(0, nullptr, 0), raw.get(), static_cast<uInt>(size));
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // The bound holds the whole stream; the sync flush's empty block needs a few bytes more.
  const std::size_t room = deflateBound(&z, static_cast<uLong>(size)) + 16;
  band.bytes.reset(new unsigned char[Band::kHeadRoom + room + Band::kTailRoom]);
  z.next_in = raw.get();
  z.avail_in = static_cast<uInt>(size);
  z.next_out = band.bytes.get() + Band::kHeadRoom;
  z.avail_out = static_cast<uInt>(room);
  const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && z.avail_out > 0;
  band.end = Band::kHeadRoom + room - z.avail_out;
  deflateEnd(&z);
  return done && z.avail_in == 0;
}

// Runs job(0) .. job(count - 1) on up to `threads` threads, this one included.
template <class Job>
void run_jobs(std::size_t count, unsigned threads, const Job& job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  helpers.reserve(wanted);  // no allocation while threads run, which could not join them
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

bool put_chunk(std::FILE* file, const char* type, const unsigned char* data, std::size_t length) {
  const auto size = static_cast<std::uint32_t>(length);
  const unsigned char head[8] = {
      static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 8),  static_cast<unsigned char>(size),
      static_cast<unsigned char>(type[0]),    static_cast<unsigned char>(type[1]),
      static_cast<unsigned char>(type[2]),    static_cast<unsigned char>(type[3])};
  uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
  if (size > 0) crc = crc32(crc, data, size);  // zlib takes no data as a request for 0
  const unsigned char tail[4] = {
      static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
      static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
  return std::fwrite(head, 1, 8, file) == 8 &&
         (size == 0 || std::fwrite(data, 1, size, file) == size) &&
         std::fwrite(tail, 1, 4, file) == 4;
}

bool write_image(std::FILE* file, int w, int h, const std::uint8_t* pixels, unsigned threads) {
  const std::size_t stride = static_cast<std::size_t>(w) + 1;
  const int rows_per_band = static_cast<int>(
      std::clamp<std::size_t>(kBandBytes / stride, 1, static_cast<std::size_t>(h)));
  std::vector<Band> bands(static_cast<std::size_t>((h + rows_per_band - 1) / rows_per_band));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    bands[i].first_row = static_cast<int>(i) * rows_per_band;
    bands[i].rows = std::min(rows_per_band, h - bands[i].first_row);
  }
  if (threads == 0) threads = usable_cpus();
  // Packed a few rounds of the threads at a time and written, so that the memory held stays
  // within a few bands per thread however large the picture.
  const std::size_t round = 4 * static_cast<std::size_t>(threads);
  uLong adler = adler32(0, nullptr, 0);
  for (std::size_t from = 0; from < bands.size(); from += round) {
    const std::size_t to = std::min(bands.size(), from + round);
    run_jobs(to - from, threads, [&](std::size_t i) {
      Band& band = bands[from + i];
      try {
        band.ok = deflate_band(pixels, w, from + i + 1 == bands.size(), band);
      } catch (const std::bad_alloc&) {
        band.ok = false;  // as libpng, short of memory, would fail
      }
    });
    for (std::size_t i = from; i < to; ++i) {
      Band& band = bands[i];
      if (!band.ok) return false;
      adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(stride * band.rows));
      // The zlib header (a 32 KiB window, the default level) before the first band, the
      // checksum of every row after the last.
      if (i == 0) {
        band.begin = 0;
        band.bytes[0] = 0x78;
        band.bytes[1] = 0x9c;
      }
      if (i + 1 == bands.size()) {
        for (int shift = 24; shift >= 0; shift -= 8) {
          band.bytes[band.end++] = static_cast<unsigned char>(adler >> shift);
        }
      }
      if (!put_chunk(file, "IDAT", band.bytes.get() + band.begin, band.end - band.begin))
        return false;
      band.bytes.reset();
    }
  }
  return put_chunk(file, "IEND", nullptr, 0);
}

}  // namespace

bool encode_indexed_png(std::FILE* file, int w, int h, const std::uint8_t* pixels,
                        const std::array<Rgb6, 256>& palette,
                        const std::vector<std::pair<std::string, std::string>>& text,
                        unsigned threads) {
  if (file == nullptr || w <= 0 || h <= 0 || pixels == nullptr) return false;
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {rgb6_to_8(palette[i].r), rgb6_to_8(palette[i].g), rgb6_to_8(palette[i].b)};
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
  return write_head(file, w, h, colours, texts.data(), static_cast<int>(texts.size())) &&
         write_image(file, w, h, pixels, threads);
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
