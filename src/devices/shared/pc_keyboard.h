#pragma once
// The PC keyboard as getch saw it: a key, by its place on the keyboard, and the modifiers
// held, to the codes the BIOS delivered, a character code or 0 followed by a scan code.
// Devices name their keys with KeyId (the window from SDL scan codes, the page from
// KeyboardEvent.code) and share these rules.
#include <array>
#include <cstdint>
#include <optional>

namespace zin {

enum class KeyId : std::uint8_t {
  kOther,  // a key the table does not know: only its text counts
  // The main block.
  kA,
  kB,
  kC,
  kD,
  kE,
  kF,
  kG,
  kH,
  kI,
  kJ,
  kK,
  kL,
  kM,
  kN,
  kO,
  kP,
  kQ,
  kR,
  kS,
  kT,
  kU,
  kV,
  kW,
  kX,
  kY,
  kZ,
  k1,
  k2,
  k3,
  k4,
  k5,
  k6,
  k7,
  k8,
  k9,
  k0,
  kMinus,
  kEquals,
  kLeftBracket,
  kRightBracket,
  kBackslash,
  kSemicolon,
  kApostrophe,
  kGrave,
  kComma,
  kPeriod,
  kSlash,
  kSpace,
  kReturn,
  kEscape,
  kBackspace,
  kTab,
  // Function keys and the grey cursor block.
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  // The keypad.
  kKp0,
  kKp1,
  kKp2,
  kKp3,
  kKp4,
  kKp5,
  kKp6,
  kKp7,
  kKp8,
  kKp9,
  kKpPeriod,
  kKpPlus,
  kKpMinus,
  kKpMultiply,
  kKpDivide,
  kKpEnter,
  // Keys that give no code by themselves.
  kLeftShift,
  kRightShift,
  kLeftCtrl,
  kRightCtrl,
  kLeftAlt,
  kRightAlt,
  kLeftMeta,
  kRightMeta,
  kCapsLock,
  kNumLock,
  kScrollLock,
  kModeSwitch,
  kPrintScreen,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;       // either Alt
  bool left_alt = false;  // the right one is AltGr on most layouts
  bool num_lock = false;
};

struct PcKey {
  int count = 0;  // 0, 1 (a character code) or 2 (0 then the scan code)
  std::array<std::uint8_t, 2> codes{};

  static constexpr PcKey character(std::uint8_t code) { return {1, {code, 0}}; }
  static constexpr PcKey scan(std::uint8_t scan_code) { return {2, {0, scan_code}}; }
  static constexpr PcKey none() { return {}; }
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// What a key press gives by itself: keys without a character code, control characters and
// keypad keys, and every Ctrl or Alt combination. nullopt when the key's character comes
// with the text the press types; any other result owns that text, which is then dropped,
// so Alt+A is 0, 0x1E and never also "a". `layout_letter` is the letter 'a'..'z' the
// layout puts on the key (Ctrl goes by it), or 0.
std::optional<PcKey> pc_key_press(KeyId key, char layout_letter, KeyModifiers modifiers);

// Alt held while a decimal number is typed on the keypad gives the character of that code
// (modulo 256) when Alt is released; no digits, or the code 0, give nothing.
class AltKeypadEntry {
 public:
  // A key press; true if it was a digit of an entry.
  bool press(KeyId key, bool alt);
  // A key release; the character when it ends an entry.
  std::optional<std::uint8_t> release(KeyId key);

 private:
  int value_ = 0;
  bool digits_ = false;
};

}  // namespace zin
