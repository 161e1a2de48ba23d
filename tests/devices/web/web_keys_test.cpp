/*
 * Checks how browser key events become PC key bytes. One test runs a table of events through
 * web_key_codes and compares both the bytes and the handled flag; the other asks web_key_id only
 * whether a code name is recognised.
 */
#include "devices/web/web_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace zin {
namespace {

using Codes = std::vector<std::uint8_t>;

struct WebKeyCase {
  const char* name;
  const char* code;    // KeyboardEvent.code
  char32_t character;  // the one character of KeyboardEvent.key, or 0
  int modifiers;
  // A typed character is one byte; a key without one is 0 and then its scan code, so up gives 0,
  // 0x48. Empty when nothing is typed.
  Codes codes;
  // Separate from codes: Shift alone and the euro sign give no bytes yet count as handled.
  bool handled;
};

// With Ctrl the layout's letter wins over the position: 'a' on KeyQ gives 1. A Cyrillic letter
// there has no control code, so the position decides: Q is the 17th letter, giving 17.
const WebKeyCase kKeys[] = {
    {"letter", "KeyA", 'a', 0, {'a'}, true},
    {"shifted letter", "KeyA", 'A', kWebShift, {'A'}, true},
    {"azerty letter", "KeyQ", 'a', 0, {'a'}, true},
    {"code page 437 character", "Quote", U'ä', 0, {0x84}, true},
    {"AltGr character (Alt bits cleared by the page)", "KeyQ", '@', 0, {'@'}, true},
    {"character outside the code page", "KeyE", U'€', 0, {}, true},
    {"enter", "Enter", 0, 0, {13}, true},
    {"keypad enter", "NumpadEnter", 0, kWebNumLock, {13}, true},
    {"escape", "Escape", 0, 0, {27}, true},
    {"ctrl c", "KeyC", 'c', kWebCtrl, {3}, true},
    {"ctrl by layout letter", "KeyQ", 'a', kWebCtrl, {1}, true},
    {"ctrl by position", "KeyQ", U'й', kWebCtrl, {17}, true},
    {"alt x", "KeyX", 'x', kWebAlt | kWebLeftAlt, {0, 0x2D}, true},
    {"alt 1", "Digit1", '1', kWebAlt | kWebLeftAlt, {0, 0x78}, true},
    {"up", "ArrowUp", 0, 0, {0, 0x48}, true},
    {"ctrl left", "ArrowLeft", 0, kWebCtrl, {0, 0x73}, true},
    {"F1", "F1", 0, 0, {0, 0x3B}, true},
    {"shift F10", "F10", 0, kWebShift, {0, 0x5D}, true},
    {"keypad 8 with num lock", "Numpad8", '8', kWebNumLock, {'8'}, true},
    {"keypad 8 without", "Numpad8", 0, 0, {0, 0x48}, true},
    {"keypad plus", "NumpadAdd", '+', 0, {'+'}, true},
    {"shift alone", "ShiftLeft", 0, kWebShift, {}, true},
    {"unknown key with a character", "IntlBackslash", '<', 0, {'<'}, true},
    {"unknown key without one", "LaunchMail", 0, 0, {}, false},
};

TEST(WebKeys, EventsGiveThePcCodes) {
  for (const WebKeyCase& k : kKeys) {
    // Starts false, so a row expecting true passes only if the call sets it.
    bool handled = false;
    EXPECT_EQ(web_key_codes(k.code, k.character, k.modifiers, &handled), k.codes) << k.name;
    EXPECT_EQ(handled, k.handled) << k.name;
  }
}

TEST(WebKeys, EveryCodeOfTheTableIsKnown) {
  // Any id but kOther passes; which key a name maps to is not checked here.
  for (const char* code : {"KeyZ", "Digit0", "Backquote", "Slash", "F12", "PageDown", "Delete",
                           "Numpad0", "NumpadDecimal", "NumpadDivide", "AltRight", "NumLock"})
    EXPECT_NE(web_key_id(code), KeyId::kOther) << code;
  EXPECT_EQ(web_key_id(""), KeyId::kOther);
}

}  // namespace
}  // namespace zin
