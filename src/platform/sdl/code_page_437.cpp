#include "platform/sdl/code_page_437.h"

#include <array>
#include <utility>

#include "platform/cp437.h"

namespace zin {
namespace {

// Characters that look the same as a code page entry and type it too.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 3> kAliases = {
    {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}}};

std::optional<std::uint8_t> typed_code(char32_t c) {
  for (const auto& [alias, code] : kAliases)
    if (alias == c) return code;
  const auto code = unicode_to_cp437(c);
  // The graphic symbols of the control range would arrive as Ctrl keys.
  if (!code || *code < 0x20 || *code == 0x7F) return std::nullopt;
  return code;
}

}  // namespace

std::vector<std::uint8_t> utf8_to_cp437(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0) {  // a stray continuation byte or an invalid lead byte
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      continue;
    }
    i += length;
    if (const auto code = typed_code(c)) out.push_back(*code);
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (code < 0x20 || code == 0x7F)
      out += byte;
    else
      append_utf8(out, cp437_to_unicode(code));
  }
  return out;
}

}  // namespace zin
