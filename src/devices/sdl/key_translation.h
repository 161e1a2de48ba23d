#pragma once
// SDL key events to the PC keyboard's codes (platform/pc_keyboard.h holds the rules).
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "devices/shared/pc_keyboard.h"

namespace zin {

// The key at this place on the keyboard, kOther for keys the PC did not have.
KeyId key_id(SDL_Scancode scancode);
KeyModifiers key_modifiers(std::uint16_t modifiers);

// pc_key_press for an SDL key press: nullopt when the key's character arrives with the
// text event that follows the press (SDL_TEXTINPUT).
std::optional<PcKey> key_press(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers);

// The character codes of typed text (UTF-8 from SDL_TEXTINPUT), in code page 437.
std::vector<std::uint8_t> text_keys(std::string_view utf8);

// One key event as a whole, for tables: the press, then its text unless the press owns it.
std::vector<std::uint8_t> pc_codes(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers,
                                   std::string_view text);

// Keys the window takes for itself before the program: Print Screen as the PC's own system
// took it, F12 (which the program never reads) to save the last finished picture, and the
// full-screen toggles.
enum class SystemKey { kNone, kHelp, kPrintScreen, kSavePicture, kToggleFullScreen };
SystemKey system_key(SDL_Scancode scancode, std::uint16_t modifiers);

}  // namespace zin
