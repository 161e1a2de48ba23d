// Types arbitrary keys into the console's formatted input: the first bytes place the cursor,
// choose text or graphics mode and the sequence of "%d" and "%s" reads; the rest are the
// keys. The keyboard ends the run when it has no more keys, where the program would exit.
// Every read must leave the cursor on the screen, the typed line within its 127 characters,
// and a word within its buffer and free of blanks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/private/char_class.h"
#include "pc/private/pc_state.h"
#include "pc/screen_model.h"

namespace {

using zin::ScreenModel;
using zin::detail::pc;

struct NoMoreKeys {};

class KeyQueue : public zin::Device {
 public:
  void start(const std::uint8_t* keys, std::size_t count) {
    keys_ = keys;
    left_ = count;
  }
  void wait_for_key() override {
    if (left_ == 0) throw NoMoreKeys{};
    ScreenModel::instance().push_key(*keys_++);
    --left_;
  }
  void poll() override {}

 private:
  const std::uint8_t* keys_ = nullptr;
  std::size_t left_ = 0;
};

KeyQueue keyboard;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "typed line fuzz: %s\n", what);
  std::abort();
}

void check_cursor() {
  const ScreenModel& model = ScreenModel::instance();
  const int columns = model.graphics_open() ? model.width() / 8 : ScreenModel::kTextColumns;
  const int rows =
      model.graphics_open() ? model.height() / model.text_cell_height() : ScreenModel::kTextRows;
  if (model.cursor_column() < 1 || model.cursor_row() < 1 ||
      (columns > 0 && model.cursor_column() > columns) || (rows > 0 && model.cursor_row() > rows)) {
    fail("cursor off the screen");
  }
  if (pc.line.size() > 128 || pc.line_pos > pc.line.size()) fail("typed line past its buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  ScreenModel& model = ScreenModel::instance();
  model.reset();
  model.set_device(&keyboard);
  if (data[2] & 1) {
    int driver = installuserdriver("SUPERVGA", nullptr);
    int mode = (data[2] >> 1) % 6;
    initgraph(&driver, &mode, ZIN_DRIVER_DIRECTORY);
    if (!model.graphics_open()) fail("mode not opened");
  }
  gotoxy(1 + data[0] % 81, 1 + data[1] % 26);
  const unsigned reads = data[3];
  keyboard.start(data + 4, size - 4);
  try {
    // A word left in the line fails every "%d" at once: the reads are bounded, not the keys.
    for (int i = 0; i < static_cast<int>(2 * size + 16); ++i) {
      if (reads >> (i % 8) & 1) {
        char word[30];
        std::memset(word, 'X', sizeof word);
        if (con_scanf_word(word, sizeof word) != 1) fail("a word read assigned nothing");
        const std::size_t length = strnlen(word, sizeof word);
        if (length == 0 || length == sizeof word) fail("word empty or past its buffer");
        for (std::size_t k = 0; k < length; ++k) {
          if (zin::detail::is_space(static_cast<unsigned char>(word[k]))) fail("blank in a word");
        }
      } else {
        std::int16_t value = 0;
        con_scanf_int(&value);
      }
      check_cursor();
    }
  } catch (const NoMoreKeys&) {
  }
  check_cursor();
  model.set_device(nullptr);
  return 0;
}
