#pragma once
// What the tests need of the operating system, the same on Linux and Windows: scratch
// folders and child processes with their output in files.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zin::test {

// A new, empty folder in the system's temporary folder: `prefix` and a random suffix.
std::filesystem::path make_scratch_folder(std::string_view prefix);

// Runs `program` with `args` in `folder`, standard input empty, standard output into
// `out` and standard error into `err` (kept as the caller's when empty). Returns the exit
// status, 128 + the signal if a signal ended it, -1 if it could not be started.
int run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& folder, const std::filesystem::path& out,
                const std::filesystem::path& err = {});

}  // namespace zin::test
