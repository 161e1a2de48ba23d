// The POSIX side of input_file.h and file_writer.h; a port to another system replaces this
// file alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/file_writer.h"
#include "host/file_writer_steps.h"
#include "host/input_file.h"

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

// Writes the content to a new temporary file in `folder` and syncs it. Its path, or empty
// with `error` (nothing is left behind then).
std::string write_temporary(const std::filesystem::path& folder,
                            const std::function<bool(std::FILE*)>& write, std::string* error) {
  std::string path = (folder / ".zintavor-XXXXXX").string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    set(error, reason(errno));
    return {};
  }
  fchmod(fd, new_file_mode());
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int e = errno;
    close(fd);
    unlink(path.c_str());
    set(error, reason(e));
    return {};
  }
  int e = 0;
  const bool ok = file_steps::fill_and_close(
      file, write, [fd] { return fsync(fd) == 0; }, e);
  if (!ok) {
    unlink(path.c_str());
    set(error, reason(e));
    return {};
  }
  return path;
}

enum class Claim { kDone, kTaken, kFailed };

// Gives the finished temporary the name `name` unless something (a file, a folder, a link,
// dangling or not) already has it. Tries the atomic no-replace rename, then a hard link,
// then, on file systems with neither, an exclusive create of the name renamed over.
// `method` remembers the first of the three the file system supports.
Claim claim_name(const std::string& temp, const std::string& name, int& method, int& error) {
  for (;;) {
    if (method == 0) {
#ifdef RENAME_NOREPLACE
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::kDone;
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
      if (link(temp.c_str(), name.c_str()) == 0) {
        unlink(temp.c_str());
        return Claim::kDone;
      }
      if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
        method = 2;
        continue;
      }
    } else {
      const int fd =
          open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode());
      if (fd >= 0) {
        close(fd);
        // The name is ours now: an empty file that the rename replaces.
        if (rename(temp.c_str(), name.c_str()) == 0) return Claim::kDone;
        error = errno;
        unlink(name.c_str());
        return Claim::kFailed;
      }
    }
    if (errno == EEXIST) return Claim::kTaken;
    error = errno;
    return Claim::kFailed;
  }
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

bool write_file_atomically(const std::filesystem::path& target,
                           const std::function<bool(std::FILE*)>& write, std::string* error) {
  const auto folder = folder_of(target);
  const std::string temp = write_temporary(folder, write, error);
  if (temp.empty()) return false;
  if (rename(temp.c_str(), target.c_str()) != 0) {
    set(error, reason(errno));
    unlink(temp.c_str());
    return false;
  }
  sync_folder(folder);
  return true;
}

std::filesystem::path write_numbered_file(const std::filesystem::path& folder,
                                          std::string_view stem, std::string_view ext,
                                          const std::function<bool(std::FILE*)>& write,
                                          std::string* error, unsigned last) {
  const std::string temp = write_temporary(folder, write, error);
  if (temp.empty()) return {};
  int method = 0;
  for (unsigned n = 1; n <= last; ++n) {
    const std::filesystem::path path = folder / file_steps::numbered_name(stem, n, ext);
    int e = 0;
    const Claim claim = claim_name(temp, path.string(), method, e);
    if (claim == Claim::kTaken) continue;
    if (claim == Claim::kFailed) {
      set(error, reason(e));
      unlink(temp.c_str());
      return {};
    }
    sync_folder(folder);
    return path;
  }
  unlink(temp.c_str());
  set(error, file_steps::all_numbers_taken(stem, ext, last));
  return {};
}

}  // namespace zin
