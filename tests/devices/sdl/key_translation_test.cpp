/*
 * Checks how SDL key events turn into the bytes a PC keyboard would give a DOS-style program. A
 * press is either decided at once from its scancode, key and modifiers, or left to the text SDL
 * delivers afterwards, which is converted from UTF-8 to code page 437. The large table tests both
 * steps together through pc_codes, and the smaller tests take key_press and text_keys separately.
 * The last two cover codes typed as digits with Alt held, and the keys that are taken for the
 * system before the program sees them.
 */
#include "devices/sdl/key_translation.h"

#include <gtest/gtest.h>

#include <vector>

namespace zin {
namespace {

using Codes = std::vector<std::uint8_t>;

// One key press and the bytes expected from it. Both scancode (the position) and key (what the
// layout puts there) are given, because some rows make them differ. Empty codes mean that the
// press must give the program nothing.
struct KeyCase {
  const char* name;
  SDL_Scancode scancode;
  SDL_Keycode key;
  std::uint16_t modifiers;
  const char* text;  // what SDL_TEXTINPUT brought after the press ("" for none)
  Codes codes;
};

// Ordinary characters give one byte, while keys without a character give two, 0 and then a scan
// code. Ctrl with a letter gives its place in the alphabet, so Ctrl+A is 1. The letter comes from
// the layout where that is Latin: position Q labelled a gives 1. In "ctrl by position" the
// layout's key is not a Latin letter, so the position decides and Q gives 81 - 64 = 17. Rows with
// both a text and a two-byte result check that the text is not typed as well.
const KeyCase kKeys[] = {
    // Characters come from the text, so Shift, Caps Lock and the layout are respected.
    {"letter", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a", {'a'}},
    {"shifted letter", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A", {'A'}},
    {"caps lock", SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, "A", {'A'}},
    {"plus", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, "+", {'+'}},
    {"azerty letter", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, "a", {'a'}},
    {"code page 437 character", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_NONE, "ä", {0x84}},
    {"AltGr character", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, "@", {'@'}},
    {"char outside the code page", SDL_SCANCODE_E, SDLK_e, KMOD_NONE, "\xE2\x82\xAC", {}},
    // Keys with a control code.
    {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, "", {13}},
    {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, "", {13}},
    {"ctrl enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, "", {10}},
    {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, "", {27}},
    {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, "", {8}},
    {"ctrl backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, "", {127}},
    {"tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "", {9}},
    {"shift tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, "", {0, 0x0F}},
    {"ctrl a", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, "", {1}},
    {"ctrl shift z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, "", {26}},
    {"ctrl c", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, "", {3}},
    {"ctrl by layout letter", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, "", {1}},
    {"ctrl by position", SDL_SCANCODE_Q, 0x0439, KMOD_LCTRL, "", {17}},
    {"ctrl [", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, "", {27}},
    {"ctrl 2 is NUL", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, "", {0, 0x03}},
    {"ctrl space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LCTRL, "", {' '}},
    {"ctrl with no code", SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_LCTRL, ".", {}},
    // Keys without a character code: 0, then the scan code.
    {"up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, "", {0, 0x48}},
    {"shift down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LSHIFT, "", {0, 0x50}},
    {"ctrl left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, "", {0, 0x73}},
    {"alt right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LALT, "", {0, 0x9D}},
    {"home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, "", {0, 0x47}},
    {"end", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, "", {0, 0x4F}},
    {"page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, "", {0, 0x49}},
    {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, "", {0, 0x51}},
    {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, "", {0, 0x52}},
    {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, "", {0, 0x53}},
    {"ctrl page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL, "", {0, 0x84}},
    {"f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, "", {0, 0x3B}},
    {"f10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, "", {0, 0x44}},
    {"shift f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, "", {0, 0x54}},
    {"ctrl f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL, "", {0, 0x5E}},
    {"alt f1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LALT, "", {0, 0x68}},
    {"alt wins over shift", SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT | KMOD_LSHIFT, "", {0, 0x71}},
    {"right alt f4", SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT, "", {0, 0x6B}},
    {"shift f11", SDL_SCANCODE_F11, SDLK_F11, KMOD_LSHIFT, "", {0, 0x87}},
    {"alt f12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, "", {0, 0x8C}},
    // Alt combinations: the key's scan code, and never also the text X sends with them.
    {"alt a", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, "a", {0, 0x1E}},
    {"alt shift a", SDL_SCANCODE_A, SDLK_a, KMOD_LALT | KMOD_LSHIFT, "A", {0, 0x1E}},
    {"alt q", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, "q", {0, 0x10}},
    {"alt m", SDL_SCANCODE_M, SDLK_m, KMOD_LALT, "m", {0, 0x32}},
    {"alt 1 is x's code", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1", {0, 0x78}},
    {"alt 0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, "0", {0, 0x81}},
    {"alt minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LALT, "-", {0, 0x82}},
    {"alt equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT, "=", {0, 0x83}},
    {"alt escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, "", {0, 0x01}},
    {"alt backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LALT, "", {0, 0x0E}},
    {"alt key without code", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_LALT, "<", {}},
    // The keypad: digits with Num Lock (Shift inverting it), else the cursor keys.
    {"keypad 8 num lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8", {'8'}},
    {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, "", {0, 0x48}},
    {"keypad 8 shift num lock",
     SDL_SCANCODE_KP_8,
     SDLK_KP_8,
     KMOD_NUM | KMOD_LSHIFT,
     "",
     {0, 0x48}},
    {"keypad 2 shift", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_LSHIFT, "2", {'2'}},
    {"keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, "", {}},
    {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, "", {0, 0x52}},
    {"keypad point", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, ".", {'.'}},
    {"keypad delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, "", {0, 0x53}},
    {"ctrl keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM | KMOD_LCTRL, "", {0, 0x77}},
    {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, "+", {'+'}},
    {"keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NUM, "-", {'-'}},
    {"alt keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_LALT, "+", {0, 0x4E}},
    {"ctrl keypad minus", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_LCTRL, "", {0, 0x8E}},
    // Modifiers alone give nothing.
    {"shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, "", {}},
    {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM, "", {}},
};

TEST(KeyTranslation, EveryKeyGivesTheCodesOfAPcKeyboard) {
  for (const KeyCase& k : kKeys) {
    // The row's name is added to the message, as the loop would otherwise not show which key
    // failed.
    EXPECT_EQ(pc_codes(k.scancode, k.key, k.modifiers, k.text), k.codes) << k.name;
  }
}

// An empty optional from key_press means that the key is undecided and its text will supply the
// character. PcKey::none() is a decision too, namely that the press gives nothing, so text that
// follows must not be typed. Mixing up the two would make Alt combinations type stray characters.
TEST(KeyTranslation, CharacterKeysLeaveTheirCharacterToTheText) {
  EXPECT_FALSE(key_press(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT).has_value());
  EXPECT_FALSE(key_press(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE).has_value());
  // An Alt combination owns its text even when it gives no code.
  EXPECT_EQ(key_press(SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, KMOD_LALT), PcKey::none());
}

TEST(KeyTranslation, TextFromUtf8ToCodePage437) {
  EXPECT_EQ(text_keys("x"), Codes{'x'});
  EXPECT_EQ(text_keys("ab1"), (Codes{'a', 'b', '1'}));
  // Sequences of two, three and two bytes, each of which must come out as a single code page byte.
  EXPECT_EQ(text_keys("\xC3\xA9\xE2\x94\x80\xC2\xB7"), (Codes{0x82, 0xC4, 0xFA}));
  EXPECT_EQ(text_keys("\xCE\xB2"), Codes{0xE1});  // beta types the German sharp s
  // Controls and the control range's symbols would act as Ctrl keys; malformed input
  // and characters the code page lacks are dropped, the rest kept.
  EXPECT_EQ(text_keys("\x01\xE2\x98\xBA"
                      "a\x7F"),
            Codes{'a'});
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the escape before them. A lead byte without its continuation, a stray continuation byte and a
  // sequence cut short are each dropped without swallowing the letter after them. The four-byte
  // sequence is well formed, but its character is not in the code page.
  EXPECT_EQ(text_keys("\xC3"
                      "a\x80\xE2\x94"
                      "b\xF0\x9F\x98\x80"
                      "c"),
            (Codes{'a', 'b', 'c'}));
}

// With Alt held, keypad digits build a decimal number, and releasing Alt delivers it as one
// character.
TEST(KeyTranslation, AltWithKeypadDigitsTypesTheCode) {
  struct Entry {
    std::vector<SDL_Scancode> digits;
    std::optional<std::uint8_t> code;
  };
  // The digits are read as one decimal number and reduced modulo 256: 6 and 5 give 65, which is
  // 'A', and 321 also gives 65. A result of 0 gives no character, and neither does releasing Alt
  // without any digits.
  const Entry entries[] = {
      {{SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, 'A'},
      {{SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_9}, 0xF9},
      {{SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_1}, 321 % 256},
      {{SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6}, std::nullopt},  // 256 is 0
      {{}, std::nullopt},
  };
  for (const Entry& e : entries) {
    AltKeypadEntry entry;
    // The second argument says whether Alt is held. True means that the entry took the digit, so
    // it must not also act as a cursor key.
    for (const SDL_Scancode digit : e.digits) EXPECT_TRUE(entry.press(key_id(digit), true));
    // Releasing some other key neither delivers the code nor loses the digits; the next line still
    // gets the full number.
    EXPECT_EQ(entry.release(key_id(SDL_SCANCODE_LSHIFT)), std::nullopt);
    EXPECT_EQ(entry.release(key_id(SDL_SCANCODE_LALT)), e.code);
    EXPECT_EQ(entry.release(key_id(SDL_SCANCODE_LALT)), std::nullopt);  // the entry is over
  }
  // A fresh entry that must refuse all three presses, which leaves them to the normal key
  // translation.
  AltKeypadEntry entry;
  EXPECT_FALSE(entry.press(key_id(SDL_SCANCODE_KP_6), false));      // no Alt
  EXPECT_FALSE(entry.press(key_id(SDL_SCANCODE_6), true));          // the main block's digit
  EXPECT_FALSE(entry.press(key_id(SDL_SCANCODE_KP_PERIOD), true));  // not a digit
}

// Modifiers decide whether a function key is kept for the system or goes to the program. Plain F1,
// F11 and F12 are taken, while the combinations with Shift or Alt tested here are not; kKeys lists
// the codes they give, for example 0 and 0x54 for Shift+F1.
TEST(KeyTranslation, KeysTheSystemTakes) {
  EXPECT_EQ(system_key(SDL_SCANCODE_PRINTSCREEN, KMOD_NONE), SystemKey::kPrintScreen);
  EXPECT_EQ(system_key(SDL_SCANCODE_F1, KMOD_NONE), SystemKey::kHelp);
  EXPECT_EQ(system_key(SDL_SCANCODE_F1, KMOD_LSHIFT), SystemKey::kNone);  // to the program
  EXPECT_EQ(system_key(SDL_SCANCODE_F11, KMOD_NONE), SystemKey::kToggleFullScreen);
  EXPECT_EQ(system_key(SDL_SCANCODE_F12, KMOD_NONE), SystemKey::kSavePicture);
  EXPECT_EQ(system_key(SDL_SCANCODE_F12, KMOD_LALT), SystemKey::kNone);
  // Num Lock is a lock state and not a held key, so F11 has to work the same while it is on.
  EXPECT_EQ(system_key(SDL_SCANCODE_F11, KMOD_NUM), SystemKey::kToggleFullScreen);
  // Full screen can also be toggled by Alt with Enter, using either Enter key and either Alt.
  EXPECT_EQ(system_key(SDL_SCANCODE_RETURN, KMOD_LALT), SystemKey::kToggleFullScreen);
  EXPECT_EQ(system_key(SDL_SCANCODE_KP_ENTER, KMOD_RALT), SystemKey::kToggleFullScreen);
  EXPECT_EQ(system_key(SDL_SCANCODE_F11, KMOD_LSHIFT),
            SystemKey::kNone);  // Shift+F11 to the program
  // Without Alt, Enter must stay with the program, where it gives 13.
  EXPECT_EQ(system_key(SDL_SCANCODE_RETURN, KMOD_NONE), SystemKey::kNone);
}

}  // namespace
}  // namespace zin
