// The Windows side of system.h.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/system.h"

namespace zin::host {
namespace fs = std::filesystem;

std::optional<fs::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  // A path that does not fit is cut and the call returns the full buffer size, so only a smaller
  // count proves the path whole. The buffer doubles from 260 and the last try is at 33280
  // characters.
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return std::nullopt;
    if (got < buffer.size()) return fs::path(buffer.substr(0, got));
    if (buffer.size() > 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<fs::path> user_data_folder(std::string_view subfolder) {
  const char* appdata = std::getenv("APPDATA");
  // An empty value counts as unset; joined as it is, it would give a path relative to the current
  // folder.
  if (appdata != nullptr && *appdata != '\0') return fs::path(appdata) / subfolder;
  return std::nullopt;
}

std::optional<fs::path> user_state_folder(std::string_view subfolder, std::string* why) {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local != nullptr && *local != '\0') return fs::path(local) / subfolder;
  if (why != nullptr) *why = "LOCALAPPDATA is not set";
  return std::nullopt;
}

std::optional<fs::path> user_pictures_folder(std::string* why) {
  PWSTR folder = nullptr;
  const HRESULT got = SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &folder);
  std::optional<fs::path> pictures;
  if (SUCCEEDED(got) && folder != nullptr) pictures = fs::path(folder);
  CoTaskMemFree(folder);
  if (!pictures && why != nullptr) *why = "Windows names no Pictures folder";
  return pictures;
}

std::vector<fs::path> system_data_folders(std::string_view) { return {}; }

bool has_folder_part(std::string_view name) {
  // The colon catches a drive without a slash, as in "C:name".
  return name.find_first_of("/\\:") != std::string_view::npos;
}

void use_binary_standard_streams() {
  // Text still buffered is written out under the old mode, before the switch changes how its line
  // ends are treated.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A script on standard input (zintavor-headless -) is read byte for byte, as a file is: in
  // text mode a Ctrl+Z would end it.
  _setmode(_fileno(stdin), _O_BINARY);
}

bool is_terminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace zin::host
