#pragma once
// The user's well-known folders as xdg-user-dirs writes them to user-dirs.dirs: lines of
// XDG_NAME_DIR="$HOME/sub" or XDG_NAME_DIR="/absolute". Read as data, never by a shell.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zin {

// The largest user-dirs.dirs read; a longer one is not the tool's and is ignored.
inline constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;

// The folder `key` (e.g. "XDG_PICTURES_DIR") names in the text of a user-dirs.dirs, its last
// assignment winning as in the shell; nothing when it is not set. A value other than a
// double-quoted "$HOME" or "$HOME/..." or absolute path, or one holding a quote, a backslash,
// a backquote or another "$", is not taken: the line is skipped.
std::optional<std::filesystem::path> user_dirs_entry(std::string_view text, std::string_view key,
                                                     const std::filesystem::path& home);

}  // namespace zin
