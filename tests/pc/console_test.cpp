// The console: keys, the cursor, formatted output on the text screen and over a picture,
// and formatted input from echoed, edited lines.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/pc_fixture.h"

namespace zin::test {
namespace {

using namespace std::literals;
using ConsoleTest = PlatformTest;

TEST_F(ConsoleTest, KeysArriveOneCodeAtATimeAndKbhitLeavesThem) {
  EXPECT_EQ(kbhit(), 0);
  // With nothing queued, kbhit() asks the device once and returns without waiting.
  EXPECT_EQ(keys.polls, 1);
  model().push_key('a');
  model().push_key(0);  // a key without a character code: 0, then its scan code
  model().push_key(0x2D);
  model().push_key(3);  // Ctrl-C
  // Asked twice, because a kbhit() that took the key would make the getch() below miss 'a'.
  EXPECT_NE(kbhit(), 0);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 0x2D);
  EXPECT_EQ(getch(), 3);
  EXPECT_EQ(kbhit(), 0);
  keys.type("z");  // nothing queued: getch asks the device
  EXPECT_EQ(getch(), 'z');
  // The typed keys have run out, so the test device throws where a real keyboard would wait.
  EXPECT_THROW(getch(), NoMoreKeys);
}

TEST_F(ConsoleTest, GetchWithoutADeviceEndsTheProgramInsteadOfHanging) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not take the test program with
  // it.
  model().set_device(nullptr);
  EXPECT_EXIT(getch(), ::testing::ExitedWithCode(kNoKeyboardStatus), "no keyboard");
}

TEST_F(ConsoleTest, OutputGoesToTheCursorAndToStandardOutput) {
  EXPECT_EQ(con_printf("Bye!\n"), 5);
  // The result is the number of characters written: 2 for -3, 2 for ab, 8 for 0.050658 and 2 bars
  // make 14.
  EXPECT_EQ(con_printf("%d|%s|%f", -3, "ab", 0.0506583), 14);
  EXPECT_EQ(keys.out, "Bye!\n-3|ab|0.050658");
  EXPECT_EQ(text_row(1), "Bye!");
  EXPECT_EQ(text_row(2), "-3|ab|0.050658");
  EXPECT_EQ(model().cursor_column(), 15);
  // Longer than three screen rows and made of bytes above 127, so neither a short buffer nor
  // signed characters may lose anything.
  const std::string long_text(300, '\xC4');
  EXPECT_EQ(con_printf("%s", long_text.c_str()), 300);
  EXPECT_EQ(keys.out.size(), 5u + 14u + 300u);
}

TEST_F(ConsoleTest, LineEndsTabsAndWrapping) {
  const struct {
    // Tab stops lie every 8 columns. In "12345678\tx" the cursor is at column 9 when the tab
    // comes, so x lands in column 17 and the cursor ends in 18. A carriage return goes back to
    // column 1 without erasing, hence "Xbc".
    const char* text;
    std::vector<std::string> rows;  // rows 1.. after clrscr
    int column, row;                // the cursor afterwards
  } cases[] = {
      {"ab\ncd", {"ab", "cd"}, 3, 2},
      {"a\tb", {"a       b"}, 10, 1},
      {"12345678\tx", {"12345678        x"}, 18, 1},
      {"\t", {""}, 9, 1},
      {"abc\rX", {"Xbc"}, 2, 1},
      {"\n\n", {"", "", ""}, 1, 3},
      {"     * Zintavor Parameter Setup *\n", {"     * Zintavor Parameter Setup *"}, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Also puts the cursor back at column 1, row 1, where the expected positions start from.
    clrscr();
    con_printf("%s", c.text);
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(text_row(i + 1), c.rows[i]);
    EXPECT_EQ(model().cursor_column(), c.column);
    EXPECT_EQ(model().cursor_row(), c.row);
  }
  clrscr();
  con_printf("%s", std::string(81, 'w').c_str());  // past column 80: the next row
  EXPECT_EQ(text_row(1), std::string(80, 'w'));
  EXPECT_EQ(text_row(2), "w");
}

TEST_F(ConsoleTest, OutputPastTheLastRowScrolls) {
  for (int i = 1; i <= 26; ++i) con_printf("line %d\n", i);
  EXPECT_EQ(text_row(1), "line 3");
  EXPECT_EQ(text_row(24), "line 26");
  EXPECT_EQ(text_row(25), "");
  EXPECT_EQ(model().cursor_row(), 25);
  gotoxy(80, 25);
  con_printf("Z");  // the last cell: the cursor moves on, so the screen scrolls at once
  EXPECT_EQ(text_row(24), std::string(79, ' ') + "Z");
  EXPECT_EQ(model().cursor_column(), 1);
  EXPECT_EQ(model().cursor_row(), 25);
}

TEST_F(ConsoleTest, GotoxyIgnoresPositionsOffTheScreen) {
  gotoxy(40, 4);
  // Just past each edge of the 80 by 25 screen, and far outside; none may move the cursor or be
  // clamped to the edge.
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {-5, -5}};
  for (const auto& [column, row] : outside) gotoxy(column, row);
  EXPECT_EQ(model().cursor_column(), 40);
  EXPECT_EQ(model().cursor_row(), 4);
  gotoxy(80, 25);
  // Backspace moves from column 80 to 79 and the mark is written there, after 78 blanks.
  con_printf("\b!");
  EXPECT_EQ(text_row(25), std::string(78, ' ') + "!");
  clrscr();
  EXPECT_EQ(text_row(25), "");
  EXPECT_EQ(model().cursor_column(), 1);
}

TEST_F(ConsoleTest, TextInGraphicsModeIsDrawnIntoTheFramebufferCellByCell) {
  const struct {
    // Cells are 8 pixels wide and `cell` high, so the text size follows from the picture: 1024x768
    // with 16-line cells gives 128 columns and 48 rows.
    int mode, cell, columns, rows;
  } modes[] = {{0, 8, 40, 25}, {1, 14, 80, 25}, {2, 16, 80, 25}, {3, 16, 80, 30}, {5, 16, 128, 48}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    ASSERT_TRUE(open_mode(m.mode));
    EXPECT_EQ(model().text_cell_height(), m.cell);
    // Colour 7 differs from both text colours, 255 for the glyph and 0 behind it, so untouched
    // pixels can be told from drawn ones.
    setfillstyle(SOLID_FILL, 7);
    bar(0, 0, getmaxx(), getmaxy());
    gotoxy(2, 3);
    EXPECT_EQ(con_printf("A"), 1);
    const std::uint8_t* glyph = vga_font(m.cell).glyph('A');
    for (int y = 0; y < m.cell; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The top bit of a glyph row is its leftmost pixel. Column 2, row 3 starts at x = 8, y = 2
        // * cell.
        const int want = (glyph[y] & (0x80 >> x)) != 0 ? 255 : 0;
        ASSERT_EQ(pixel(8 + x, 2 * m.cell + y), want) << x << "," << y;
      }
    }
    EXPECT_EQ(pixel(16, 2 * m.cell), 7);  // the next cell is untouched
    EXPECT_EQ(model().cursor_column(), 3);

    // One past the last column and one past the last row are both ignored, so the cursor stays in
    // column 3.
    gotoxy(m.columns + 1, 1);
    gotoxy(1, m.rows + 1);
    EXPECT_EQ(model().cursor_column(), 3);
    gotoxy(m.columns, m.rows);
    EXPECT_EQ(model().cursor_column(), m.columns);
    con_printf("\n");  // from the last row: the picture scrolls up by one cell
    // The glyph drawn in row 3 is now in row 2, one cell higher, with its pixels unchanged.
    for (int y = 0; y < m.cell; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int want = (glyph[y] & (0x80 >> x)) != 0 ? 255 : 0;
        ASSERT_EQ(pixel(8 + x, m.cell + y), want) << x << "," << y;
      }
    }
    // The row scrolled in is cleared to 0, while the line just above it still has the fill colour.
    EXPECT_EQ(pixel(0, (m.rows - 1) * m.cell), 0);
    EXPECT_EQ(pixel(0, (m.rows - 1) * m.cell - 1), 7);
    EXPECT_EQ(model().cursor_row(), m.rows);
  }
  closegraph();
  EXPECT_EQ(model().text_cell_height(), 16);
}

TEST_F(ConsoleTest, AModeSmallerThanACharacterCellShowsNoText) {
  const auto dir = scratch_dir();
  // Mode 0 is 4x4, too small both ways; mode 1 is 20x7, wide enough for two cells but one line too
  // low.
  std::ofstream(dir / "SUPERVGA.BGI") << "0 4 4\n1 20 7\n";
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(open_mode(mode, dir.string().c_str()));
    // The count is still that of the characters sent, control characters included, though nothing
    // is drawn.
    EXPECT_EQ(con_printf("a\nb\tc\b\r\n"), 8);
    // Line editing works without any visible text: Backspace removes the 2 and the number read is
    // 1.
    keys.type("12\b\r");
    std::int16_t value = 0;
    EXPECT_EQ(con_scanf_int(&value), 1);
    EXPECT_EQ(value, 1);
    const std::uint8_t* p = model().pixels();
    EXPECT_TRUE(std::all_of(p, p + model().width() * model().height(),
                            [](std::uint8_t v) { return v == 0; }));
  }
}

// Reads in turn: 'd' a number, 's' a word into 30 bytes. Each result is the value or word,
// "none" when nothing was assigned, "waits" when the read asked for a key nobody typed.
std::vector<std::string> read_all(const char* reads) {
  std::vector<std::string> results;
  for (const char* r = reads; *r != '\0'; ++r) {
    try {
      if (*r == 'd') {
        // A marker that no typed case uses, so the check below can tell that the variable is
        // written exactly when the call reports an assignment.
        std::int16_t value = 1234;
        const int assigned = con_scanf_int(&value);
        EXPECT_EQ(assigned == 0, value == 1234);
        results.push_back(assigned != 0 ? std::to_string(value) : "none");
      } else {
        char word[30] = "unchanged";
        results.push_back(con_scanf_word(word, sizeof word) != 0 ? word : "none");
      }
    } catch (const NoMoreKeys&) {
      results.push_back("waits");
      // The typed keys are used up, so further reads would only wait again.
      break;
    }
  }
  return results;
}

TEST_F(ConsoleTest, FormattedInputReadsEchoedLines) {
  // Numbers keep their low 16 bits as a signed value: 70000 - 65536 is 4464, and -32769 + 65536 is
  // 32767. The twenty nines are one less than a multiple of 65536, so all 16 bits are set and the
  // result is -1. Text that does not fit a read stays queued for the next one, which is why "abc"
  // fails two number reads and is then returned as a word.
  const struct {
    const char* name;
    std::string_view typed;
    const char* reads;
    std::vector<std::string> results;
  } cases[] = {
      {"number", "42\r", "dd", {"42", "waits"}},
      {"blanks and sign", "  -17\r", "d", {"-17"}},
      {"plus sign", "+5\r", "d", {"5"}},
      {"010 is decimal", "010\r", "d", {"10"}},
      {"low 16 bits", "70000\r", "d", {"4464"}},
      {"low 16 bits, negative", "-32769\r", "d", {"32767"}},
      {"held in 32 bits", "4294967297\r", "d", {"1"}},
      {"many digits", "99999999999999999999\r", "d", {"-1"}},
      {"two numbers on one line", "12 34\r", "ddd", {"12", "34", "waits"}},
      {"empty lines do not end a read", "\r  \r\t\r7\r", "d", {"7"}},
      {"a word sticks until %s", "abc\r", "ddsd", {"none", "none", "abc", "waits"}},
      {"a word after digits", "12abc\r", "dds", {"12", "none", "abc"}},
      {"a sign alone", "- 5\r", "dd", {"none", "5"}},
      {"words", " hello  world \r", "sss", {"hello", "world", "waits"}},
      {"a number as a word", "-12x 3\r", "sd", {"-12x", "3"}},
      {"Backspace", "12\b3\r", "d", {"13"}},
      {"Backspace on an empty line", "\b\b7\r", "d", {"7"}},
      {"Escape clears the line",
       "99\x1b"
       "42\r",
       "d",
       {"42"}},
      {"a two-code key is not typed", "\0K5\r"sv, "d", {"5"}},
      {"control keys are not typed",
       "1\x03\x1a"
       "2\r",
       "d",
       {"12"}},
      {"a Tab ends a number and stays typed", "3\t4\r", "dd", {"3", "4"}},
      {"a Tab ends a word", "ab\tcd\t\r", "ss", {"ab", "cd"}},
      {"Backspace takes back a Tab", "3\t\b4\r", "d", {"34"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A line can hold input that a case did not read, so the model and the typed keys start
    // afresh; the device is attached again after the reset.
    model().reset();
    model().set_device(&keys);
    keys = TypedKeys();
    keys.type(c.typed);
    EXPECT_EQ(read_all(c.reads), c.results);
  }
}

TEST_F(ConsoleTest, AWordLongerThanTheBufferKeepsWhatFitsAndDropsTheRest) {
  keys.type("abcdefg next\r");
  char word[4];
  // Filled with X so that the comparison depends on the terminator the call writes.
  std::memset(word, 'X', sizeof word);
  // Four bytes hold three characters and the terminator. The rest, "defg", is consumed, so the
  // next read starts at "next".
  ASSERT_EQ(con_scanf_word(word, sizeof word), 1);
  EXPECT_STREQ(word, "abc");
  char next[30];
  ASSERT_EQ(con_scanf_word(next, sizeof next), 1);
  EXPECT_STREQ(next, "next");
  keys.type("abc\r");
  char one[1] = {'X'};
  // Room for the terminator alone still counts as a word read; with size 0, below, nothing can be
  // stored and the result is 0.
  ASSERT_EQ(con_scanf_word(one, 1), 1);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(con_scanf_word(nullptr, 0), 0);
}

TEST_F(ConsoleTest, TypedLinesAreEchoedAtTheCursorButNotToStandardOutput) {
  gotoxy(40, 4);
  // Escape drops the whole line typed so far, not just the last number. The literal is split
  // because "\x1b42" would be read as one long hexadecimal escape.
  keys.type(
      "12\b3 99\x1b"
      "42\r");
  std::int16_t value = 0;
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(text_row(4), std::string(39, ' ') + "42");
  EXPECT_EQ(model().cursor_column(), 1);  // Enter moved on to the next row
  EXPECT_EQ(model().cursor_row(), 5);
  EXPECT_EQ(keys.out, "");

  // A Tab echoes up to the next multiple of 8 (40, counted from 0, goes to 48), and
  // Backspace takes back all of it.
  gotoxy(40, 4);
  // Counted from 0, the 3 is at 39, the tab leads to 48, the 4 is put there and the second tab
  // leads to 56. The two Backspaces return to 49 and then 48, and the last tab leads to 56 again,
  // so 16 blanks separate 3 and 5.
  keys.type("3\t4\t\b\b\t5\r");
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(text_row(4), std::string(39, ' ') + "3" + std::string(16, ' ') + "5");
  // The 5 was left over from the same line, so no new key is needed.
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(value, 5);
  // Column 75 is 74 counted from 0, and the next multiple of 8 is 80, which is column 1 of the row
  // below.
  gotoxy(75, 4);
  keys.type("\t1\r");  // to the start of the next row
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(text_row(5), "1");
  EXPECT_EQ(model().cursor_row(), 6);
  gotoxy(1, 5);

  // Of the 200 digits 127 are kept and echoed: 80 fill row 5 and 47 go on to row 6. Enter is still
  // accepted on a full line.
  keys.type(std::string(200, '7') + "\r");  // a line holds 127 characters
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(text_row(5), std::string(80, '7'));
  EXPECT_EQ(text_row(6), std::string(47, '7'));

  // The echo goes into the picture as well. Mode 0 has 8-line cells, so row 2 starts at y = 8.
  ASSERT_TRUE(open_mode(0));
  gotoxy(1, 2);
  keys.type("8\r");
  ASSERT_EQ(con_scanf_int(&value), 1);
  EXPECT_EQ(value, 8);
  const std::uint8_t* glyph = vga_font(8).glyph('8');
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(pixel(x, 8 + y), (glyph[y] & (0x80 >> x)) != 0 ? 255 : 0);
    }
  }
  EXPECT_EQ(model().cursor_row(), 3);
}

}  // namespace
}  // namespace zin::test
