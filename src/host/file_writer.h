#pragma once
// host/: what we need of the operating system: files, data-file search, PNG output.
// Writing files without losing one: the content goes to a temporary file in the target's
// folder, is synced to disk, and only then takes the target's name. A failure at any step
// leaves whatever was there before exactly as it was.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zin {

// Writes `target` through a temporary file in its folder (mkstemp), fsync, rename over
// the target only when complete. On failure the temporary is removed, an existing target
// is untouched, false is returned and `error` says why (strerror text). `write` returns
// false when it could not produce the content.
bool write_file_atomically(const std::filesystem::path& target,
                           const std::function<bool(std::FILE*)>& write, std::string* error);

// The next free "<stem>-NNNN<ext>" (from 0001 up to `last`) in `folder`, claimed without
// following links and without replacing anything (a dangling link takes its number too);
// the content goes through the same temp+fsync path and is linked into place with
// no-replace semantics. Empty path and `error` when every number is taken or writing fails.
std::filesystem::path write_numbered_file(const std::filesystem::path& folder,
                                          std::string_view stem, std::string_view ext,
                                          const std::function<bool(std::FILE*)>& write,
                                          std::string* error, unsigned last = 9999);

}  // namespace zin
