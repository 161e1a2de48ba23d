/*
 * Gives each test a clean screen model and zeroed parameters, and opens graphics from driver files
 * in a scratch folder. The folder is made once for a suite and shared by its tests; open_mode
 * looks there both for the copied driver and for those added by write_driver.
 */
#pragma once
// Graphics opened through the platform with our driver file, from a private directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "support/process.h"

class OpenScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    driver_dir_ = new std::filesystem::path(zin::test::make_scratch_folder("zin-render-"));
    std::filesystem::copy_file(std::filesystem::path(ZIN_SOURCE_DIR) / "data" / "SUPERVGA.BGI",
                               *driver_dir_ / "SUPERVGA.BGI");
  }
  // Leaves the pointer null, so that the next suite deriving from this class starts with its own
  // folder.
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*driver_dir_);
    delete driver_dir_;
    driver_dir_ = nullptr;
  }
  void SetUp() override {
    zin::ScreenModel::instance().reset();
    Parameters = {};
  }
  void TearDown() override { zin::ScreenModel::instance().reset(); }

  // Opens the mode (0 = 320x200, 3 = 640x480, 5 = 1024x768) with the standard parameters.
  void open_mode(int mode, const char* driver_name = "SUPERVGA") {
    int driver = installuserdriver(driver_name, nullptr);
    initgraph(&driver, &mode, driver_dir_->string().c_str());
    // Returns from this helper only; the calling test goes on after the failure.
    ASSERT_TRUE(zin::ScreenModel::instance().graphics_open()) << "mode " << mode;
    Parameters.video_mode = static_cast<std::int16_t>(mode);
    reset_parameters();
  }

  // A driver of our own with one mode 0 of the given size.
  static void write_driver(const char* name, int width, int height) {
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // open_mode reads it.
    std::ofstream(*driver_dir_ / (std::string(name) + ".BGI"))
        << "0 " << width << ' ' << height << '\n';
  }

  // Rows lie one after another: on a 640-wide screen (5, 2) is index 2 * 640 + 5 = 1285.
  static unsigned pixel(int x, int y) {
    const auto& screen = zin::ScreenModel::instance();
    return screen.pixels()[static_cast<std::size_t>(y) * screen.width() + x];
  }
  static std::size_t pixel_count() {
    const auto& screen = zin::ScreenModel::instance();
    return static_cast<std::size_t>(screen.width()) * screen.height();
  }

 private:
  static inline std::filesystem::path* driver_dir_ = nullptr;
};
