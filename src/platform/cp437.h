#pragma once
// Code page 437, the PC's character set, as Unicode: every code including the graphic
// characters at 0x01..0x1F and 0x7F. Code 0 shows blank.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zin {

char32_t cp437_to_unicode(std::uint8_t code);
// The code whose character this is; nothing for characters code page 437 lacks.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

void append_utf8(std::string& out, char32_t c);

// The text screen as UTF-8 lines, each ended by '\n', trailing blanks cut.
std::string text_screen_utf8(const std::uint8_t* cells, int columns, int rows);

}  // namespace zin
