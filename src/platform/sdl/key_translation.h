#pragma once
// The PC keyboard as getch saw it: SDL key events to the codes the BIOS delivered, a
// character code or 0 followed by a scan code.
#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zin {

struct PcKey {
  int count = 0;  // 0, 1 (a character code) or 2 (0 then the scan code)
  std::array<std::uint8_t, 2> codes{};

  static constexpr PcKey character(std::uint8_t code) { return {1, {code, 0}}; }
  static constexpr PcKey scan(std::uint8_t scan_code) { return {2, {0, scan_code}}; }
  static constexpr PcKey none() { return {}; }
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// What a key press gives by itself: keys without a character code, control characters and
// keypad keys, and every Ctrl or Alt combination. nullopt when the key's character arrives
// with the text event that follows the press (SDL_TEXTINPUT); any other result owns that
// text, which is then dropped, so Alt+A is 0, 0x1E and never also "a".
std::optional<PcKey> key_press(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers);

// The character codes of typed text (UTF-8 from SDL_TEXTINPUT), in code page 437.
std::vector<std::uint8_t> text_keys(std::string_view utf8);

// One key event as a whole, for tables: the press, then its text unless the press owns it.
std::vector<std::uint8_t> pc_codes(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers,
                                   std::string_view text);

// Alt held while a decimal number is typed on the keypad gives the character of that code
// (modulo 256) when Alt is released; no digits, or the code 0, give nothing.
class AltKeypadEntry {
 public:
  // A key press; true if it was a digit of an entry.
  bool press(SDL_Scancode scancode, std::uint16_t modifiers);
  // A key release; the character when it ends an entry.
  std::optional<std::uint8_t> release(SDL_Scancode scancode);

 private:
  int value_ = 0;
  bool digits_ = false;
};

// Keys the window takes for itself before the program: Print Screen as the PC's own system
// took it, F12 (which the program never reads) to save the last finished picture, and the
// full-screen toggles.
enum class SystemKey { kNone, kPrintScreen, kSavePicture, kToggleFullScreen };
SystemKey system_key(SDL_Scancode scancode, std::uint16_t modifiers);

}  // namespace zin
