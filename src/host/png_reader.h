#pragma once
// Reads back a PNG that we or another tool wrote: its size, the text chunks asked for (each
// with a bound, compressed ones inflated in bounded steps) and, when asked, its pixels as
// palette indices (when it is an 8-bit indexed image). Only a regular file is read, and of
// it only what is asked for: other chunks are passed over unread. A damaged chunk that is
// read, or a file cut short, is an error, never read in part.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zin {

// The largest side of an image we read: the largest mode's.
inline constexpr int kMaxPngSide = 32767;

struct PngText {
  std::string keyword;
  std::size_t max_bytes;  // of the text once inflated; a longer one is refused
};

// No text chunk, of any keyword, may be longer in the file than the largest text asked for
// could need.
struct PngRequest {
  std::vector<PngText> text;  // the first chunk of each keyword is read
  bool pixels = false;        // decode the indices of an 8-bit indexed image
};

struct PngContents {
  int width = 0, height = 0;
  bool indexed = false;              // 8-bit palette indices in `pixels`
  std::vector<std::uint8_t> pixels;  // width * height indices, row by row, when indexed
  std::array<std::array<std::uint8_t, 3>, 256> palette{};  // 8-bit components
  std::vector<std::pair<std::string, std::string>> text;   // the chunks asked for that it has
  // The value of the text chunk called `keyword`.
  std::optional<std::string> find(const std::string& keyword) const;
};

// False with `error` (a sentence without the file's name) when `path` is not a PNG, is
// damaged (a bad checksum in a chunk read, text that does not inflate, a file cut short),
// is over a bound, or cannot be read.
bool read_png(const char* path, const PngRequest& request, PngContents& out, std::string* error);
// The same from an open file, read from its start (which must be able to seek).
bool read_png(std::FILE* file, const PngRequest& request, PngContents& out, std::string* error);

// True when the file at `path` starts with the PNG signature.
bool looks_like_png(const char* path);

}  // namespace zin
