#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/input_file.h"
#include "host/messages.h"
#include "pc/console.h"
#include "pc/private/char_class.h"
#include "pc/screen_model.h"

using zin::detail::is_space;

namespace {

// Graphics open many times with the same palette name: a problem with it is said once on
// standard error, and again only after another name, or this one, has been found and read.
// The device's notice says it at every opening, as each grey picture needs it.
void report_once(const char* name, const std::string& problem) {
  static std::mutex mutex;
  static std::string last_reported;
  {
    const std::lock_guard lock(mutex);
    if (problem.empty()) {
      last_reported.clear();
      return;
    }
    if (last_reported != name) {
      last_reported = name;
      std::fprintf(stderr, "%s: %s; drawing in greys\n", zin::message_name(), problem.c_str());
    }
  }
  if (zin::Device* device = zin::ScreenModel::instance().device()) {
    std::string text = problem + "; drawing in greys";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    device->notice(text);
  }
}

// The path to open for a palette name: found like every data file.
std::optional<std::filesystem::path> locate_input_file(const char* name) {
  std::vector<std::filesystem::path> searched;
  auto found = zin::find_data_file(name, &searched);
  if (!found) {
    report_once(
        name, "palette " + std::string(name) + " not found in " + zin::describe_folders(searched));
  }
  return found;
}

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

struct TextInputFile::State {
  zin::InputFile file;
  std::string name, path;  // as asked for, and as found
  long left = TextInputFile::kMaxBytes;
  bool failed = false;
  bool read_failed = false;
  // Three characters of look-ahead, so "0x" not followed by a hex digit leaves the "x".
  int ahead[3];
  int ahead_count = 0;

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
    errno = 0;
    const int c = std::fgetc(file.get());
    if (c == EOF && std::ferror(file.get())) {
      // Not the end of the file: said on standard error; the entries from here on are grey.
      report_once(name.c_str(), "cannot read " + path + ": " +
                                    (errno != 0 ? std::strerror(errno) : "read failed"));
      file.reset();
      read_failed = true;
    }
    // A text file ends at Ctrl-Z, as DOS reads it.
    return c == 0x1A ? EOF : c;
  }
};

TextInputFile::TextInputFile(const char* name) : state_(std::make_unique<State>()) {
  const auto path = name != nullptr ? locate_input_file(name) : std::nullopt;
  bool missing = false;
  std::string error;
  if (path) state_->file = zin::open_input_file(path->string().c_str(), &missing, &error);
  if (path) state_->name = name;
  if (path) state_->path = path->string();
  state_->failed = state_->file == nullptr;
  if (path && state_->failed) {
    report_once(name, missing ? "palette " + path->string() + " has gone"
                              : "cannot read " + path->string() + ": " + error);
  }
}

TextInputFile::~TextInputFile() {
  // Found and read without a fault: a later problem with the name is said again.
  if (!state_->failed && !state_->read_failed) report_once(state_->name.c_str(), "");
}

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
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
  return *this;
}
