#pragma once
// Where the program's data files (the driver file, the palettes) are found: the current
// folder first, as on the PC, then the user's and the system's data folders, and last the
// install's own share/zintavor next to the executable, so an install can be moved whole.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zin {

// The folders searched, in order; the current folder is the empty path. A name with a folder
// part (absolute, or relative with a separator) is never searched for, only taken as given.
//   current folder, $XDG_DATA_HOME/zintavor (default ~/.local/share/zintavor; on Windows
//   %APPDATA%\zintavor), each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) +
//   /zintavor, the install's share/zintavor.
std::vector<std::filesystem::path> data_folders();

// The first entry called `name` in data_folders(), whatever its kind (the opener refuses
// what is not a regular file; a link counts even when it leads nowhere): for the current folder
// `name` itself. Nothing if none is found; `searched` then lists the folders looked in (the current
// folder as an absolute path), for the message that says so.
std::optional<std::filesystem::path> find_data_file(
    std::string_view name, std::vector<std::filesystem::path>* searched = nullptr);

// The names of the files ending in `extension` (in any case, e.g. ".MAP") that
// find_data_file would find, sorted and each once: what a user can type. Only names of
// printable ASCII up to `longest` characters; at most `most` of them, and at most
// kMaxListedEntries entries of each folder are looked at, so a huge folder costs little.
inline constexpr std::size_t kMaxListedEntries = 4096;
std::vector<std::string> data_file_names(std::string_view extension, std::size_t longest,
                                         std::size_t most);

// "a, b and c": the folders of a search, for messages.
std::string describe_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace zin
