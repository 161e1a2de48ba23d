#pragma once
// Code page 437, the PC's character set, as Unicode: every code including the graphic
// characters at 0x01..0x1F and 0x7F. Code 0 shows blank.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zin {

char32_t cp437_to_unicode(std::uint8_t code);
// The code whose character this is; nothing for characters code page 437 lacks.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

void append_utf8(std::string& out, char32_t c);
// The UTF-8 character at text[pos], advancing pos past it; nothing, and pos unmoved, for a
// malformed or cut sequence. Overlong two-byte forms (leads 0xC0, 0xC1) are malformed.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// Typed text from UTF-8 to code page 437 bytes; control characters, malformed sequences
// and characters the code page lacks are dropped.
std::vector<std::uint8_t> utf8_to_cp437(std::string_view utf8);

// Bytes as code page 437 text to UTF-8, for a terminal: control bytes (below 0x20, and
// 0x7F) pass through as the controls a terminal expects.
std::string cp437_to_utf8(std::string_view bytes);

// The text screen as UTF-8 lines, each ended by '\n', trailing blanks cut.
std::string text_screen_utf8(const std::uint8_t* cells, int columns, int rows);

}  // namespace zin
