/*
 * Turns a file name into a path by probing an ordered list of folders, and lists the names such a
 * probe could find. data_folders() builds the list afresh on each call, and both the search and
 * the listing go through it, so they agree on where to look. Nothing here opens a file: presence
 * and kind are judged from the directory entry alone.
 */
#include "host/data_files.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "host/system.h"

#ifndef ZIN_DATA_FROM_BIN
#define ZIN_DATA_FROM_BIN "../share/zintavor"
#endif

namespace zin {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSubfolder = "zintavor";

// Anything of the name counts, so the opener can say why a folder, a FIFO or a link that
// leads nowhere is not read rather than a file further on being taken in silence. The
// link itself is looked at, not followed.
bool is_there(const fs::path& path) {
  // The error_code form does not throw. A status that comes back as "none" or "not found" counts
  // as absent, and the search goes on to the next folder.
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::vector<fs::path> data_folders() {
  std::vector<fs::path> folders{fs::path()};
  if (auto user = host::user_data_folder(kSubfolder)) folders.push_back(*user);
  for (fs::path& dir : host::system_data_folders(kSubfolder)) folders.push_back(std::move(dir));
  if (auto self = host::executable_path()) {
    // Normalising makes the text comparable for the check below: /usr/bin with ../share/zintavor
    // becomes /usr/share/zintavor, which may already be in the list.
    folders.push_back((self->parent_path() / ZIN_DATA_FROM_BIN).lexically_normal());
  }
  // A folder named twice is searched once, at its first place.
  std::vector<fs::path> unique;
  for (fs::path& dir : folders) {
    // Paths are compared as spelled, so two spellings of one folder both stay. Sorting instead
    // would lose the order of precedence.
    if (std::find(unique.begin(), unique.end(), dir) == unique.end())
      unique.push_back(std::move(dir));
  }
  return unique;
}

std::optional<fs::path> find_data_file(std::string_view name, std::vector<fs::path>* searched) {
  if (searched != nullptr) searched->clear();
  if (name.empty()) return std::nullopt;
  const fs::path file{std::string(name)};
  // The single empty folder makes the loop below try such a name exactly as given.
  const std::vector<fs::path> folders =
      host::has_folder_part(name) ? std::vector<fs::path>{fs::path()} : data_folders();
  for (const fs::path& dir : folders) {
    const fs::path candidate = dir.empty() ? file : dir / file;
    if (is_there(candidate)) return candidate;
    // Reached for misses only; after a hit, `searched` holds just the folders tried before it.
    if (searched == nullptr) continue;
    std::error_code error;
    searched->push_back(dir.empty() ? fs::current_path(error) : dir);
    if (error) searched->back() = ".";
  }
  return std::nullopt;
}

std::vector<std::string> data_file_names(std::string_view extension, std::size_t longest,
                                         std::size_t most) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto wanted = [&](const std::string& name) {
    // The name must be longer than the extension, so a file called just ".MAP" is not listed.
    if (name.size() <= extension.size() || name.size() > longest) return false;
    for (const char c : name)
      if (c < 0x21 || c > 0x7E) return false;
    const std::string_view end = std::string_view(name).substr(name.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), extension.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
  };
  std::vector<std::string> names;
  for (const fs::path& dir : data_folders()) {
    std::error_code error;
    std::size_t looked = 0;
    // A folder that cannot be opened sets `error` and is passed over. Refused entries count in
    // `looked` too, since `continue` still runs the increment.
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, error), end;
         !error && it != end && looked < kMaxListedEntries; it.increment(error), ++looked) {
      std::error_code ignored;
      const fs::file_type type = it->symlink_status(ignored).type();
      if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
      std::string name;
      try {
        name = it->path().filename().string();
      } catch (const std::exception&) {
        continue;  // a name the narrow encoding cannot spell (Windows) cannot be typed either
      }
      if (wanted(name)) names.push_back(std::move(name));
    }
  }
  // Sorting brings equal names from different folders together for unique(), and the cut to `most`
  // then keeps the first in byte order.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.size() > most) names.resize(most);
  return names;
}

std::string describe_folders(const std::vector<fs::path>& folders) {
  std::string text;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) text += i + 1 == folders.size() ? " and " : ", ";
    text += folders[i].string();
  }
  return text;
}

}  // namespace zin
