#pragma once
// Writes an 8-bit indexed PNG of a framebuffer with its palette.
#include <array>
#include <cstdint>

#include "platform/screen_model.h"

namespace zin {

// `pixels` holds w * h palette indices, row by row. False if the file cannot be written.
bool write_indexed_png(const char* path, int w, int h, const std::uint8_t* pixels,
                       const std::array<zin::Rgb6, 256>& palette);

}  // namespace zin
