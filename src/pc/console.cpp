#include "pc/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/messages.h"
#include "pc/font.h"
#include "pc/private/char_class.h"
#include "pc/private/pc_state.h"

using zin::ScreenModel;
using zin::detail::is_digit;
using zin::detail::is_space;
using zin::detail::pc;

namespace {

// DOS reads a typed line into a buffer of 128 bytes: 127 characters and the Enter.
constexpr std::size_t kMaxTypedLine = 127;

int cell_height() { return ScreenModel::instance().text_cell_height(); }
int grid_columns() { return pc.open ? pc.width / 8 : ScreenModel::kTextColumns; }
int grid_rows() { return pc.open ? pc.height / cell_height() : ScreenModel::kTextRows; }

void draw_cell(int column, int row, std::uint8_t code) {
  if (!pc.open) {
    pc.text[(row - 1) * ScreenModel::kTextColumns + column - 1] = code;
    return;
  }
  const zin::BitmapFont& font = zin::vga_font(cell_height());
  const std::uint8_t* glyph = font.glyph(code);
  for (int y = 0; y < font.height; ++y) {
    std::uint8_t* out = pc.pixels.data() +
                        static_cast<std::size_t>((row - 1) * font.height + y) * pc.width +
                        (column - 1) * 8;
    for (int x = 0; x < 8; ++x) out[x] = (glyph[y] & (0x80 >> x)) != 0 ? 255 : 0;
  }
}

void scroll_up() {
  if (grid_rows() == 0) return;  // a mode lower than one character cell
  if (!pc.open) {
    auto& t = pc.text;
    std::copy(t.begin() + ScreenModel::kTextColumns, t.end(), t.begin());
    std::fill(t.end() - ScreenModel::kTextColumns, t.end(), ' ');
    return;
  }
  const std::size_t line = static_cast<std::size_t>(cell_height()) * pc.width;
  const std::size_t grid = line * grid_rows();
  std::copy(pc.pixels.begin() + line, pc.pixels.begin() + grid, pc.pixels.begin());
  std::fill(pc.pixels.begin() + (grid - line), pc.pixels.begin() + grid, 0);
}

void new_line() {
  pc.cursor_column = 1;
  if (pc.cursor_row < grid_rows()) {
    ++pc.cursor_row;
  } else {
    scroll_up();
  }
}

void put_char(std::uint8_t code) {
  if (grid_columns() == 0 || grid_rows() == 0) return;
  draw_cell(pc.cursor_column, pc.cursor_row, code);
  if (++pc.cursor_column > grid_columns()) new_line();
}

void put_byte(char byte) {
  switch (byte) {
    case '\n':
      new_line();
      break;
    case '\r':
      pc.cursor_column = 1;
      break;
    case '\t':
      do put_char(' ');
      while ((pc.cursor_column - 1) % 8 != 0);
      break;
    case '\b':
      if (pc.cursor_column > 1) --pc.cursor_column;
      break;
    case '\a':
      break;
    default:
      put_char(static_cast<std::uint8_t>(byte));
  }
}

// Undoes the echo of one character, also across a row the echo wrapped onto.
void erase_back() {
  if (pc.cursor_column > 1) {
    --pc.cursor_column;
  } else if (pc.cursor_row > 1) {
    --pc.cursor_row;
    pc.cursor_column = grid_columns();
  } else {
    return;
  }
  draw_cell(pc.cursor_column, pc.cursor_row, ' ');
}

// One line from the keyboard, echoed at the cursor: Backspace takes back a character,
// Escape the whole line, Enter ends it. Keys without a character code are ignored, and so
// are control keys other than Tab.
void read_typed_line() {
  std::string typed;
  // The cells each typed character's echo took: a Tab takes one to eight.
  std::vector<std::uint8_t> widths;
  pc.typing_line = true;
  for (;;) {
    const int key = getch();
    if (key == kEnter) break;
    if (key == '\b' || key == kEscape) {
      do {
        if (typed.empty()) break;
        typed.pop_back();
        for (int i = widths.back(); i > 0; --i) erase_back();
        widths.pop_back();
      } while (key == kEscape);
      continue;
    }
    if (key == 0) {
      getch();  // its scan code
      continue;
    }
    const bool tab = key == '\t';
    if ((key < ' ' && !tab) || key > 255 || typed.size() >= kMaxTypedLine) continue;
    typed += static_cast<char>(key);
    // A Tab stays in the line, as the PC's line input kept it, and echoes as blanks up to
    // the next column that is a multiple of 8.
    std::uint8_t width = 0;
    do {
      put_char(tab ? ' ' : static_cast<std::uint8_t>(key));
      ++width;
    } while (tab && width < 8 && (pc.cursor_column - 1) % 8 != 0);
    widths.push_back(width);
  }
  pc.typing_line = false;
  new_line();
  pc.line = typed + '\n';
  pc.line_pos = 0;
}

// The next buffered character that is not white space, reading lines as needed.
char skip_space() {
  for (;;) {
    if (pc.line_pos >= pc.line.size()) read_typed_line();
    const char c = pc.line[pc.line_pos];
    if (!is_space(c)) return c;
    ++pc.line_pos;
  }
}

}  // namespace

void clrscr() {
  zin::detail::end_drawing();
  ++pc.cursor_placements;
  if (!pc.open) {
    zin::detail::clear_text_screen();
    return;
  }
  const std::size_t grid = static_cast<std::size_t>(cell_height()) * grid_rows() * pc.width;
  std::fill(pc.pixels.begin(), pc.pixels.begin() + grid, 0);
  pc.cursor_column = 1;
  pc.cursor_row = 1;
}

void gotoxy(int column, int row) {
  zin::detail::end_drawing();
  ++pc.cursor_placements;
  if (column < 1 || column > grid_columns() || row < 1 || row > grid_rows()) return;
  pc.cursor_column = column;
  pc.cursor_row = row;
}

int getch() {
  zin::detail::end_drawing();
  for (;;) {
    if (int key; ScreenModel::instance().pop_key(key)) {
      if (pc.device != nullptr) pc.device->key_read(key);
      if (pc.key_observer != nullptr) pc.key_observer->key_read(key);
      return key;
    }
    if (pc.device == nullptr) {
      std::fprintf(stderr, "%s: waiting for a key, but there is no keyboard\n",
                   zin::message_name());
      std::exit(kNoKeyboardStatus);
    }
    pc.device->wait_for_key();
  }
}

int kbhit() {
  if (pc.open && !pc.drawing) {
    pc.drawing = true;
    pc.drawn_since_opening = true;
    ++pc.drawings;
  }
  ScreenModel& model = ScreenModel::instance();
  const bool had_key = pc.key_observer != nullptr && model.key_queued();
  if (pc.device != nullptr) pc.device->poll();
  int code = 0;
  const bool queued = model.peek_key(code);
  if (pc.key_observer != nullptr) pc.key_observer->polled(!had_key && queued, code);
  return queued ? 1 : 0;
}

bool key_polls_counted() { return pc.device != nullptr && pc.device->counts_key_polls(); }

int con_printf(const char* format, ...) {
  char small[256];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int count = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string large;
  const char* text = small;
  if (count >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<std::size_t>(count) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    text = large.data();
  }
  va_end(again);
  zin::detail::end_drawing();
  if (count <= 0) return count;
  for (int i = 0; i < count; ++i) put_byte(text[i]);
  if (pc.device != nullptr) pc.device->output({text, static_cast<std::size_t>(count)});
  return count;
}

int con_scanf_int(std::int16_t* value) {
  char c = skip_space();
  const bool negative = c == '-';
  if (c == '+' || c == '-') c = pc.line[++pc.line_pos];
  if (!is_digit(c)) return 0;
  // The number is held in 32 bits and wraps there; its low 16 bits are stored.
  std::uint32_t number = 0;
  while (is_digit(pc.line[pc.line_pos])) {
    number = number * 10u + static_cast<std::uint32_t>(pc.line[pc.line_pos++] - '0');
  }
  if (negative) number = 0u - number;
  if (value != nullptr) *value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  return 1;
}

int con_scanf_word(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  skip_space();
  std::size_t length = 0;
  // What does not fit is dropped with the word, so it cannot feed the next entry.
  for (; !is_space(pc.line[pc.line_pos]); ++pc.line_pos) {
    if (length + 1 < size) buffer[length++] = pc.line[pc.line_pos];
  }
  buffer[length] = '\0';
  return 1;
}
