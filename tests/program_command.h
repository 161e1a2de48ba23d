#pragma once
// How a test starts one of our programs as a process. A cross build runs its tests under an
// emulator, and the programs they start are foreign binaries too, which the kernel cannot
// run by itself: the emulator's words (ZIN_TEST_EMULATOR, space-separated) go first.
#include <sstream>
#include <string>
#include <vector>

namespace zin::test {

// The words that run `program` on this machine; arguments follow them.
inline std::vector<std::string> command_for(const std::string& program) {
  std::vector<std::string> words;
#ifdef ZIN_TEST_EMULATOR
  std::istringstream emulator(ZIN_TEST_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
#endif
  words.push_back(program);
  return words;
}

// The same for a shell command line: each word in single quotes.
inline std::string shell_command_for(const std::string& program) {
  std::string line;
  for (const std::string& word : command_for(program)) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// argv for execv and posix_spawn, pointing into `words`.
inline std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace zin::test
