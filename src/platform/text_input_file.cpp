/*
 * Reads signed decimal, octal or hex integers from a text file, one per >>, through a short
 * look-ahead over a byte-limited read. When no digit is found the failure sticks: later reads
 * leave their target untouched and good() stays false.
 */
#include <cstdio>
#include <string>

#include "platform/char_class.h"
#include "platform/console.h"
#include "platform/input_file.h"

using zin::detail::is_space;

namespace {

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above every base, so the one comparison with the base also ends a number at a non-digit or at
  // EOF.
  return 99;
}

}  // namespace

struct TextInputFile::State {
  zin::InputFile file;
  long left = TextInputFile::kMaxBytes;
  bool failed = false;
  // Three characters of look-ahead, so "0x" not followed by a hex digit leaves the "x".
  int ahead[3];
  int ahead_count = 0;

  // i must stay below 3, the size of ahead.
  int peek(int i = 0) {
    while (ahead_count <= i) ahead[ahead_count++] = read();
    return ahead[i];
  }
  void take() {
    peek();
    for (int i = 1; i < ahead_count; ++i) ahead[i - 1] = ahead[i];
    --ahead_count;
  }
  int read() {
    if (file == nullptr || left <= 0) return EOF;
    --left;
    const int c = std::fgetc(file.get());
    // A text file ends at Ctrl-Z, as DOS reads it.
    return c == 0x1A ? EOF : c;
  }
};

TextInputFile::TextInputFile(const char* name) : state_(std::make_unique<State>()) {
  bool missing = false;
  std::string error;
  state_->file = zin::open_input_file(name, &missing, &error);
  state_->failed = state_->file == nullptr;
  // A missing file is reported only through good(); other failures also print the reason.
  if (state_->failed && !missing)
    std::fprintf(stderr, "zintavor: cannot read %s: %s\n", name, error.c_str());
}

TextInputFile::~TextInputFile() = default;

bool TextInputFile::good() const { return !state_->failed; }

TextInputFile& TextInputFile::operator>>(std::int16_t& value) {
  State& s = *state_;
  if (s.failed) return *this;
  while (is_space(s.peek())) s.take();
  const bool negative = s.peek() == '-';
  if (s.peek() == '+' || s.peek() == '-') s.take();
  if (digit_value(s.peek()) > 9) {
    s.failed = true;
    return *this;
  }
  int base = 10;
  // The 0 stays in place as an octal digit: 017 gives 15, 0x1F gives 31, and 09 gives 0 with the 9
  // left for the next read.
  if (s.peek() == '0') {
    base = 8;
    if ((s.peek(1) == 'x' || s.peek(1) == 'X') && digit_value(s.peek(2)) < 16) {
      s.take();
      s.take();
      base = 16;
    }
  }
  // Wraps in 32 bits; the low 16 bits are stored.
  std::uint32_t number = 0;
  for (int d; (d = digit_value(s.peek())) < base; s.take()) {
    number = number * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (negative) number = 0u - number;
  // 70000 is stored as 4464.
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  return *this;
}
