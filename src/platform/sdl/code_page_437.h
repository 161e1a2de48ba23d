#pragma once
// Code page 437, the character set of the PC's text screen and keyboard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zin {

// Typed text from UTF-8 to code page 437 bytes; control characters, malformed sequences
// and characters the code page lacks are dropped.
std::vector<std::uint8_t> utf8_to_cp437(std::string_view utf8);

// Bytes as code page 437 text to UTF-8, for a terminal: control bytes (below 0x20, and
// 0x7F) pass through as the controls a terminal expects.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace zin
