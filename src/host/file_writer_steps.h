#pragma once
// What the POSIX and Windows file writers share: the system calls differ, the order of the
// steps and the words for failures do not.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zin::file_steps {

inline void set(std::string* out, std::string text) {
  if (out != nullptr) *out = std::move(text);
}

// strerror's text, or a plain "write failed" where a step failed without saying why.
std::string reason(int error);

// The folder a new file for `target` is made in: its own, or the current one.
std::filesystem::path folder_of(const std::filesystem::path& target);

// Runs `write` on the open temporary file, then flushes it, puts it on disk with `sync`
// and closes it. Every step runs, so the file is closed whatever failed. True when all
// succeeded; otherwise `error` is the errno of the first failure (0 if none was set).
bool fill_and_close(std::FILE* file, const std::function<bool(std::FILE*)>& write,
                    const std::function<bool()>& sync, int& error);

// "<stem>-NNNN<ext>".
std::string numbered_name(std::string_view stem, unsigned n, std::string_view ext);

// What write_numbered_file says when every number up to `last` is taken.
std::string all_numbers_taken(std::string_view stem, std::string_view ext, unsigned last);

}  // namespace zin::file_steps
