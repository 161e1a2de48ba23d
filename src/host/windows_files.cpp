// The Windows side of input_file.h and file_writer.h, in place of posix_files.cpp.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "host/file_writer.h"
#include "host/file_writer_steps.h"
#include "host/input_file.h"
#include "host/parent_console.h"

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

// Where an AppendFile's lock is taken: one byte far past any content, so that locking it
// keeps no one from reading the file.
OVERLAPPED lock_place() {
  OVERLAPPED at{};
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

// When a process was created, as a 64-bit count, or 0 where it cannot be asked: with its
// id it names the process uniquely.
unsigned long long process_start(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return 0;
  FILETIME created, exited, kernel, user;
  unsigned long long start = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    start = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }
  CloseHandle(process);
  return start;
}

// ".zintavor-PID-START-": the prefix of this process's temporaries.
const std::string& temporary_prefix() {
  static const std::string prefix = [] {
    const DWORD self = GetCurrentProcessId();
    return ".zintavor-" + std::to_string(self) + "-" + std::to_string(process_start(self)) + "-";
  }();
  return prefix;
}

// Whether the process that named a temporary "PID-START" can no longer be writing it.
bool writer_has_ended(const std::string& name) {
  constexpr std::string_view kPrefix = ".zintavor-";
  if (!name.starts_with(kPrefix) || name.starts_with(temporary_prefix())) return false;
  char* end = nullptr;
  const char* p = name.c_str() + kPrefix.size();
  const unsigned long pid = std::strtoul(p, &end, 10);
  if (end == p || *end != '-' || pid == 0) return false;
  p = end + 1;
  const unsigned long long start = std::strtoull(p, &end, 10);
  if (end == p || *end != '-' || std::strlen(end + 1) != 6) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  FILETIME created, exited, kernel, user;
  DWORD code = 0;
  bool ended = false;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    const unsigned long long now =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    ended = (start != 0 && now != start) ||
            (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE);
  }
  CloseHandle(process);
  return ended;
}

// Removes the temporaries a killed save left in `folder`: plain files whose writer has
// ended. Anything else of a similar name is left alone.
void remove_stale_temporaries(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!writer_has_ended(it->path().filename().string())) continue;
    const DWORD attributes = GetFileAttributesW(it->path().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      DeleteFileW(it->path().c_str());
  }
}

// Writes the content to a new temporary file in `folder` (a fresh name, created
// exclusively, that tells which process made it) and flushes it to disk. Its path, or
// empty with `error`. Windows has no unnamed files: a killed save leaves the temporary,
// which the next save into the folder removes.
fs::path write_temporary(const fs::path& folder, const std::function<bool(std::FILE*)>& write,
                         std::string* error) {
  remove_stale_temporaries(folder);
  static std::mt19937_64 random{std::random_device{}()};
  fs::path path;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFF));
    path = folder / (temporary_prefix() + suffix);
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

// True when `target` is a plain file or does not exist; a folder, a link (a reparse point)
// or a device is "not a regular file".
bool plain_file_or_nothing(const fs::path& target, std::string* error) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    set(error, "not a regular file");
    return false;
  }
  return true;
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

InputFile open_stream_file(const char* path, bool* regular, std::string* error) {
  set(error, {});
  *regular = false;
  const fs::path name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    set(error, "not a regular file");
    return nullptr;
  }
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set(error, windows_reason(GetLastError()));
    return nullptr;
  }
  *regular = GetFileType(handle) == FILE_TYPE_DISK;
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
  if (!plain_file_or_nothing(target, error)) return false;
  const fs::path temp = write_temporary(folder_of(target), write, error);
  if (temp.empty()) return false;
  // Looked at again just before the move: what is put there between the look and the move
  // is replaced (never written through), the one race left.
  if (!plain_file_or_nothing(target, error)) {
    _wunlink(temp.c_str());
    return false;
  }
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

bool can_create_in(const fs::path& folder, std::string* error) {
  const fs::path temp = write_temporary(
      folder, [](std::FILE*) { return true; }, error);
  if (temp.empty()) return false;
  _wunlink(temp.c_str());
  return true;
}

bool can_write_file(const fs::path& target, std::string* error) {
  return plain_file_or_nothing(target, error) && can_create_in(folder_of(target), error);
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

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, bool continue_file,
                                             std::string* error) {
  // _wopen would follow a link (a reparse point); a new file cannot be one, as _O_EXCL
  // refuses any name that exists, a dangling link included.
  const fs::path name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (continue_file && attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      set(error, "the file is a link, which is not followed");
      return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      set(error, "not a regular file");
      return nullptr;
    }
  }
  const int flags =
      _O_WRONLY | _O_BINARY | _O_NOINHERIT | (continue_file ? _O_APPEND : _O_CREAT | _O_EXCL);
  const int fd = _wopen(name.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    set(error, errno == EEXIST ? "the file exists" : reason(errno));
    return nullptr;
  }
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    set(error, "not a regular file");
    _close(fd);
    return nullptr;
  }
  // Shared, as writers do not exclude each other; it waits only for a clean-up that is
  // looking at the file.
  OVERLAPPED at = lock_place();
  LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), 0, 0, 1, 0, &at);
  return std::unique_ptr<AppendFile>(new AppendFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

AppendFile::~AppendFile() { _close(fd_); }

bool AppendFile::append(std::string_view item, std::string* error) {
  if (stopped_) return false;
  std::size_t done = 0;
  while (done < item.size()) {
    const int n = _write(fd_, item.data() + done, static_cast<unsigned>(item.size() - done));
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      // A torn item would make the whole file unreadable as a script: it goes.
      if (done > 0) _chsize_s(fd_, static_cast<long long>(size_));
      stopped_ = true;
      set(error, write_failure_reason(e));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += item.size();
  return true;
}

bool remove_unused_file(const std::filesystem::path& path, std::size_t head_size,
                        const std::function<bool(std::string_view head)>& ours) {
  // A writer's handle does not share deletion, so a file in use cannot be opened so.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool removed = false;
  BY_HANDLE_FILE_INFORMATION info;
  OVERLAPPED at = lock_place();
  if (GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    std::string head(head_size, '\0');
    std::size_t got = 0;
    bool read_all = true;
    while (got < head_size) {
      DWORD n = 0;
      read_all =
          ReadFile(file, head.data() + got, static_cast<DWORD>(head_size - got), &n, nullptr) != 0;
      if (!read_all || n == 0) break;
      got += n;
    }
    head.resize(got);
    // Deleted through this handle, so it is the file looked at that goes.
    FILE_DISPOSITION_INFO gone{TRUE};
    if (read_all && ours(head))
      removed = SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) != 0;
    UnlockFileEx(file, 0, 1, 0, &at);
  }
  CloseHandle(file);
  return removed;
}

void use_parent_console() {
  const auto present = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  };
  const bool in = present(STD_INPUT_HANDLE), out = present(STD_OUTPUT_HANDLE),
             err = present(STD_ERROR_HANDLE);
  // Streams redirected to a file or a pipe are kept; started from Explorer there is no
  // console to attach to, and the program stays without one.
  if ((in && out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Binary, as the streams it replaces were (system.h): "\n" is one line feed.
  if (!out && std::freopen("CONOUT$", "w", stdout)) _setmode(_fileno(stdout), _O_BINARY);
  if (!err && std::freopen("CONOUT$", "w", stderr)) _setmode(_fileno(stderr), _O_BINARY);
  if (!in) std::freopen("CONIN$", "r", stdin);
}

}  // namespace zin
