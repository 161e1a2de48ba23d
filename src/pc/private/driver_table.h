#pragma once
// The user driver file: a text table that gives each mode number its resolution.
//
//   # comment lines start with '#'; blank lines are allowed
//   <mode> <width> <height>
//
// Mode numbers are 0..32767, sizes 1..32767 (what 16-bit coordinates reach). A table with
// anything else (a bad or missing number, a word too many, a duplicate mode, no mode at all)
// is rejected whole.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zin {

struct ModeSize {
  int width;
  int height;
};

using ModeTable = std::map<int, ModeSize>;

inline constexpr int kMaxModeNumber = 32767;
inline constexpr int kMaxModeSide = 32767;
// Driver files are small; anything bigger is not one of ours.
inline constexpr std::size_t kMaxDriverFileBytes = 64 * 1024;

std::optional<ModeTable> parse_driver_table(std::string_view text);

// The registry key of a driver name: its first 8 characters, trailing blanks cut, upper-cased.
std::string driver_key(const char* name);

// <path>/<key>.BGI, or <key>.BGI in the current directory for an empty path.
std::string driver_file_path(const char* path, const std::string& key);

// The file to open for a driver: <path>/<key>.BGI, or for an empty path <key>.BGI found by
// find_data_file. Not found: nothing, and one line on standard error that names the file and
// the folders searched.
std::optional<std::string> locate_driver_file(const char* path, const std::string& key);

// Reads and parses a driver file (a regular file of at most kMaxDriverFileBytes); nothing on
// any failure, with a line on standard error unless the file does not exist.
std::optional<ModeTable> read_driver_file(const std::string& file);

}  // namespace zin
