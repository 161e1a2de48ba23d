#pragma once
// Writes an 8-bit indexed PNG of a framebuffer with its palette.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/rgb6.h"

namespace zin {

// The keyword of a session's keys: long text, written compressed (zTXt).
inline constexpr char kSessionKeyword[] = "Session";

// `pixels` holds w * h palette indices, row by row; `text` becomes text chunks (keywords in
// ASCII, values in UTF-8: tEXt for ASCII values, iTXt for others, zTXt for kSessionKeyword).
// False if encoding fails. A large picture is packed on up to `threads` threads (0: the
// CPUs this process may use); the bytes written do not depend on their number.
bool encode_indexed_png(std::FILE* file, int w, int h, const std::uint8_t* pixels,
                        const std::array<Rgb6, 256>& palette,
                        const std::vector<std::pair<std::string, std::string>>& text = {},
                        unsigned threads = 0);

// The same into a file at `path`, through write_file_atomically: false, with `error`, if
// it cannot be written, and then an existing file is left as it was.
bool write_indexed_png(const char* path, int w, int h, const std::uint8_t* pixels,
                       const std::array<zin::Rgb6, 256>& palette,
                       const std::vector<std::pair<std::string, std::string>>& text = {},
                       std::string* error = nullptr);

}  // namespace zin
