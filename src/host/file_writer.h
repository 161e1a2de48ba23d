#pragma once
// host/: what we need of the operating system: files, data-file search, PNG output.
// Writing files without losing one: the content goes to a temporary file in the target's
// folder, is synced to disk, and only then takes the target's name. A failure at any step
// leaves whatever was there before exactly as it was.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zin {

// Writes `target` through a temporary file in its folder (mkstemp), fsync, rename over
// the target only when complete. On failure the temporary is removed, an existing target
// is untouched, false is returned and `error` says why (strerror text). `write` returns
// false when it could not produce the content.
bool write_file_atomically(const std::filesystem::path& target,
                           const std::function<bool(std::FILE*)>& write, std::string* error);

// Whether write_file_atomically could write `target` now: nothing but a regular file has
// its name, and its folder takes a new file (an empty temporary is made and removed).
// Asked before work that would be lost; false and `error` (the system's reason) if not.
bool can_write_file(const std::filesystem::path& target, std::string* error);
// Whether `folder` takes a new file, the same way.
bool can_create_in(const std::filesystem::path& folder, std::string* error);

// The next free "<stem>-NNNN<ext>" (from 0001 up to `last`) in `folder`, claimed without
// following links and without replacing anything (a dangling link takes its number too);
// the content goes through the same temp+fsync path and is linked into place with
// no-replace semantics. Empty path and `error` when every number is taken or writing fails.
std::filesystem::path write_numbered_file(const std::filesystem::path& folder,
                                          std::string_view stem, std::string_view ext,
                                          const std::function<bool(std::FILE*)>& write,
                                          std::string* error, unsigned last = 9999);

// A file that grows by whole items (a recording, a journal): an item is written whole or not
// at all. At the first failed or short write the file is cut back to the end of the last
// whole item and nothing more is written to it. While it is open the file is locked (an
// advisory lock, which remove_unused_file respects): a clean-up never takes it.
class AppendFile {
 public:
  // Creates `path` (never replacing anything, never following a link), or with
  // `continue_file` appends to the regular file there. Null and `error` on failure.
  static std::unique_ptr<AppendFile> open(const std::string& path, bool continue_file,
                                          std::string* error);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // False once an append has failed; `error` then says why ("disk full", or the system's
  // reason), the first time only.
  bool append(std::string_view item, std::string* error);
  bool stopped() const { return stopped_; }

 private:
  AppendFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;  // the end of the last whole item
  bool stopped_ = false;
};

// Removes `path` if it is a regular file of this user's (not a link) that no AppendFile
// holds and whose first `head_size` bytes (fewer in a shorter file) `ours` accepts: a
// clean-up that never takes a file in use, nor one another program wrote. False when the
// file is left.
bool remove_unused_file(const std::filesystem::path& path, std::size_t head_size,
                        const std::function<bool(std::string_view head)>& ours);

// Why a write failed, for the user: "disk full" for a full disk, else the system's words.
std::string write_failure_reason(int error);

}  // namespace zin
