#pragma once
// What differs between the systems outside the file writers: where the user's and the
// system's data folders are, the running program's own path, what makes a name a path, and
// the standard streams' mode. posix_system.cpp and windows_system.cpp each give all of it.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zin::host {

// The running executable's own path, when the system says it.
std::optional<std::filesystem::path> executable_path();

// The user's own data folder for `subfolder`.
std::optional<std::filesystem::path> user_data_folder(std::string_view subfolder);

// The user's own folder for state kept between runs (a session journal), for `subfolder`:
// $XDG_STATE_HOME (default ~/.local/state); on Windows %LOCALAPPDATA%. When there is none,
// `why` (if given) says what is missing.
std::optional<std::filesystem::path> user_state_folder(std::string_view subfolder,
                                                       std::string* why = nullptr);

// The user's pictures folder, where a program started from the desktop keeps its saves: as
// xdg-user-dir PICTURES gives it ($XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures); on
// Windows the Pictures known folder. When there is none, `why` (if given) says why.
std::optional<std::filesystem::path> user_pictures_folder(std::string* why = nullptr);

// The system's data folders for `subfolder`, in search order.
std::vector<std::filesystem::path> system_data_folders(std::string_view subfolder);

// True when `name` names a folder as well as a file (holds a separator, or a drive).
bool has_folder_part(std::string_view name);

// True when `stream` is a terminal (or console) a person watches.
bool is_terminal(std::FILE* stream);

// Puts the standard streams in binary mode where the C library has a text mode (Windows), so
// that "\n" is written as one line feed and a script on standard input is read as it is, on
// every system.
void use_binary_standard_streams();

}  // namespace zin::host
