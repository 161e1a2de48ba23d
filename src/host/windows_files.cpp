// The Windows side of input_file.h and file_writer.h, in place of posix_files.cpp.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "host/file_writer.h"
#include "host/file_writer_steps.h"
#include "host/input_file.h"

namespace zin {
namespace {

namespace fs = std::filesystem;

using file_steps::folder_of;
using file_steps::reason;
using file_steps::set;

// The reason a Windows call failed, in the C library's words where it has them.
std::string windows_reason(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::strerror(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another program";
    default:
      return "Windows error " + std::to_string(code);
  }
}

// Writes the content to a new temporary file in `folder` (a fresh name, created
// exclusively) and flushes it to disk. Its path, or empty with `error`.
fs::path write_temporary(const fs::path& folder, const std::function<bool(std::FILE*)>& write,
                         std::string* error) {
  static std::mt19937_64 random{std::random_device{}()};
  fs::path path;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFF));
    path = folder / (std::string(".zintavor-") + suffix);
    fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    set(error, reason(errno));
    return {};
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    const int e = errno;
    _close(fd);
    _wunlink(path.c_str());
    set(error, reason(e));
    return {};
  }
  int e = 0;
  const bool ok = file_steps::fill_and_close(
      file, write, [fd] { return _commit(fd) == 0; }, e);
  if (!ok) {
    _wunlink(path.c_str());
    set(error, reason(e));
    return {};
  }
  return path;
}

}  // namespace

InputFile open_input_file(const char* path, bool* missing, std::string* error) {
  if (missing != nullptr) *missing = false;
  set(error, {});
  if (path == nullptr || *path == '\0') {
    if (missing != nullptr) *missing = true;
    return nullptr;
  }
  const fs::path name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (missing != nullptr)
      *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                 code == ERROR_INVALID_NAME;
    set(error, windows_reason(code));
    return nullptr;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    set(error, "not a regular file");
    return nullptr;
  }
  // Opening a pipe or a device does not wait; it is refused below by its type.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set(error, windows_reason(GetLastError()));
    return nullptr;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    set(error, "not a regular file");
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    set(error, reason(errno));
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    set(error, reason(errno));
    _close(fd);
  }
  return InputFile(file);
}

bool write_file_atomically(const fs::path& target, const std::function<bool(std::FILE*)>& write,
                           std::string* error) {
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    set(error, std::strerror(EISDIR));  // Windows would only say "access denied"
    return false;
  }
  const fs::path temp = write_temporary(folder_of(target), write, error);
  if (temp.empty()) return false;
  // Replaces the target's own entry (a link is replaced, not followed) once the data is on
  // disk; the move itself is written through before it returns.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    set(error, windows_reason(GetLastError()));
    _wunlink(temp.c_str());
    return false;
  }
  return true;
}

fs::path write_numbered_file(const fs::path& folder, std::string_view stem, std::string_view ext,
                             const std::function<bool(std::FILE*)>& write, std::string* error,
                             unsigned last) {
  const fs::path temp = write_temporary(folder, write, error);
  if (temp.empty()) return {};
  for (unsigned n = 1; n <= last; ++n) {
    const fs::path path = folder / file_steps::numbered_name(stem, n, ext);
    // Without MOVEFILE_REPLACE_EXISTING the move fails if anything has the name: a file, a
    // folder or a link, dangling or not.
    if (MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return path;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
    // A folder of that name can also refuse with "access denied"; it is taken all the same.
    if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      continue;
    set(error, windows_reason(code));
    _wunlink(temp.c_str());
    return {};
  }
  _wunlink(temp.c_str());
  set(error, file_steps::all_numbers_taken(stem, ext, last));
  return {};
}

}  // namespace zin
