/*
 * Turns SDL key events into PC keyboard codes. A scancode becomes a KeyId through a table, SDL's
 * modifier bits become flags, and pc_key_press decides from both whether the press itself gives
 * codes; if it does not, the character is taken from the text event and converted to code page
 * 437. Separately, system_key picks out the keys the window handles itself. Nothing here keeps
 * state between events.
 */
#include "devices/sdl/key_translation.h"

#include <utility>

#include "pc/cp437.h"

namespace zin {
namespace {

// Scancodes name places on the keyboard, not characters, so this table holds for every layout.
// Each scancode appears once, but two of them may share a KeyId, as both Return codes do. A key
// left out of the table becomes kOther.
constexpr std::pair<SDL_Scancode, KeyId> kKeyIds[] = {
    {SDL_SCANCODE_A, KeyId::kA},
    {SDL_SCANCODE_B, KeyId::kB},
    {SDL_SCANCODE_C, KeyId::kC},
    {SDL_SCANCODE_D, KeyId::kD},
    {SDL_SCANCODE_E, KeyId::kE},
    {SDL_SCANCODE_F, KeyId::kF},
    {SDL_SCANCODE_G, KeyId::kG},
    {SDL_SCANCODE_H, KeyId::kH},
    {SDL_SCANCODE_I, KeyId::kI},
    {SDL_SCANCODE_J, KeyId::kJ},
    {SDL_SCANCODE_K, KeyId::kK},
    {SDL_SCANCODE_L, KeyId::kL},
    {SDL_SCANCODE_M, KeyId::kM},
    {SDL_SCANCODE_N, KeyId::kN},
    {SDL_SCANCODE_O, KeyId::kO},
    {SDL_SCANCODE_P, KeyId::kP},
    {SDL_SCANCODE_Q, KeyId::kQ},
    {SDL_SCANCODE_R, KeyId::kR},
    {SDL_SCANCODE_S, KeyId::kS},
    {SDL_SCANCODE_T, KeyId::kT},
    {SDL_SCANCODE_U, KeyId::kU},
    {SDL_SCANCODE_V, KeyId::kV},
    {SDL_SCANCODE_W, KeyId::kW},
    {SDL_SCANCODE_X, KeyId::kX},
    {SDL_SCANCODE_Y, KeyId::kY},
    {SDL_SCANCODE_Z, KeyId::kZ},
    {SDL_SCANCODE_1, KeyId::k1},
    {SDL_SCANCODE_2, KeyId::k2},
    {SDL_SCANCODE_3, KeyId::k3},
    {SDL_SCANCODE_4, KeyId::k4},
    {SDL_SCANCODE_5, KeyId::k5},
    {SDL_SCANCODE_6, KeyId::k6},
    {SDL_SCANCODE_7, KeyId::k7},
    {SDL_SCANCODE_8, KeyId::k8},
    {SDL_SCANCODE_9, KeyId::k9},
    {SDL_SCANCODE_0, KeyId::k0},
    {SDL_SCANCODE_MINUS, KeyId::kMinus},
    {SDL_SCANCODE_EQUALS, KeyId::kEquals},
    {SDL_SCANCODE_LEFTBRACKET, KeyId::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, KeyId::kRightBracket},
    {SDL_SCANCODE_BACKSLASH, KeyId::kBackslash},
    {SDL_SCANCODE_SEMICOLON, KeyId::kSemicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyId::kApostrophe},
    {SDL_SCANCODE_GRAVE, KeyId::kGrave},
    {SDL_SCANCODE_COMMA, KeyId::kComma},
    {SDL_SCANCODE_PERIOD, KeyId::kPeriod},
    {SDL_SCANCODE_SLASH, KeyId::kSlash},
    {SDL_SCANCODE_SPACE, KeyId::kSpace},
    {SDL_SCANCODE_RETURN, KeyId::kReturn},
    {SDL_SCANCODE_RETURN2, KeyId::kReturn},
    {SDL_SCANCODE_ESCAPE, KeyId::kEscape},
    {SDL_SCANCODE_BACKSPACE, KeyId::kBackspace},
    {SDL_SCANCODE_TAB, KeyId::kTab},
    {SDL_SCANCODE_F1, KeyId::kF1},
    {SDL_SCANCODE_F2, KeyId::kF2},
    {SDL_SCANCODE_F3, KeyId::kF3},
    {SDL_SCANCODE_F4, KeyId::kF4},
    {SDL_SCANCODE_F5, KeyId::kF5},
    {SDL_SCANCODE_F6, KeyId::kF6},
    {SDL_SCANCODE_F7, KeyId::kF7},
    {SDL_SCANCODE_F8, KeyId::kF8},
    {SDL_SCANCODE_F9, KeyId::kF9},
    {SDL_SCANCODE_F10, KeyId::kF10},
    {SDL_SCANCODE_F11, KeyId::kF11},
    {SDL_SCANCODE_F12, KeyId::kF12},
    {SDL_SCANCODE_HOME, KeyId::kHome},
    {SDL_SCANCODE_UP, KeyId::kUp},
    {SDL_SCANCODE_PAGEUP, KeyId::kPageUp},
    {SDL_SCANCODE_LEFT, KeyId::kLeft},
    {SDL_SCANCODE_RIGHT, KeyId::kRight},
    {SDL_SCANCODE_END, KeyId::kEnd},
    {SDL_SCANCODE_DOWN, KeyId::kDown},
    {SDL_SCANCODE_PAGEDOWN, KeyId::kPageDown},
    {SDL_SCANCODE_INSERT, KeyId::kInsert},
    {SDL_SCANCODE_DELETE, KeyId::kDelete},
    {SDL_SCANCODE_KP_0, KeyId::kKp0},
    {SDL_SCANCODE_KP_1, KeyId::kKp1},
    {SDL_SCANCODE_KP_2, KeyId::kKp2},
    {SDL_SCANCODE_KP_3, KeyId::kKp3},
    {SDL_SCANCODE_KP_4, KeyId::kKp4},
    {SDL_SCANCODE_KP_5, KeyId::kKp5},
    {SDL_SCANCODE_KP_6, KeyId::kKp6},
    {SDL_SCANCODE_KP_7, KeyId::kKp7},
    {SDL_SCANCODE_KP_8, KeyId::kKp8},
    {SDL_SCANCODE_KP_9, KeyId::kKp9},
    {SDL_SCANCODE_KP_PERIOD, KeyId::kKpPeriod},
    {SDL_SCANCODE_KP_PLUS, KeyId::kKpPlus},
    {SDL_SCANCODE_KP_MINUS, KeyId::kKpMinus},
    {SDL_SCANCODE_KP_MULTIPLY, KeyId::kKpMultiply},
    {SDL_SCANCODE_KP_DIVIDE, KeyId::kKpDivide},
    {SDL_SCANCODE_KP_ENTER, KeyId::kKpEnter},
    {SDL_SCANCODE_LSHIFT, KeyId::kLeftShift},
    {SDL_SCANCODE_RSHIFT, KeyId::kRightShift},
    {SDL_SCANCODE_LCTRL, KeyId::kLeftCtrl},
    {SDL_SCANCODE_RCTRL, KeyId::kRightCtrl},
    {SDL_SCANCODE_LALT, KeyId::kLeftAlt},
    {SDL_SCANCODE_RALT, KeyId::kRightAlt},
    {SDL_SCANCODE_LGUI, KeyId::kLeftMeta},
    {SDL_SCANCODE_RGUI, KeyId::kRightMeta},
    {SDL_SCANCODE_CAPSLOCK, KeyId::kCapsLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyId::kNumLock},
    {SDL_SCANCODE_SCROLLLOCK, KeyId::kScrollLock},
    {SDL_SCANCODE_MODE, KeyId::kModeSwitch},
    {SDL_SCANCODE_PRINTSCREEN, KeyId::kPrintScreen},
};

}  // namespace

KeyId key_id(SDL_Scancode scancode) {
  for (const auto& [code, id] : kKeyIds)
    if (code == scancode) return id;
  return KeyId::kOther;
}

// The SHIFT, CTRL and ALT masks cover both sides of the keyboard, so either key sets the flag.
// Left Alt sets both alt and left_alt, while right Alt sets only alt, which lets the two be told
// apart. KMOD_NUM is the state of the lock, not a key being held.
KeyModifiers key_modifiers(std::uint16_t modifiers) {
  KeyModifiers m;
  m.shift = modifiers & KMOD_SHIFT;
  m.ctrl = modifiers & KMOD_CTRL;
  m.alt = modifiers & KMOD_ALT;
  m.left_alt = modifiers & KMOD_LALT;
  m.num_lock = modifiers & KMOD_NUM;
  return m;
}

std::optional<PcKey> key_press(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers) {
  // The key code follows the layout where the scancode does not: on a French keyboard the key at
  // SDL_SCANCODE_Q gives SDLK_a, so the id is kQ and the letter is 'a'. SDL's letter codes are the
  // lower-case ASCII values, so the cast loses nothing; other keys pass 0.
  const char letter = key >= SDLK_a && key <= SDLK_z ? static_cast<char>(key) : 0;
  return pc_key_press(key_id(scancode), letter, key_modifiers(modifiers));
}

std::vector<std::uint8_t> text_keys(std::string_view utf8) { return utf8_to_cp437(utf8); }

std::vector<std::uint8_t> pc_codes(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers,
                                   std::string_view text) {
  // A press that returns a value owns the event, even with a count of 0, and the text is then
  // ignored; using both would type the character twice. Only the first `count` entries of codes
  // are meant.
  if (const auto press = key_press(scancode, key, modifiers))
    return {press->codes.begin(), press->codes.begin() + press->count};
  return text_keys(text);
}

SystemKey system_key(SDL_Scancode scancode, std::uint16_t modifiers) {
  // Tested before any modifier, so Print Screen is taken with Shift, Ctrl or Alt held too.
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return SystemKey::kPrintScreen;
  // The function keys are taken only without Shift, Ctrl and Alt: Shift+F1 falls through to kNone.
  // Lock states are not in the mask, so F1 still works with Num Lock on.
  if (scancode == SDL_SCANCODE_F1 && !(modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)))
    return SystemKey::kHelp;
  if (scancode == SDL_SCANCODE_F12 && !(modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)))
    return SystemKey::kSavePicture;
  if (scancode == SDL_SCANCODE_F11 && !(modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)))
    return SystemKey::kToggleFullScreen;
  // Either Enter with either Alt toggles. Other modifiers are not looked at, so Ctrl+Alt+Enter
  // toggles as well.
  if ((scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) &&
      (modifiers & KMOD_ALT))
    return SystemKey::kToggleFullScreen;
  return SystemKey::kNone;
}

}  // namespace zin
