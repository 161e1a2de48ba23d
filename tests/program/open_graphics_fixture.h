#pragma once
// A fresh screen model, the current directory moved to a scratch directory that holds the
// shipped driver file, and graphics open in mode 0.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "support/process.h"

namespace zin::test {

inline std::filesystem::path shipped(std::string_view name) {
  return std::filesystem::path(ZIN_SOURCE_DIR) / "data" / name;
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Palettes as plain triples, which compare and print without help.
using Entry = std::array<int, 3>;
using Palette = std::vector<Entry>;

inline Palette entries(const std::array<Rgb6, 256>& palette) {
  Palette out;
  for (const Rgb6& c : palette) out.push_back({c.r, c.g, c.b});
  return out;
}

inline Palette grey_ramp() {
  Palette grey;
  for (int i = 0; i < 256; ++i) grey.push_back({i >> 2, i >> 2, i >> 2});
  return grey;
}

class ScratchDirectory {
 public:
  ScratchDirectory() : path_(make_scratch_folder("zin-graphics-")) {}
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class OpenGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenModel::instance().reset();
    Parameters = {};
    std::strcpy(Parameters.driver_name, "SUPERVGA");
    std::strcpy(Parameters.map_filename, "TEST.MAP");
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::copy_file(shipped("SUPERVGA.BGI"), scratch_.path() / "SUPERVGA.BGI");
    std::filesystem::current_path(scratch_.path());
  }

  void TearDown() override {
    std::filesystem::current_path(previous_directory_);
    ScreenModel::instance().reset();
  }

  // Opens mode 0 without touching the palette, then marks every entry, so that a load which
  // leaves an entry unwritten shows.
  void open_mode_0() {
    int driver = installuserdriver("SUPERVGA", nullptr);
    int mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_TRUE(ScreenModel::instance().graphics_open());
    for (int i = 0; i < 256; ++i) setrgbpalette(i, 63, 0, 63);
  }

  Palette palette() const { return entries(ScreenModel::instance().palette()); }

  ScratchDirectory scratch_;
  std::filesystem::path previous_directory_;
};

}  // namespace zin::test
