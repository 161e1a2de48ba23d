/*
 * Looks up one folder setting in the text of a user-dirs.dirs. user_dirs_entry goes through the
 * text line by line, and value_of checks what follows the '=' of a matching line and turns it into
 * a path. No state is kept between calls, and the caller supplies both the text and the home
 * folder.
 */
#include "host/user_dirs.h"

#include <algorithm>
#include <string>

namespace zin {
namespace fs = std::filesystem;
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // '\r' goes too, so that a CRLF line still ends in the quote value_of demands.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<fs::path> value_of(std::string_view value, const fs::path& home) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  constexpr std::string_view kHome = "$HOME";
  std::string_view rest = value;
  const bool from_home = value.starts_with(kHome);
  if (from_home) rest.remove_prefix(kHome.size());
  // Anything a shell would expand or unquote differently is not a plain path.
  if (rest.find_first_of("\"\\`$") != std::string_view::npos) return std::nullopt;
  for (const char c : rest)
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
  if (from_home) {
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEX" is another name
    while (rest.starts_with('/')) rest.remove_prefix(1);
    if (!home.is_absolute()) return std::nullopt;
    // The leading slashes had to go, as joining an absolute path would discard home: "$HOME//Pics"
    // leaves "Pics".
    return rest.empty() ? home : home / fs::path(std::string(rest));
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return fs::path(std::string(rest));
}

}  // namespace

std::optional<fs::path> user_dirs_entry(std::string_view text, std::string_view key,
                                        const fs::path& home) {
  if (text.size() > kMaxUserDirsBytes) return std::nullopt;
  std::optional<fs::path> found;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trim(text.substr(0, end));
    // Without a final newline end is already text.size(), and end + 1 would run past it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.substr(0, equals) != key) continue;
    // A later value that is refused leaves the earlier accepted one standing.
    if (auto folder = value_of(line.substr(equals + 1), home)) found = std::move(folder);
  }
  return found;
}

}  // namespace zin
