#pragma once
// The VGA console fonts, built into the program from Debian's console font packages (see
// tools/embed_fonts.py): PSF1 files, decompressed.
#include <cstddef>
#include <string_view>

namespace zin::embedded_fonts {

struct EmbeddedFont {
  const unsigned char* bytes;
  std::size_t size;
  std::string_view data() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

// console-data's default8x16, in code page 437 order.
extern const EmbeddedFont kVga16;
// console-setup-linux's Uni2-VGA14 and Uni2-VGA8, found through their Unicode tables.
extern const EmbeddedFont kVga14;
extern const EmbeddedFont kVga8;

}  // namespace zin::embedded_fonts
