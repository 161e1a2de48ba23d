#pragma once
// Reads back a PNG that we or another tool wrote: its size, its pixels as palette indices
// (when it is an 8-bit indexed image) and its text chunks, compressed ones included. Only a
// regular file is read; a damaged file or chunk is an error, never read in part.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zin {

struct PngContents {
  int width = 0, height = 0;
  bool indexed = false;              // 8-bit palette indices in `pixels`
  std::vector<std::uint8_t> pixels;  // width * height indices, row by row, when indexed
  std::array<std::array<std::uint8_t, 3>, 256> palette{};  // 8-bit components
  std::vector<std::pair<std::string, std::string>> text;   // tEXt, zTXt and iTXt
  // The value of the first text chunk called `keyword`.
  std::optional<std::string> find(const std::string& keyword) const;
};

// False with `error` (a sentence without the file's name) when `path` is not a PNG, is
// damaged (a bad checksum in any chunk, text that does not inflate) or cannot be read.
bool read_png(const char* path, PngContents& out, std::string* error);

// True when the file at `path` starts with the PNG signature.
bool looks_like_png(const char* path);

}  // namespace zin
