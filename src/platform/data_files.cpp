#include "platform/data_files.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#ifndef ZIN_DATA_FROM_BIN
#define ZIN_DATA_FROM_BIN "../share/zintavor"
#endif

namespace zin {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSubfolder = "zintavor";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The running executable's own path; the one place that asks the operating system.
std::optional<fs::path> executable_path() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return std::nullopt;
    if (got < buffer.size()) return fs::path(buffer.substr(0, got));
    if (buffer.size() > 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
#elif defined(__linux__)
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self;
#else
  return std::nullopt;
#endif
}

// The user's own data folder.
std::optional<fs::path> user_folder() {
#ifdef _WIN32
  const std::string appdata = environment("APPDATA");
  if (!appdata.empty()) return fs::path(appdata) / kSubfolder;
  return std::nullopt;
#else
  // Relative values are invalid by the XDG rules and are ignored.
  const fs::path data_home = environment("XDG_DATA_HOME");
  if (data_home.is_absolute()) return data_home / kSubfolder;
  const fs::path home = environment("HOME");
  if (home.is_absolute()) return home / ".local" / "share" / kSubfolder;
  return std::nullopt;
#endif
}

std::vector<fs::path> system_folders() {
  std::vector<fs::path> folders;
#ifndef _WIN32
  std::string dirs = environment("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path dir = dirs.substr(start, end - start);
    if (dir.is_absolute()) folders.push_back(dir / kSubfolder);
    start = end + 1;
  }
#endif
  return folders;
}

bool has_folder_part(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return true;
#ifdef _WIN32
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos)
    return true;
#endif
  return false;
}

// Anything of the name counts, so the opener can say why a folder, a FIFO or a link that
// leads nowhere is not read rather than a file further on being taken in silence. The
// link itself is looked at, not followed.
bool is_there(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::vector<fs::path> data_folders() {
  std::vector<fs::path> folders{fs::path()};
  if (auto user = user_folder()) folders.push_back(*user);
  for (fs::path& dir : system_folders()) folders.push_back(std::move(dir));
  if (auto self = executable_path()) {
    folders.push_back((self->parent_path() / ZIN_DATA_FROM_BIN).lexically_normal());
  }
  // A folder named twice is searched once, at its first place.
  std::vector<fs::path> unique;
  for (fs::path& dir : folders) {
    if (std::find(unique.begin(), unique.end(), dir) == unique.end())
      unique.push_back(std::move(dir));
  }
  return unique;
}

std::optional<fs::path> find_data_file(std::string_view name, std::vector<fs::path>* searched) {
  if (searched != nullptr) searched->clear();
  if (name.empty()) return std::nullopt;
  const fs::path file{std::string(name)};
  const std::vector<fs::path> folders =
      has_folder_part(name) ? std::vector<fs::path>{fs::path()} : data_folders();
  for (const fs::path& dir : folders) {
    const fs::path candidate = dir.empty() ? file : dir / file;
    if (is_there(candidate)) return candidate;
    if (searched == nullptr) continue;
    std::error_code error;
    searched->push_back(dir.empty() ? fs::current_path(error) : dir);
    if (error) searched->back() = ".";
  }
  return std::nullopt;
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
