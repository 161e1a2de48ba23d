#pragma once
// What the tests need of the operating system, the same on Linux and Windows: scratch
// folders and child processes with their output in files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zin::test {

// A new, empty folder in the system's temporary folder: `prefix` and a random suffix.
std::filesystem::path make_scratch_folder(std::string_view prefix);

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `program` with `args` in `folder`, standard input empty, standard output into
// `out` and standard error into `err` (kept as the caller's when empty), with the caller's
// environment and the variables of `environment` set; killed after `time_limit_seconds`
// (0: no limit). Returns the exit status, 128 + the signal if a signal ended it (137 for
// the time limit), -1 if it could not be started.
int run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& folder, const std::filesystem::path& out,
                const std::filesystem::path& err = {}, const Environment& environment = {},
                int time_limit_seconds = 0);

// Sets the variable in this process's environment, or removes it for std::nullopt.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// The variable that holds the user's own data folder: APPDATA on Windows, else XDG_DATA_HOME.
const char* user_data_variable();

}  // namespace zin::test
