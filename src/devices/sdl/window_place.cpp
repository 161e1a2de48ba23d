/*
 * Turns a window's size, position and full-screen flag into one line of text and back, and keeps
 * that line in a file. Reading goes from the file through parse_window_place, which strips the
 * line end and the full-screen mark, to parse_geometry, whose helpers eat the text from the front.
 * Writing builds the same line from the same fields. A text that does not match to its last
 * character gives no place at all.
 */
#include "devices/sdl/window_place.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "host/file_writer.h"
#include "host/input_file.h"
#include "host/system.h"

namespace zin {
namespace {

// A kept place is a line of a few dozen bytes: a longer file is not one.
constexpr std::size_t kMaxPlaceFile = 64;

// Digits only (no sign, no blank), within [lo, hi]; advances `text` past them.
std::optional<int> take_number(std::string_view& text, int lo, int hi) {
  // A minus is taken only where the range reaches below zero, so "+-10" gives -10 while a size
  // cannot carry a sign.
  bool negative = false;
  if (lo < 0 && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // from_chars accepts a minus of its own: without this test "--5" would come out as 5.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits for an int end here, before the range is tested.
  if (error != std::errc{}) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (negative) value = -value;
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<WindowPlace> parse_geometry(std::string_view text) {
  WindowPlace p;
  const auto w = take_number(text, kWindowMinWidth, kWindowMaxSide);
  if (!w || !take(text, 'x')) return std::nullopt;
  const auto h = take_number(text, kWindowMinHeight, kWindowMaxSide);
  if (!h) return std::nullopt;
  p.width = *w;
  p.height = *h;
  if (text.empty()) return p;
  if (!take(text, '+')) return std::nullopt;
  const auto x = take_number(text, -kWindowMaxSide, kWindowMaxSide);
  if (!x || !take(text, '+')) return std::nullopt;
  const auto y = take_number(text, -kWindowMaxSide, kWindowMaxSide);
  // Text left over after Y refuses the whole geometry, even a single blank.
  if (!y || !text.empty()) return std::nullopt;
  p.positioned = true;
  p.x = *x;
  p.y = *y;
  return p;
}

std::string geometry_text(const WindowPlace& place) {
  std::string text = std::to_string(place.width) + "x" + std::to_string(place.height);
  // The plus is a separator, not a sign: x = -10 and y = 20 give "+-10+20", which parse_geometry
  // reads back.
  if (place.positioned) text += "+" + std::to_string(place.x) + "+" + std::to_string(place.y);
  return text;
}

std::optional<WindowPlace> parse_window_place(std::string_view file) {
  // The line end is required, so a line cut short is not taken for a place.
  if (!file.ends_with('\n')) return std::nullopt;
  file.remove_suffix(1);
  bool full = false;
  if (file.ends_with(" full")) {
    full = true;
    file.remove_suffix(5);
  }
  auto place = parse_geometry(file);
  if (!place || !place->positioned) return std::nullopt;
  place->full_screen = full;
  return place;
}

std::string window_place_text(const WindowPlace& place) {
  return geometry_text(place) + (place.full_screen ? " full" : "") + "\n";
}

bool place_fits(const WindowPlace& place, const std::vector<Rect>& usable) {
  for (const Rect& area : usable) {
    // One area must hold the window alone: at x = 1300 a width of 640 ends at 1940, outside an
    // area 1920 wide, even if a second display continues there.
    if (place.width > area.w || place.height > area.h) continue;
    if (!place.positioned) return true;
    // In long long: a position near the bound plus a size must not overflow.
    const long long right = 0LL + place.x + place.width, bottom = 0LL + place.y + place.height;
    if (place.x >= area.x && place.y >= area.y && right <= 0LL + area.x + area.w &&
        bottom <= 0LL + area.y + area.h)
      return true;
  }
  return false;
}

std::optional<std::filesystem::path> window_place_file() {
  const auto state = host::user_state_folder("zintavor");
  if (!state) return std::nullopt;
  return *state / "window";
}

std::optional<WindowPlace> read_window_place(const std::filesystem::path& file) {
  const InputFile in = open_input_file(file.string().c_str());
  if (!in) return std::nullopt;
  // The one byte beyond the limit tells a file that is too long from one that just fits.
  std::string text(kMaxPlaceFile + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in.get()));
  if (text.size() > kMaxPlaceFile) return std::nullopt;
  return parse_window_place(text);
}

bool write_window_place(const std::filesystem::path& file, const WindowPlace& place,
                        std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  if (made) {
    *error = made.message();
    return false;
  }
  const std::string text = window_place_text(place);
  return write_file_atomically(
      file,
      [&](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
      error);
}

}  // namespace zin
