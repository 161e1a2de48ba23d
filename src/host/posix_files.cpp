// The POSIX side of input_file.h and file_writer.h; a port to another system replaces this
// file alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "host/file_writer.h"
#include "host/file_writer_steps.h"
#include "host/input_file.h"
#include "host/parent_console.h"

namespace zin {
namespace {

using file_steps::folder_of;
using file_steps::reason;
using file_steps::set;

// What fopen would give a new file: 0666 less the umask (mkstemp makes it 0600).
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// So that a rename survives a crash as well as the data it names.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The start of a process in clock ticks since boot (Linux), or 0 where that is not known:
// with its id it names the process uniquely, so a temporary it left can be told from one
// it is still writing.
unsigned long long process_start(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return 0;
  char line[1024];
  const bool got = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!got) return 0;
  // The command name in parentheses may hold anything: the fields start after the last ')'.
  const char* p = std::strrchr(line, ')');
  if (p == nullptr) return 0;
  // Field 22, starttime; the state, field 3, follows the name.
  for (int field = 2; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
  return p != nullptr ? std::strtoull(p + 1, nullptr, 10) : 0;
}

// ".zintavor-PID-START-": the prefix of this process's temporaries (made afresh in a child
// after fork, which has an id of its own).
std::string temporary_prefix() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  static pid_t cached_pid = 0;
  static std::string cached;
  const pid_t self = getpid();
  if (self != cached_pid) {
    cached = ".zintavor-" + std::to_string(self) + "-" + std::to_string(process_start(self)) + "-";
    cached_pid = self;
  }
  return cached;
}

// Whether the process that named a temporary "PID-START" can no longer be writing it.
bool writer_has_ended(const std::string& name) {
  constexpr std::string_view kPrefix = ".zintavor-";
  if (!name.starts_with(kPrefix) || name.starts_with(temporary_prefix())) return false;
  char* end = nullptr;
  const char* p = name.c_str() + kPrefix.size();
  const long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-' || pid <= 0) return false;
  p = end + 1;
  const unsigned long long start = std::strtoull(p, &end, 10);
  if (end == p || *end != '-' || std::strlen(end + 1) != 6) return false;
  // (A writer in another PID namespace sharing the folder is not seen: its save would then
  // fail, never replace anything.)
  if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  // The number is in use again: by another process if its start differs.
  const unsigned long long now = process_start(static_cast<pid_t>(pid));
  return start != 0 && now != 0 && now != start;
}

// Removes the temporaries a killed save left in `folder`: regular files of ours whose
// writer has ended. Anything else of a similar name is left alone.
void remove_stale_temporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!writer_has_ended(name)) continue;
    struct stat info;
    const std::string path = it->path().string();
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid())
      unlink(path.c_str());
  }
}

// A finished file that has no final name yet: unnamed (O_TMPFILE, `fd` open) where the
// system allows, so a killed save leaves nothing; else a named temporary at `path`.
struct Temporary {
  int fd = -1;
  std::string path;

  Temporary() = default;
  Temporary(Temporary&& other) noexcept : fd(other.fd), path(std::move(other.path)) {
    other.fd = -1;
    other.path.clear();
  }
  Temporary& operator=(Temporary&& other) noexcept {
    std::swap(fd, other.fd);
    std::swap(path, other.path);
    return *this;
  }
  ~Temporary() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
  bool ok() const { return fd >= 0 || !path.empty(); }
};

// Writes and syncs the content to `fd`, closing it. True when every step succeeded.
bool fill(int fd, const std::function<bool(std::FILE*)>& write, std::string* error) {
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    set(error, reason(errno));
    close(fd);
    return false;
  }
  int e = 0;
  if (file_steps::fill_and_close(
          file, write, [fd] { return fsync(fd) == 0; }, e))
    return true;
  set(error, reason(e));
  return false;
}

// The content in an unnamed file in `folder`; not ok, with `unsupported` set, where the
// file system has no such files.
Temporary write_unnamed(const std::filesystem::path& folder,
                        const std::function<bool(std::FILE*)>& write, bool& unsupported,
                        std::string* error) {
  Temporary temp;
  unsupported = true;
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file_mode());
  if (fd < 0) {
    // Old kernels take O_TMPFILE for O_DIRECTORY (EISDIR); some file systems refuse it.
    const int e = errno;
    unsupported = e == EISDIR || e == EOPNOTSUPP || e == ENOTSUP || e == EINVAL || e == ENOSYS;
    if (!unsupported) set(error, reason(e));
    return temp;
  }
  unsupported = false;
  const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) {
    set(error, reason(errno));
    close(fd);
    return temp;
  }
  if (!fill(fd, write, error)) {
    close(kept);
    return temp;
  }
  temp.fd = kept;
#else
  (void)folder;
  (void)write;
  (void)error;
#endif
  return temp;
}

// The content in a new named temporary in `folder`, named so that a later save can tell
// it was left by a process that has ended.
Temporary write_named(const std::filesystem::path& folder,
                      const std::function<bool(std::FILE*)>& write, std::string* error) {
  Temporary temp;
  std::string path = (folder / (temporary_prefix() + "XXXXXX")).string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    set(error, reason(errno));
    return temp;
  }
  fchmod(fd, new_file_mode());
  temp.path = path;
  if (!fill(fd, write, error)) return Temporary();
  return temp;
}

// Links the unnamed file to `name` unless something has that name (EEXIST). 0 or an errno.
int link_unnamed(int fd, const std::string& name) {
#ifdef AT_EMPTY_PATH
  if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
#endif
  // Without the privilege for AT_EMPTY_PATH, through the file's entry in /proc.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

enum class Claim { kDone, kTaken, kFailed };

// Gives the finished temporary the name `name` unless something (a file, a folder, a link,
// dangling or not) already has it. An unnamed file is linked (which never replaces); a
// named one tries the atomic no-replace rename, then a hard link, then, on file systems
// with neither, a look at the name just before a plain rename. `method` remembers the
// first of the three the file system supports.
Claim claim_name(Temporary& temp, const std::string& name, int& method, int& error) {
  if (temp.fd >= 0) {
    error = link_unnamed(temp.fd, name);
    if (error == 0) {
      close(temp.fd);
      temp.fd = -1;
      return Claim::kDone;
    }
    return error == EEXIST ? Claim::kTaken : Claim::kFailed;
  }
  const std::string& from = temp.path;
  for (;;) {
    if (method == 0) {
#ifdef RENAME_NOREPLACE
      if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        temp.path.clear();
        return Claim::kDone;
      }
      if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        method = 1;
        continue;
      }
#else
      // A C library without renameat2 (emscripten's): the hard link comes first.
      method = 1;
      continue;
#endif
    } else if (method == 1) {
      if (link(from.c_str(), name.c_str()) == 0) {
        unlink(from.c_str());
        temp.path.clear();
        return Claim::kDone;
      }
      if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
        method = 2;
        continue;
      }
    } else {
      // The one place a race remains: a name made by someone else between this look and
      // the rename is replaced. Only file systems without both rename flags and hard
      // links get here, and the name is never created empty beforehand.
      struct stat info;
      if (lstat(name.c_str(), &info) == 0) return Claim::kTaken;
      if (errno != ENOENT) {
        error = errno;
        return Claim::kFailed;
      }
      if (rename(from.c_str(), name.c_str()) == 0) {
        temp.path.clear();
        return Claim::kDone;
      }
    }
    if (errno == EEXIST) return Claim::kTaken;
    error = errno;
    return Claim::kFailed;
  }
}

// The finished content in `folder`, unnamed where possible.
Temporary write_temporary(const std::filesystem::path& folder,
                          const std::function<bool(std::FILE*)>& write, std::string* error) {
  remove_stale_temporaries(folder);
  bool unsupported = false;
  Temporary temp = write_unnamed(folder, write, unsupported, error);
  if (temp.ok() || !unsupported) return temp;
  return write_named(folder, write, error);
}

// Gives an unnamed temporary a name of its own in `folder`, for a rename over a file.
bool name_temporary(Temporary& temp, const std::filesystem::path& folder, std::string* error) {
  if (temp.fd < 0) return true;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", (++counter * 2654435761u) & 0xFFFFFF);
    const std::string path = (folder / (temporary_prefix() + suffix)).string();
    const int e = link_unnamed(temp.fd, path);
    if (e == EEXIST) continue;
    if (e != 0) {
      set(error, reason(e));
      return false;
    }
    close(temp.fd);
    temp.fd = -1;
    temp.path = path;
    return true;
  }
  set(error, reason(EEXIST));
  return false;
}

// What stands at `target` now: 0 when nothing, 1 a regular file, else -1 with `error`.
// Nothing is followed: a link is refused, whatever it leads to.
int target_state(const std::filesystem::path& target, std::string* error) {
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return 0;
    set(error, reason(errno));
    return -1;
  }
  if (S_ISREG(info.st_mode)) return 1;
  set(error, "not a regular file");
  return -1;
}

}  // namespace

InputFile open_input_file(const char* path, bool* missing, std::string* error) {
  if (missing != nullptr) *missing = false;
  set(error, {});
  if (path == nullptr || *path == '\0') {
    if (missing != nullptr) *missing = true;
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    struct stat info;
    // A link whose file has gone is there all the same, and says so.
    if (e == ENOENT && lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
      set(error, "a link that leads nowhere");
      return nullptr;
    }
    if (missing != nullptr) *missing = e == ENOENT || e == ENOTDIR;
    set(error, reason(e));
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    set(error, "not a regular file");
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    set(error, reason(errno));
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    set(error, reason(errno));
    close(fd);
  }
  return InputFile(file);
}

InputFile open_stream_file(const char* path, bool* regular, std::string* error) {
  set(error, {});
  *regular = false;
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    set(error, reason(errno));
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    set(error, "not a regular file");
    close(fd);
    return nullptr;
  }
  *regular = S_ISREG(info.st_mode);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    set(error, reason(errno));
    close(fd);
  }
  return InputFile(file);
}

bool write_file_atomically(const std::filesystem::path& target,
                           const std::function<bool(std::FILE*)>& write, std::string* error) {
  // Refused before the work of writing, and looked at again just before the rename.
  if (target_state(target, error) < 0) return false;
  const auto folder = folder_of(target);
  Temporary temp = write_temporary(folder, write, error);
  if (!temp.ok()) return false;
  int method = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int state = target_state(target, error);
    if (state < 0) return false;
    if (state == 0) {
      // A new name: taken without replacing what may appear there meanwhile.
      int e = 0;
      const Claim claim = claim_name(temp, target.string(), method, e);
      if (claim == Claim::kTaken) continue;
      if (claim == Claim::kFailed) {
        set(error, reason(e));
        return false;
      }
      sync_folder(folder);
      return true;
    }
    // Over a regular file. A link or a device put there between the look and the rename
    // would be replaced by the file (never written through); the rename is atomic.
    if (!name_temporary(temp, folder, error)) return false;
    if (rename(temp.path.c_str(), target.c_str()) != 0) {
      set(error, reason(errno));
      return false;
    }
    temp.path.clear();
    sync_folder(folder);
    return true;
  }
  set(error, reason(EEXIST));
  return false;
}

bool can_create_in(const std::filesystem::path& folder, std::string* error) {
  return write_temporary(
             folder, [](std::FILE*) { return true; }, error)
      .ok();
}

bool can_write_file(const std::filesystem::path& target, std::string* error) {
  return target_state(target, error) >= 0 && can_create_in(folder_of(target), error);
}

std::filesystem::path write_numbered_file(const std::filesystem::path& folder,
                                          std::string_view stem, std::string_view ext,
                                          const std::function<bool(std::FILE*)>& write,
                                          std::string* error, unsigned last) {
  Temporary temp = write_temporary(folder, write, error);
  if (!temp.ok()) return {};
  int method = 0;
  for (unsigned n = 1; n <= last; ++n) {
    const std::filesystem::path path = folder / file_steps::numbered_name(stem, n, ext);
    int e = 0;
    const Claim claim = claim_name(temp, path.string(), method, e);
    if (claim == Claim::kTaken) continue;
    if (claim == Claim::kFailed) {
      set(error, reason(e));
      return {};
    }
    sync_folder(folder);
    return path;
  }
  set(error, file_steps::all_numbers_taken(stem, ext, last));
  return {};
}

std::unique_ptr<AppendFile> AppendFile::open(const std::string& path, bool continue_file,
                                             std::string* error) {
  const int flags =
      O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (continue_file ? O_APPEND : O_CREAT | O_EXCL);
  // O_NONBLOCK: a FIFO without a reader would otherwise hold the open; it is refused below.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, new_file_mode());
  if (fd < 0) {
    set(error, errno == EEXIST  ? "the file exists"
               : errno == ELOOP ? "the file is a link, which is not followed"
                                : reason(errno));
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    set(error, "not a regular file");
    close(fd);
    return nullptr;
  }
  // Shared, as writers do not exclude each other; it waits only for a clean-up that is
  // looking at the file. A file system without locks leaves the file unlocked.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  return std::unique_ptr<AppendFile>(new AppendFile(fd, static_cast<std::uint64_t>(info.st_size)));
}

AppendFile::~AppendFile() { close(fd_); }

bool AppendFile::append(std::string_view item, std::string* error) {
  if (stopped_) return false;
  std::size_t done = 0;
  while (done < item.size()) {
    const ssize_t n = write(fd_, item.data() + done, item.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      // A torn item would make the whole file unreadable as a script: it goes.
      if (done > 0 && ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        // The cut failed too: the torn item stays, the last thing in the file.
      }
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
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat info;
  // The exclusive lock is held to the unlink: no writer can start on the file meanwhile.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::string head(head_size, '\0');
    std::size_t got = 0;
    bool read_all = true;
    while (got < head_size) {
      const ssize_t n = read(fd, head.data() + got, head_size - got);
      if (n < 0 && errno == EINTR) continue;
      read_all = n >= 0;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    struct stat named;
    // Still the file that was looked at, not one put in its place since.
    if (read_all && ours(head) && lstat(path.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
        named.st_ino == info.st_ino)
      removed = unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

// A POSIX program keeps the standard streams it was started with.
void use_parent_console() {}

}  // namespace zin
