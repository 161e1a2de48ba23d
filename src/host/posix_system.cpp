// The POSIX side of system.h.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include "host/input_file.h"
#include "host/system.h"
#include "host/user_dirs.h"

namespace zin::host {
namespace fs = std::filesystem;
namespace {

// An unset variable and an empty one both come back as "". As a path that is not absolute, so the
// callers' is_absolute() tests cover both cases.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<fs::path> executable_path() {
#if defined(__linux__)
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self;
#else
  return std::nullopt;
#endif
}

std::optional<fs::path> user_data_folder(std::string_view subfolder) {
  // Relative values are invalid by the XDG rules and are ignored.
  const fs::path data_home = environment("XDG_DATA_HOME");
  if (data_home.is_absolute()) return data_home / subfolder;
  // HOME must pass the same test, since a relative one would make the result depend on the current
  // directory.
  const fs::path home = environment("HOME");
  if (home.is_absolute()) return home / ".local" / "share" / subfolder;
  return std::nullopt;
}

std::optional<fs::path> user_state_folder(std::string_view subfolder, std::string* why) {
  const fs::path state_home = environment("XDG_STATE_HOME");
  if (state_home.is_absolute()) return state_home / subfolder;
  const fs::path home = environment("HOME");
  if (home.is_absolute()) return home / ".local" / "state" / subfolder;
  if (why != nullptr) *why = "neither XDG_STATE_HOME nor HOME is set to a full path";
  return std::nullopt;
}

std::optional<fs::path> user_pictures_folder(std::string* why) {
  // HOME is needed even when XDG_CONFIG_HOME is absolute: "$HOME/..." entries and the ~/Pictures
  // fallback are both built on it.
  const fs::path home = environment("HOME");
  if (!home.is_absolute()) {
    if (why != nullptr) *why = "HOME is not set to a full path";
    return std::nullopt;
  }
  fs::path config = environment("XDG_CONFIG_HOME");
  if (!config.is_absolute()) config = home / ".config";
  // Only a regular file, and only so much of it: a FIFO or a huge file is not the tool's.
  if (const InputFile file = open_input_file((config / "user-dirs.dirs").c_str())) {
    // One byte over the limit, so a longer file yields 65537 bytes and user_dirs_entry refuses it
    // by size instead of parsing a cut-off text.
    std::string text(kMaxUserDirsBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (auto folder = user_dirs_entry(text, "XDG_PICTURES_DIR", home)) return folder;
  }
  return home / "Pictures";
}

std::vector<fs::path> system_data_folders(std::string_view subfolder) {
  std::vector<fs::path> folders;
  std::string dirs = environment("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Splits at each ':' and drops empty or relative pieces. "/a:b:/c" gives "/a" (0 to 2), drops
  // "b" (3 to 4), and gives "/c" (5 to 7); start is then 8, past the size of 7, which ends the
  // loop.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path dir = dirs.substr(start, end - start);
    if (dir.is_absolute()) folders.push_back(dir / subfolder);
    start = end + 1;
  }
  return folders;
}

bool has_folder_part(std::string_view name) { return name.find('/') != std::string_view::npos; }

// Nothing to switch: POSIX streams make no difference between text and binary.
void use_binary_standard_streams() {}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace zin::host
