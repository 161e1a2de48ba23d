#pragma once
// A keyboard and screen for the platform's own tests: keys typed from a string, the
// program's output collected, a fresh screen model for every test.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/screen_model.h"

namespace zin::test {

// Thrown when the program waits for a key no test typed: a read that should not wait.
struct NoMoreKeys : std::runtime_error {
  NoMoreKeys() : std::runtime_error("the program waited for a key") {}
};

class TypedKeys : public Device {
 public:
  // Keys in script style: "\r" is Enter; a "\x00" byte gives the key code 0.
  void type(std::string_view keys) {
    for (const char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  }
  void wait_for_key() override {
    if (keys_.empty()) throw NoMoreKeys();
    ScreenModel::instance().push_key(keys_.front());
    keys_.pop_front();
  }
  void poll() override { ++polls; }
  void mode_changed() override { ++mode_changes; }
  void output(std::string_view bytes) override { out += bytes; }

  std::string out;
  int polls = 0;
  int mode_changes = 0;

 private:
  std::deque<int> keys_;
};

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model().reset();
    model().set_device(&keys);
  }
  void TearDown() override { model().reset(); }

  static ScreenModel& model() { return ScreenModel::instance(); }

  // Opens `mode` with our own driver file; true if graphics are open afterwards.
  static bool open_mode(int mode, const char* path = ZIN_SOURCE_DIR "/data") {
    int driver = installuserdriver("SUPERVGA", nullptr);
    initgraph(&driver, &mode, path);
    return model().graphics_open();
  }

  static std::uint8_t pixel(int x, int y) { return model().pixels()[y * model().width() + x]; }

  // Row `row` (1-based) of the text screen, trailing blanks cut.
  static std::string text_row(int row) {
    std::string line(
        reinterpret_cast<const char*>(model().text()) + (row - 1) * ScreenModel::kTextColumns,
        ScreenModel::kTextColumns);
    return line.erase(line.find_last_not_of(' ') + 1);
  }

  // A scratch directory of this test's own, emptied first.
  static std::filesystem::path scratch_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    const auto dir = std::filesystem::path(ZIN_BINARY_DIR) / "tests" / "platform-scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }

  TypedKeys keys;
};

}  // namespace zin::test
