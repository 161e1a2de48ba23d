#pragma once
// A palette entry as the VGA's DAC holds it, 6 bits a component: the screen model's palette
// and the PNG files written of it.
#include <cstdint>

namespace zin {

struct Rgb6 {
  std::uint8_t r, g, b;  // 0..63 each
};

// A 6-bit DAC component c as 8 bits: (c << 2) | (c >> 4), so 63 is 255.
constexpr std::uint8_t rgb6_to_8(std::uint8_t c) {
  c &= 63;
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

}  // namespace zin
