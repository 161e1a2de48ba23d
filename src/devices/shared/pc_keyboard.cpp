#include "devices/shared/pc_keyboard.h"

#include <utility>

namespace zin {
namespace {

struct Variants {
  KeyId key;
  std::uint8_t plain, shift, ctrl, alt;  // scan codes; 0 = nothing
};

// F1..F12: the BIOS gives each its own code with Shift, Ctrl and Alt.
constexpr Variants kFunctionKeys[] = {
    {KeyId::kF1, 0x3B, 0x54, 0x5E, 0x68},  {KeyId::kF2, 0x3C, 0x55, 0x5F, 0x69},
    {KeyId::kF3, 0x3D, 0x56, 0x60, 0x6A},  {KeyId::kF4, 0x3E, 0x57, 0x61, 0x6B},
    {KeyId::kF5, 0x3F, 0x58, 0x62, 0x6C},  {KeyId::kF6, 0x40, 0x59, 0x63, 0x6D},
    {KeyId::kF7, 0x41, 0x5A, 0x64, 0x6E},  {KeyId::kF8, 0x42, 0x5B, 0x65, 0x6F},
    {KeyId::kF9, 0x43, 0x5C, 0x66, 0x70},  {KeyId::kF10, 0x44, 0x5D, 0x67, 0x71},
    {KeyId::kF11, 0x85, 0x87, 0x89, 0x8B}, {KeyId::kF12, 0x86, 0x88, 0x8A, 0x8C},
};

// The grey cursor block; Shift does not change them.
constexpr Variants kCursorKeys[] = {
    {KeyId::kHome, 0x47, 0x47, 0x77, 0x97},   {KeyId::kUp, 0x48, 0x48, 0x8D, 0x98},
    {KeyId::kPageUp, 0x49, 0x49, 0x84, 0x99}, {KeyId::kLeft, 0x4B, 0x4B, 0x73, 0x9B},
    {KeyId::kRight, 0x4D, 0x4D, 0x74, 0x9D},  {KeyId::kEnd, 0x4F, 0x4F, 0x75, 0x9F},
    {KeyId::kDown, 0x50, 0x50, 0x91, 0xA0},   {KeyId::kPageDown, 0x51, 0x51, 0x76, 0xA1},
    {KeyId::kInsert, 0x52, 0x52, 0x92, 0xA2}, {KeyId::kDelete, 0x53, 0x53, 0x93, 0xA3},
};

// Keypad 1..9, 0 and the point without Num Lock: the cursor keys, and 5 nothing.
struct KeypadKey {
  KeyId key;
  char digit;
  std::uint8_t plain, ctrl;
};
constexpr KeypadKey kKeypadDigits[] = {
    {KeyId::kKp7, '7', 0x47, 0x77},      {KeyId::kKp8, '8', 0x48, 0x8D},
    {KeyId::kKp9, '9', 0x49, 0x84},      {KeyId::kKp4, '4', 0x4B, 0x73},
    {KeyId::kKp5, '5', 0x00, 0x8F},      {KeyId::kKp6, '6', 0x4D, 0x74},
    {KeyId::kKp1, '1', 0x4F, 0x75},      {KeyId::kKp2, '2', 0x50, 0x91},
    {KeyId::kKp3, '3', 0x51, 0x76},      {KeyId::kKp0, '0', 0x52, 0x92},
    {KeyId::kKpPeriod, '.', 0x53, 0x93},
};

// Keypad operators: their character, or with Ctrl / Alt a scan code.
struct KeypadOperator {
  KeyId key;
  char character;
  std::uint8_t ctrl, alt;
};
constexpr KeypadOperator kKeypadOperators[] = {
    {KeyId::kKpPlus, '+', 0x90, 0x4E},
    {KeyId::kKpMinus, '-', 0x8E, 0x4A},
    {KeyId::kKpMultiply, '*', 0x96, 0x37},
    {KeyId::kKpDivide, '/', 0x95, 0xA4},
};

// Alt with a key of the main block gives that key's scan code (the digit row its own).
constexpr std::pair<KeyId, std::uint8_t> kAltScanCodes[] = {
    {KeyId::kQ, 0x10},         {KeyId::kW, 0x11},           {KeyId::kE, 0x12},
    {KeyId::kR, 0x13},         {KeyId::kT, 0x14},           {KeyId::kY, 0x15},
    {KeyId::kU, 0x16},         {KeyId::kI, 0x17},           {KeyId::kO, 0x18},
    {KeyId::kP, 0x19},         {KeyId::kLeftBracket, 0x1A}, {KeyId::kRightBracket, 0x1B},
    {KeyId::kA, 0x1E},         {KeyId::kS, 0x1F},           {KeyId::kD, 0x20},
    {KeyId::kF, 0x21},         {KeyId::kG, 0x22},           {KeyId::kH, 0x23},
    {KeyId::kJ, 0x24},         {KeyId::kK, 0x25},           {KeyId::kL, 0x26},
    {KeyId::kSemicolon, 0x27}, {KeyId::kApostrophe, 0x28},  {KeyId::kGrave, 0x29},
    {KeyId::kBackslash, 0x2B}, {KeyId::kZ, 0x2C},           {KeyId::kX, 0x2D},
    {KeyId::kC, 0x2E},         {KeyId::kV, 0x2F},           {KeyId::kB, 0x30},
    {KeyId::kN, 0x31},         {KeyId::kM, 0x32},           {KeyId::kComma, 0x33},
    {KeyId::kPeriod, 0x34},    {KeyId::kSlash, 0x35},       {KeyId::k1, 0x78},
    {KeyId::k2, 0x79},         {KeyId::k3, 0x7A},           {KeyId::k4, 0x7B},
    {KeyId::k5, 0x7C},         {KeyId::k6, 0x7D},           {KeyId::k7, 0x7E},
    {KeyId::k8, 0x7F},         {KeyId::k9, 0x80},           {KeyId::k0, 0x81},
    {KeyId::kMinus, 0x82},     {KeyId::kEquals, 0x83},
};

// Ctrl with a key of the main block that has a control code besides the letters.
constexpr std::pair<KeyId, PcKey> kCtrlCodes[] = {
    {KeyId::kLeftBracket, PcKey::character(27)},
    {KeyId::kBackslash, PcKey::character(28)},
    {KeyId::kRightBracket, PcKey::character(29)},
    {KeyId::k6, PcKey::character(30)},
    {KeyId::kMinus, PcKey::character(31)},
    {KeyId::k2, PcKey::scan(0x03)},  // Ctrl+@, the NUL character
};

bool is_modifier_or_lock(KeyId key) {
  return key >= KeyId::kLeftShift && key <= KeyId::kModeSwitch;
}

PcKey scan_or_none(std::uint8_t scan_code) {
  return scan_code ? PcKey::scan(scan_code) : PcKey::none();
}

}  // namespace

std::optional<PcKey> pc_key_press(KeyId key, char layout_letter, KeyModifiers modifiers) {
  const bool shift = modifiers.shift;
  const bool ctrl = modifiers.ctrl;
  // Either Alt counts for keys without a character; for character keys only the left one
  // does, since on most layouts the right one is AltGr and types characters of its own.
  const bool alt = modifiers.alt;
  const bool left_alt = modifiers.left_alt;
  const bool num_lock = modifiers.num_lock;

  if (is_modifier_or_lock(key)) return PcKey::none();

  for (const auto& f : kFunctionKeys)
    if (f.key == key) return PcKey::scan(alt ? f.alt : ctrl ? f.ctrl : shift ? f.shift : f.plain);
  for (const auto& c : kCursorKeys)
    if (c.key == key) return PcKey::scan(alt ? c.alt : ctrl ? c.ctrl : c.plain);

  for (const auto& k : kKeypadDigits) {
    if (k.key != key) continue;
    if (alt) return PcKey::none();
    if (ctrl) return scan_or_none(k.ctrl);
    if (num_lock != shift) return PcKey::character(static_cast<std::uint8_t>(k.digit));
    return scan_or_none(k.plain);
  }
  for (const auto& k : kKeypadOperators) {
    if (k.key != key) continue;
    if (alt) return PcKey::scan(k.alt);
    if (ctrl) return PcKey::scan(k.ctrl);
    return PcKey::character(static_cast<std::uint8_t>(k.character));
  }

  switch (key) {
    case KeyId::kReturn:
      return alt ? PcKey::scan(0x1C) : ctrl ? PcKey::character(10) : PcKey::character(13);
    case KeyId::kKpEnter:
      return alt ? PcKey::scan(0xA6) : ctrl ? PcKey::character(10) : PcKey::character(13);
    case KeyId::kEscape:
      return alt ? PcKey::scan(0x01) : PcKey::character(27);
    case KeyId::kBackspace:
      return alt ? PcKey::scan(0x0E) : ctrl ? PcKey::character(127) : PcKey::character(8);
    case KeyId::kSpace:
      if (ctrl || left_alt) return PcKey::character(' ');  // the BIOS gives Space for both
      break;
    case KeyId::kTab:
      return alt     ? PcKey::scan(0xA5)
             : ctrl  ? PcKey::scan(0x94)
             : shift ? PcKey::scan(0x0F)
                     : PcKey::character(9);
    default:
      break;
  }

  if (left_alt) {
    for (const auto& [id, scan_code] : kAltScanCodes)
      if (id == key) return PcKey::scan(scan_code);
    return PcKey::none();
  }
  if (ctrl) {
    // Letters by the layout's letter; keys of other scripts by their position.
    if (layout_letter >= 'a' && layout_letter <= 'z')
      return PcKey::character(static_cast<std::uint8_t>(layout_letter - 'a' + 1));
    if (key >= KeyId::kA && key <= KeyId::kZ)
      return PcKey::character(
          static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(KeyId::kA) + 1));
    for (const auto& [id, pc_key] : kCtrlCodes)
      if (id == key) return pc_key;
    return PcKey::none();
  }
  return std::nullopt;
}

bool AltKeypadEntry::press(KeyId key, bool alt) {
  if (!alt) return false;
  for (const auto& k : kKeypadDigits) {
    if (k.key != key || k.digit == '.') continue;
    value_ = (value_ * 10 + (k.digit - '0')) % 256;
    digits_ = true;
    return true;
  }
  return false;
}

std::optional<std::uint8_t> AltKeypadEntry::release(KeyId key) {
  if (key != KeyId::kLeftAlt && key != KeyId::kRightAlt) return std::nullopt;
  const bool had_digits = digits_;
  const int value = value_;
  value_ = 0;
  digits_ = false;
  if (!had_digits || value == 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace zin
