#pragma once
// Browser key events (KeyboardEvent.code and the character the press types) to the PC
// keyboard's codes, by the rules of platform/pc_keyboard.h.
#include <cstdint>
#include <string_view>
#include <vector>

#include "devices/shared/pc_keyboard.h"

namespace zin {

// The key a KeyboardEvent.code names; kOther for keys the PC did not have.
KeyId web_key_id(std::string_view code);

// Bits of the modifier word the page passes with a key event.
enum WebModifier : int {
  kWebShift = 1,
  kWebCtrl = 2,
  kWebAlt = 4,
  kWebLeftAlt = 8,
  kWebNumLock = 16,
  kWebCapsLock = 32,  // only for the notice: the character typed already says the case
};

// The codes of one key press: the press's own, or else the code page 437 code of the
// character it types (`character`, a Unicode code point from KeyboardEvent.key, or 0 for
// none). `handled` says whether the press belongs to the PC (the page then keeps it from
// the browser).
std::vector<std::uint8_t> web_key_codes(std::string_view code, char32_t character, int modifiers,
                                        bool* handled);

}  // namespace zin
