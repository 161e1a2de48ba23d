/*
 * Maps an SDL key press to the bytes a DOS program reads from getch: constant tables are searched
 * by physical key, and the modifiers pick the column. key_press tries the groups in a fixed order,
 * from modifier keys through function, cursor, keypad and special keys to Alt and Ctrl with the
 * main block; what falls through is left to the text event. The window asks system_key first, then
 * AltKeypadEntry, then key_press, so a key claimed early does not reach the program.
 * AltKeypadEntry alone keeps state between events.
 */
#include "platform/sdl/key_translation.h"

#include "platform/cp437.h"

namespace zin {
namespace {

// One row per key, one column per modifier state. The tables fill the fields by position, so
// reordering them here would silently swap the codes.
struct Variants {
  SDL_Scancode scancode;
  std::uint8_t plain, shift, ctrl, alt;  // scan codes; 0 = nothing
};

// F1..F12: the BIOS gives each its own code with Shift, Ctrl and Alt.
constexpr Variants kFunctionKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},  {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},  {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},  {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},  {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},  {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B}, {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},
};

// The grey cursor block; Shift does not change them.
constexpr Variants kCursorKeys[] = {
    {SDL_SCANCODE_HOME, 0x47, 0x47, 0x77, 0x97},   {SDL_SCANCODE_UP, 0x48, 0x48, 0x8D, 0x98},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x49, 0x84, 0x99}, {SDL_SCANCODE_LEFT, 0x4B, 0x4B, 0x73, 0x9B},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},  {SDL_SCANCODE_END, 0x4F, 0x4F, 0x75, 0x9F},
    {SDL_SCANCODE_DOWN, 0x50, 0x50, 0x91, 0xA0},   {SDL_SCANCODE_PAGEDOWN, 0x51, 0x51, 0x76, 0xA1},
    {SDL_SCANCODE_INSERT, 0x52, 0x52, 0x92, 0xA2}, {SDL_SCANCODE_DELETE, 0x53, 0x53, 0x93, 0xA3},
};

// Keypad 1..9, 0 and the point without Num Lock: the cursor keys, and 5 nothing.
struct KeypadKey {
  SDL_Scancode scancode;
  char digit;
  // There is no Alt column, because Alt with these digits builds a number in AltKeypadEntry.
  std::uint8_t plain, ctrl;
};
constexpr KeypadKey kKeypadDigits[] = {
    {SDL_SCANCODE_KP_7, '7', 0x47, 0x77},      {SDL_SCANCODE_KP_8, '8', 0x48, 0x8D},
    {SDL_SCANCODE_KP_9, '9', 0x49, 0x84},      {SDL_SCANCODE_KP_4, '4', 0x4B, 0x73},
    {SDL_SCANCODE_KP_5, '5', 0x00, 0x8F},      {SDL_SCANCODE_KP_6, '6', 0x4D, 0x74},
    {SDL_SCANCODE_KP_1, '1', 0x4F, 0x75},      {SDL_SCANCODE_KP_2, '2', 0x50, 0x91},
    {SDL_SCANCODE_KP_3, '3', 0x51, 0x76},      {SDL_SCANCODE_KP_0, '0', 0x52, 0x92},
    {SDL_SCANCODE_KP_PERIOD, '.', 0x53, 0x93},
};

// Keypad operators: their character, or with Ctrl / Alt a scan code.
struct KeypadOperator {
  SDL_Scancode scancode;
  char character;
  // There is no Shift column: Shift leaves the operator's character as it is.
  std::uint8_t ctrl, alt;
};
constexpr KeypadOperator kKeypadOperators[] = {
    {SDL_SCANCODE_KP_PLUS, '+', 0x90, 0x4E},
    {SDL_SCANCODE_KP_MINUS, '-', 0x8E, 0x4A},
    {SDL_SCANCODE_KP_MULTIPLY, '*', 0x96, 0x37},
    {SDL_SCANCODE_KP_DIVIDE, '/', 0x95, 0xA4},
};

// Alt with a key of the main block gives that key's scan code (the digit row its own).
constexpr std::pair<SDL_Scancode, std::uint8_t> kAltScanCodes[] = {
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},           {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},           {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_A, 0x1E},           {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},           {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},           {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},       {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_1, 0x78},
    {SDL_SCANCODE_2, 0x79},           {SDL_SCANCODE_3, 0x7A},
    {SDL_SCANCODE_4, 0x7B},           {SDL_SCANCODE_5, 0x7C},
    {SDL_SCANCODE_6, 0x7D},           {SDL_SCANCODE_7, 0x7E},
    {SDL_SCANCODE_8, 0x7F},           {SDL_SCANCODE_9, 0x80},
    {SDL_SCANCODE_0, 0x81},           {SDL_SCANCODE_MINUS, 0x82},
    {SDL_SCANCODE_EQUALS, 0x83},
};

// Ctrl with a key of the main block that has a control code besides the letters.
constexpr std::pair<SDL_Scancode, PcKey> kCtrlCodes[] = {
    {SDL_SCANCODE_LEFTBRACKET, PcKey::character(27)},
    {SDL_SCANCODE_BACKSLASH, PcKey::character(28)},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::character(29)},
    {SDL_SCANCODE_6, PcKey::character(30)},
    {SDL_SCANCODE_MINUS, PcKey::character(31)},
    {SDL_SCANCODE_2, PcKey::scan(0x03)},  // Ctrl+@, the NUL character
};

// The range test relies on SDL numbering the eight modifier keys in one run, from left Ctrl to
// right GUI.
bool is_modifier_or_lock(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
         scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
         scancode == SDL_SCANCODE_SCROLLLOCK || scancode == SDL_SCANCODE_MODE;
}

// A 0 in a table must not become PcKey::scan(0), which would still send two bytes. Keypad 5
// without Num Lock ends up here and gives nothing.
PcKey scan_or_none(std::uint8_t scan_code) {
  return scan_code ? PcKey::scan(scan_code) : PcKey::none();
}

}  // namespace

// With several modifiers held, Alt wins over Ctrl and Ctrl over Shift in the tables: Ctrl+Shift+F1
// gives the Ctrl code, 0x5E.
std::optional<PcKey> key_press(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  const bool ctrl = modifiers & KMOD_CTRL;
  // Either Alt counts for keys without a character; for character keys only the left one
  // does, since on most layouts the right one is AltGr and types characters of its own.
  const bool alt = modifiers & KMOD_ALT;
  const bool left_alt = modifiers & KMOD_LALT;
  const bool num_lock = modifiers & KMOD_NUM;

  // An empty key rather than nullopt: the press is settled here and waits for no text.
  if (is_modifier_or_lock(scancode)) return PcKey::none();

  for (const auto& f : kFunctionKeys)
    if (f.scancode == scancode)
      return PcKey::scan(alt ? f.alt : ctrl ? f.ctrl : shift ? f.shift : f.plain);
  for (const auto& c : kCursorKeys)
    if (c.scancode == scancode) return PcKey::scan(alt ? c.alt : ctrl ? c.ctrl : c.plain);

  for (const auto& k : kKeypadDigits) {
    if (k.scancode != scancode) continue;
    // The digits have gone to AltKeypadEntry by now when the window is the caller; the point,
    // which is no part of a number, is dropped with Alt.
    if (alt) return PcKey::none();
    if (ctrl) return scan_or_none(k.ctrl);
    // Shift reverses Num Lock. With exactly one of the two active the key types its digit; with
    // both or neither it acts as a cursor key.
    if (num_lock != shift) return PcKey::character(static_cast<std::uint8_t>(k.digit));
    return scan_or_none(k.plain);
  }
  for (const auto& k : kKeypadOperators) {
    if (k.scancode != scancode) continue;
    if (alt) return PcKey::scan(k.alt);
    if (ctrl) return PcKey::scan(k.ctrl);
    return PcKey::character(static_cast<std::uint8_t>(k.character));
  }

  // These keys must be settled before the general Alt and Ctrl branches, whose tables do not list
  // them and which would return an empty key.
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
      return alt ? PcKey::scan(0x1C) : ctrl ? PcKey::character(10) : PcKey::character(13);
    case SDL_SCANCODE_KP_ENTER:
      return alt ? PcKey::scan(0xA6) : ctrl ? PcKey::character(10) : PcKey::character(13);
    case SDL_SCANCODE_ESCAPE:
      return alt ? PcKey::scan(0x01) : PcKey::character(27);
    case SDL_SCANCODE_BACKSPACE:
      return alt ? PcKey::scan(0x0E) : ctrl ? PcKey::character(127) : PcKey::character(8);
    case SDL_SCANCODE_SPACE:
      // Space alone, or with just the right Alt, goes on to nullopt and arrives as text.
      if (ctrl || left_alt) return PcKey::character(' ');  // the BIOS gives Space for both
      break;
    case SDL_SCANCODE_TAB:
      return alt     ? PcKey::scan(0xA5)
             : ctrl  ? PcKey::scan(0x94)
             : shift ? PcKey::scan(0x0F)
                     : PcKey::character(9);
    default:
      break;
  }

  // Tested before Ctrl, so Ctrl with left Alt counts as Alt. A key missing from the table gives
  // nothing, and its text is dropped as well.
  if (left_alt) {
    for (const auto& [code, scan_code] : kAltScanCodes)
      if (code == scancode) return PcKey::scan(scan_code);
    return PcKey::none();
  }
  // Letters become 1 to 26, so Ctrl+C is 3. The layout's letter has to be tried before the
  // position: on a French keyboard the key at the Q position is A and must give 1, not 17.
  if (ctrl) {
    // Letters by the layout's letter; keys of other scripts by their position.
    if (key >= SDLK_a && key <= SDLK_z) return PcKey::character(key - SDLK_a + 1);
    // Reached when the layout's own character is not a to z, as with Cyrillic: the key at the C
    // position still gives 3.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
      return PcKey::character(scancode - SDL_SCANCODE_A + 1);
    for (const auto& [code, pc_key] : kCtrlCodes)
      if (code == scancode) return pc_key;
    return PcKey::none();
  }
  // The character is left to the text event, where the layout has already applied Shift and dead
  // keys.
  return std::nullopt;
}

std::vector<std::uint8_t> text_keys(std::string_view utf8) { return utf8_to_cp437(utf8); }

// An empty key from key_press is still an answer: the result is then empty and text is ignored.
// Only nullopt lets the text through.
std::vector<std::uint8_t> pc_codes(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers,
                                   std::string_view text) {
  if (const auto press = key_press(scancode, key, modifiers))
    return {press->codes.begin(), press->codes.begin() + press->count};
  return text_keys(text);
}

// Num Lock plays no part here. A false result, as for the point, means the press is still to be
// handled by key_press.
bool AltKeypadEntry::press(SDL_Scancode scancode, std::uint16_t modifiers) {
  if (!(modifiers & KMOD_ALT)) return false;
  for (const auto& k : kKeypadDigits) {
    if (k.scancode != scancode || k.digit == '.') continue;
    // Reducing at each digit keeps the value within 0 to 255 and ends at the same number as
    // reducing once: 3, 0, 0 goes 3, 30, 300 % 256 = 44.
    value_ = (value_ * 10 + (k.digit - '0')) % 256;
    digits_ = true;
    return true;
  }
  return false;
}

// Releasing either Alt ends the entry. The state is cleared before the result is judged, so an
// entry that gives nothing, such as 256, which wraps to 0, leaves no digits behind for the next
// one.
std::optional<std::uint8_t> AltKeypadEntry::release(SDL_Scancode scancode) {
  if (scancode != SDL_SCANCODE_LALT && scancode != SDL_SCANCODE_RALT) return std::nullopt;
  const bool had_digits = digits_;
  const int value = value_;
  value_ = 0;
  digits_ = false;
  if (!had_digits || value == 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// F11 and F12 are claimed only without Shift, Ctrl and Alt; with one of these they go on to
// key_press and the program. Print Screen is claimed whatever is held.
SystemKey system_key(SDL_Scancode scancode, std::uint16_t modifiers) {
  if (scancode == SDL_SCANCODE_PRINTSCREEN) return SystemKey::kPrintScreen;
  if (scancode == SDL_SCANCODE_F12 && !(modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)))
    return SystemKey::kSavePicture;
  if (scancode == SDL_SCANCODE_F11 && !(modifiers & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT)))
    return SystemKey::kToggleFullScreen;
  if ((scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) &&
      (modifiers & KMOD_ALT))
    return SystemKey::kToggleFullScreen;
  return SystemKey::kNone;
}

}  // namespace zin
