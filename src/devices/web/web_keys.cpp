/*
 * Turns a browser key press into the byte codes that WebDevice::key_down feeds to the program. The
 * key's name is looked up in a constant table, and the resulting id, the modifiers and the letter
 * typed are offered to pc_key_press first; the character's own code page 437 code is the fallback.
 * Nothing is remembered between calls, so Alt keypad entry, which spans several events, is kept by
 * the caller, which uses web_key_id for both press and release.
 */
#include "devices/web/web_keys.h"

#include <utility>

#include "pc/cp437.h"

namespace zin {
namespace {

// KeyboardEvent.code names a key's position, not its label: the key marked A on a French keyboard
// arrives as KeyQ. Names must match exactly, case included.
constexpr std::pair<std::string_view, KeyId> kKeyIds[] = {
    {"KeyA", KeyId::kA},
    {"KeyB", KeyId::kB},
    {"KeyC", KeyId::kC},
    {"KeyD", KeyId::kD},
    {"KeyE", KeyId::kE},
    {"KeyF", KeyId::kF},
    {"KeyG", KeyId::kG},
    {"KeyH", KeyId::kH},
    {"KeyI", KeyId::kI},
    {"KeyJ", KeyId::kJ},
    {"KeyK", KeyId::kK},
    {"KeyL", KeyId::kL},
    {"KeyM", KeyId::kM},
    {"KeyN", KeyId::kN},
    {"KeyO", KeyId::kO},
    {"KeyP", KeyId::kP},
    {"KeyQ", KeyId::kQ},
    {"KeyR", KeyId::kR},
    {"KeyS", KeyId::kS},
    {"KeyT", KeyId::kT},
    {"KeyU", KeyId::kU},
    {"KeyV", KeyId::kV},
    {"KeyW", KeyId::kW},
    {"KeyX", KeyId::kX},
    {"KeyY", KeyId::kY},
    {"KeyZ", KeyId::kZ},
    {"Digit1", KeyId::k1},
    {"Digit2", KeyId::k2},
    {"Digit3", KeyId::k3},
    {"Digit4", KeyId::k4},
    {"Digit5", KeyId::k5},
    {"Digit6", KeyId::k6},
    {"Digit7", KeyId::k7},
    {"Digit8", KeyId::k8},
    {"Digit9", KeyId::k9},
    {"Digit0", KeyId::k0},
    {"Minus", KeyId::kMinus},
    {"Equal", KeyId::kEquals},
    {"BracketLeft", KeyId::kLeftBracket},
    {"BracketRight", KeyId::kRightBracket},
    {"Backslash", KeyId::kBackslash},
    {"Semicolon", KeyId::kSemicolon},
    {"Quote", KeyId::kApostrophe},
    {"Backquote", KeyId::kGrave},
    {"Comma", KeyId::kComma},
    {"Period", KeyId::kPeriod},
    {"Slash", KeyId::kSlash},
    {"Space", KeyId::kSpace},
    {"Enter", KeyId::kReturn},
    {"Escape", KeyId::kEscape},
    {"Backspace", KeyId::kBackspace},
    {"Tab", KeyId::kTab},
    {"F1", KeyId::kF1},
    {"F2", KeyId::kF2},
    {"F3", KeyId::kF3},
    {"F4", KeyId::kF4},
    {"F5", KeyId::kF5},
    {"F6", KeyId::kF6},
    {"F7", KeyId::kF7},
    {"F8", KeyId::kF8},
    {"F9", KeyId::kF9},
    {"F10", KeyId::kF10},
    {"F11", KeyId::kF11},
    {"F12", KeyId::kF12},
    {"Home", KeyId::kHome},
    {"ArrowUp", KeyId::kUp},
    {"PageUp", KeyId::kPageUp},
    {"ArrowLeft", KeyId::kLeft},
    {"ArrowRight", KeyId::kRight},
    {"End", KeyId::kEnd},
    {"ArrowDown", KeyId::kDown},
    {"PageDown", KeyId::kPageDown},
    {"Insert", KeyId::kInsert},
    {"Delete", KeyId::kDelete},
    {"Numpad0", KeyId::kKp0},
    {"Numpad1", KeyId::kKp1},
    {"Numpad2", KeyId::kKp2},
    {"Numpad3", KeyId::kKp3},
    {"Numpad4", KeyId::kKp4},
    {"Numpad5", KeyId::kKp5},
    {"Numpad6", KeyId::kKp6},
    {"Numpad7", KeyId::kKp7},
    {"Numpad8", KeyId::kKp8},
    {"Numpad9", KeyId::kKp9},
    {"NumpadDecimal", KeyId::kKpPeriod},
    {"NumpadAdd", KeyId::kKpPlus},
    {"NumpadSubtract", KeyId::kKpMinus},
    {"NumpadMultiply", KeyId::kKpMultiply},
    {"NumpadDivide", KeyId::kKpDivide},
    {"NumpadEnter", KeyId::kKpEnter},
    {"ShiftLeft", KeyId::kLeftShift},
    {"ShiftRight", KeyId::kRightShift},
    {"ControlLeft", KeyId::kLeftCtrl},
    {"ControlRight", KeyId::kRightCtrl},
    {"AltLeft", KeyId::kLeftAlt},
    {"AltRight", KeyId::kRightAlt},
    {"MetaLeft", KeyId::kLeftMeta},
    {"MetaRight", KeyId::kRightMeta},
    {"CapsLock", KeyId::kCapsLock},
    {"NumLock", KeyId::kNumLock},
    {"ScrollLock", KeyId::kScrollLock},
    {"PrintScreen", KeyId::kPrintScreen},
};

}  // namespace

KeyId web_key_id(std::string_view code) {
  for (const auto& [name, id] : kKeyIds)
    if (name == code) return id;
  // Not a failure: a key without an entry, such as IntlBackslash, can still type its character
  // through the fallback in web_key_codes.
  return KeyId::kOther;
}

// `handled` is written on every path, so it must not be null.
std::vector<std::uint8_t> web_key_codes(std::string_view code, char32_t character, int modifiers,
                                        bool* handled) {
  KeyModifiers m;
  m.shift = modifiers & kWebShift;
  m.ctrl = modifiers & kWebCtrl;
  m.alt = modifiers & kWebAlt;
  // A bit of its own, not derived from kWebAlt: 12 sets both alt and left_alt, 8 sets left_alt
  // alone.
  m.left_alt = modifiers & kWebLeftAlt;
  m.num_lock = modifiers & kWebNumLock;
  // Taken from the character, so it follows the user's layout, and folded to lower case: 'Q' and
  // 'q' both give 'q'. Anything but A to Z leaves 0.
  char letter = 0;
  if (character >= 'a' && character <= 'z') letter = static_cast<char>(character);
  if (character >= 'A' && character <= 'Z') letter = static_cast<char>(character - 'A' + 'a');
  *handled = true;
  // Only the first `count` entries of `codes` are filled in for this press.
  if (const auto press = pc_key_press(web_key_id(code), letter, m))
    return {press->codes.begin(), press->codes.begin() + press->count};
  // Control characters are not typed text; the keys that give them were handled above.
  if (character >= 0x20 && character != 0x7F) {
    // For example é, U+00E9, becomes the single code 0x82.
    if (const auto cp = unicode_to_cp437(character)) return {*cp};
    // No such code, as for the euro sign: nothing is typed, yet `handled` stays true.
    return {};
  }
  *handled = character != 0;
  // Control characters end here as handled without a code; only a press with character 0 is left
  // to the browser.
  return {};
}

}  // namespace zin
