#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zin {

// Puts standard output and standard error in binary mode where the C library has a text
// mode (Windows), so that "\n" is written as one line feed on every system.
void use_binary_standard_streams();

// Exit status when standard output could not be written (a full disk, a closed pipe).
inline constexpr int kOutputFailedStatus = 6;

// Writes `bytes` to standard output and flushes them; the first failure is kept.
void write_standard_output(std::string_view bytes);

// After a last flush: why standard output could not be written, if it could not.
std::optional<std::string> standard_output_failure();

}  // namespace zin
