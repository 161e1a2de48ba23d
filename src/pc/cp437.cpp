/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. Both directions rest on the
 * same two tables: cp437_to_unicode indexes them and unicode_to_cp437 searches through it, so they
 * cannot disagree. Typed text passes through decode_utf8 and then typed_code, which drops what
 * cannot be typed; screen text passes through cp437_to_unicode and append_utf8. No state is kept
 * between calls.
 */
#include "pc/cp437.h"

#include <array>
#include <utility>

namespace zin {
namespace {

// Indexed by the code itself. Entry 0 is a space, so a zero cell shows as a blank.
constexpr char16_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by code - 0x80; the note on each row is the code of its first entry.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters that look the same as a code page entry and type it too.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 3> kAliases = {
    {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}}};

std::optional<std::uint8_t> typed_code(char32_t c) {
  for (const auto& [alias, code] : kAliases)
    if (alias == c) return code;
  // The aliases come first because the tables lack those characters: U+03B2 types 0xE1, whose own
  // entry is U+00DF.
  const auto code = unicode_to_cp437(c);
  // The graphic symbols of the control range would arrive as Ctrl keys.
  if (!code || *code < 0x20 || *code == 0x7F) return std::nullopt;
  return code;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
  if (code < 0x20) return kLow[code];
  if (code == 0x7F) return 0x2302;
  if (code < 0x80) return code;
  return kHigh[code - 0x80];
}

// The search starts at 1 because code 0 also maps to U+0020; from 0, a space would come back as 0
// and typed_code would drop it. Control characters such as U+000A match no entry and give nullopt.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
  for (int code = 1; code < 256; ++code) {
    if (cp437_to_unicode(static_cast<std::uint8_t>(code)) == c) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2502 becomes E2 94 82: the top 4 bits are 2, the middle six 0x14 and the low six 0x02.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The cells are read row by row, columns to a row. Trailing spaces and zeros are trimmed, so a
// blank row leaves only its line feed, while a zero inside a row becomes a space.
std::string text_screen_utf8(const std::uint8_t* cells, int columns, int rows) {
  std::string out;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* line = cells + row * columns;
    int length = columns;
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == 0)) --length;
    for (int i = 0; i < length; ++i) append_utf8(out, cp437_to_unicode(line[i]));
    out += '\n';
  }
  return out;
}

// Moves pos past the character only on success; on nullopt pos is unchanged and the caller must
// step on itself or it would loop forever.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[pos]);
  // Leads 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up lie past U+10FFFF,
  // so they get length 0, as continuation bytes do.
  const int length = lead < 0x80                   ? 1
                     : lead >= 0xC2 && lead < 0xE0 ? 2
                     : lead >= 0xE0 && lead < 0xF0 ? 3
                     : lead >= 0xF0 && lead < 0xF5 ? 4
                                                   : 0;
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 94 82
  // gives 2, then 0x94, then 0x2502.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (next & 0x3F);
  }
  pos += length;
  return c;
}

std::vector<std::uint8_t> utf8_to_cp437(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = decode_utf8(utf8, i);
    if (!c) {  // a stray continuation byte, an invalid lead byte or a cut sequence
      // Skipping one byte keeps a good character after a broken one: in E2 94 41 the first two are
      // skipped singly and the 41 is read as "A".
      ++i;
      continue;
    }
    if (const auto code = typed_code(*c)) out.push_back(*code);
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    // Control codes stay as they are, so a line feed remains one and does not turn into the symbol
    // U+25D9 that kLow holds for it.
    if (code < 0x20 || code == 0x7F)
      out += byte;
    else
      append_utf8(out, cp437_to_unicode(code));
  }
  return out;
}

}  // namespace zin
