#pragma once
// Runs zintavor-headless on a script as a real process, in a scratch folder holding the
// driver file and the palettes, and reads back what it wrote.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zin::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;               // palette indices, row by row
  std::array<std::array<int, 3>, 256> palette{};  // 6-bit components

  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint64_t hash() const;  // FNV-1a over size and indices
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  void write_file(const std::string& name, const std::string& contents) const;

  // A run still going after this long is killed (status 128 + 9).
  static constexpr int kTimeLimitSeconds = 60;

  // Runs the script; fills status(), out() and err().
  void run(const std::string& script);
  // Runs zintavor-headless with these arguments, in dir().
  void run_args(const std::vector<std::string>& args);
  std::string read(const std::string& name) const;
  int status() const { return status_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // A text shot as written, with trailing empty lines cut.
  std::string text(const std::string& name) const;
  Picture picture(const std::string& name) const;

  // Keeps the folder for a look after a failure.
  void keep() { keep_ = true; }

 private:
  std::filesystem::path dir_;
  int status_ = -1;
  std::string out_;
  std::string err_;
  bool keep_ = false;
};

// A golden file from tests/sessions/data, trailing empty lines cut.
std::string golden(const std::string& name);

}  // namespace zin::test
