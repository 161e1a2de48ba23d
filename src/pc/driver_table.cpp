/*
 * Finds the text file that belongs to a graphics driver name and turns it into a map from mode
 * number to resolution. The key made by driver_key names the file, locate_driver_file settles its
 * path, and read_driver_file loads the bytes and passes them to parse_driver_table. Every failure
 * comes back as an empty optional, and no state is kept between calls.
 */
#include "pc/private/driver_table.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/data_files.h"
#include "host/input_file.h"
#include "host/messages.h"

namespace zin {
namespace {

// Counting '\r' as a blank lets files with CRLF line ends parse, since lines are split at '\n'
// alone.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Unsigned decimal at most `limit`; advances `pos` past it.
std::optional<int> parse_number(std::string_view line, std::size_t& pos, int limit) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  if (pos == line.size() || !std::isdigit(static_cast<unsigned char>(line[pos]))) {
    return std::nullopt;
  }
  long value = 0;
  while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) {
    value = value * 10 + (line[pos] - '0');
    // Tested after each digit, so a long run of digits is refused before value can overflow.
    if (value > limit) return std::nullopt;
    ++pos;
  }
  // A number must end at a blank or the line's end: "640x" is refused, not read as 640.
  if (pos < line.size() && !is_blank(line[pos])) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<ModeTable> parse_driver_table(std::string_view text) {
  if (text.size() > kMaxDriverFileBytes) return std::nullopt;
  ModeTable table;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    std::size_t pos = 0;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos == line.size() || line[pos] == '#') continue;

    const auto mode = parse_number(line, pos, kMaxModeNumber);
    // Each number is read only if the one before it was, so testing height below covers all three.
    const auto width = mode ? parse_number(line, pos, kMaxModeSide) : std::nullopt;
    const auto height = width ? parse_number(line, pos, kMaxModeSide) : std::nullopt;
    if (!height || *width == 0 || *height == 0) return std::nullopt;
    while (pos < line.size() && is_blank(line[pos])) ++pos;
    if (pos != line.size()) return std::nullopt;
    // emplace refuses a key already present, which is how a repeated mode rejects the whole table.
    if (!table.emplace(*mode, ModeSize{*width, *height}).second) return std::nullopt;
  }
  if (table.empty()) return std::nullopt;
  return table;
}

std::string driver_key(const char* name) {
  std::string key;
  // The cut to 8 comes before the trim, so "ab", seven blanks and "c" gives "AB". A null name
  // gives an empty key.
  for (int i = 0; name != nullptr && i < 8 && name[i] != '\0'; ++i) {
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

std::string driver_file_path(const char* path, const std::string& key) {
  std::string file = path != nullptr ? path : "";
  if (!file.empty() && file.back() != '/' && file.back() != '\\') file += '/';
  return file + key + ".BGI";
}

std::optional<std::string> locate_driver_file(const char* path, const std::string& key) {
  // An explicit path is returned without looking at the disk; if no file is there,
  // read_driver_file returns nothing and prints nothing.
  if (path != nullptr && path[0] != '\0') return driver_file_path(path, key);
  const std::string name = driver_file_path("", key);
  std::vector<std::filesystem::path> searched;
  if (auto found = find_data_file(name, &searched)) return found->string();
  report("driver file %s not found in %s", name.c_str(), describe_folders(searched).c_str());
  return std::nullopt;
}

std::optional<ModeTable> read_driver_file(const std::string& file) {
  bool missing = false;
  std::string error;
  const InputFile stream = open_input_file(file.c_str(), &missing, &error);
  if (!stream) {
    if (!missing) report("cannot read %s: %s", file.c_str(), error.c_str());
    return std::nullopt;
  }
  // One byte past the limit tells a file that is too big from one that just fits.
  std::string text(kMaxDriverFileBytes + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream.get()));
  if (std::ferror(stream.get())) {
    report("cannot read %s: %s", file.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  auto table = parse_driver_table(text);
  if (!table) report("%s is not a driver table", file.c_str());
  return table;
}

}  // namespace zin
