/*
 * Holds the steps of file writing that need no system calls of their own: the fill, flush, sync
 * and close sequence, numbered names, and failure wording, where errno 0 becomes "write failed".
 */
#include "host/file_writer_steps.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "host/file_writer.h"

namespace zin::file_steps {

std::string reason(int error) { return error != 0 ? std::strerror(error) : "write failed"; }

}  // namespace zin::file_steps

namespace zin {

std::string write_failure_reason(int error) {
  return error == ENOSPC ? "disk full" : file_steps::reason(error);
}

}  // namespace zin

namespace zin::file_steps {

std::filesystem::path folder_of(const std::filesystem::path& target) {
  const auto folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

bool fill_and_close(std::FILE* file, const std::function<bool(std::FILE*)>& write,
                    const std::function<bool()>& sync, int& error) {
  // Cleared so that a stale errno is not blamed when `write` returns false without setting one.
  errno = 0;
  bool ok = false;
  try {
    ok = write(file);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  // Taken before the steps below, which may change errno.
  error = errno;
  // `error` keeps the first reason.
  auto step = [&](bool done) {
    if (ok && !done) {
      ok = false;
      error = errno;
    }
  };
  // The flush comes before the sync, which cannot reach bytes still in the stdio buffer.
  step(std::fflush(file) == 0 && !std::ferror(file));
  step(sync());
  step(std::fclose(file) == 0);
  return ok;
}

std::string numbered_name(std::string_view stem, unsigned n, std::string_view ext) {
  // Pads to four digits but never cuts: 7 gives "-0007", 12345 gives "-12345".
  char number[16];
  std::snprintf(number, sizeof number, "-%04u", n);
  return std::string(stem) + number + std::string(ext);
}

std::string all_numbers_taken(std::string_view stem, std::string_view ext, unsigned last) {
  return "every name from " + numbered_name(stem, 1, ext) + " to " +
         numbered_name(stem, last, ext) + " is taken";
}

}  // namespace zin::file_steps
