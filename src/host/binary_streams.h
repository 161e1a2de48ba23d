#pragma once

namespace zin {

// Puts standard output and standard error in binary mode where the C library has a text
// mode (Windows), so that "\n" is written as one line feed on every system.
void use_binary_standard_streams();

}  // namespace zin
