/*
 * Checks the palette files in two ways: each is parsed here by strict rules and compared with what
 * load_palette makes of it, and the whole set is compared byte for byte with fresh output of the
 * generator script.
 */
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "program/open_graphics.h"
#include "program/open_graphics_fixture.h"

namespace zin::test {
namespace {

const char* const kShipped[] = {"GAMMA1.MAP", "FIRE.MAP", "OCEAN.MAP", "BANDS.MAP", "GREY.MAP"};

// Binary mode keeps line endings as they are, so the comparison is of bytes. A file that cannot be
// opened reads as empty text.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShippedPaletteTest : public OpenGraphicsTest,
                           public ::testing::WithParamInterface<const char*> {};

// Plain decimal only: a leading zero would be read as octal, and anything after the three
// numbers would turn the rest of the palette grey.
TEST_P(ShippedPaletteTest, LoadsWholeFromTheFile) {
  const std::string text = read_text(shipped(GetParam()));
  const std::regex layout("(0|[1-9][0-9]*) (0|[1-9][0-9]*) (0|[1-9][0-9]*)");
  // getline would accept a last line without its newline, so that is checked here.
  ASSERT_TRUE(!text.empty() && text.back() == '\n');
  std::istringstream lines(text);
  Palette expected;
  for (std::string line; std::getline(lines, line);) {
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(line, numbers, layout)) << "line " << expected.size() + 1;
    Entry e;
    for (int k = 0; k < 3; ++k) {
      // Index 0 is the whole match; the three numbers start at 1.
      e[k] = std::stoi(numbers[k + 1]);
      ASSERT_LE(e[k], 255) << "line " << expected.size() + 1;
      // The palette holds 6-bit levels: 255 becomes 63, and 7 becomes 1.
      e[k] >>= 2;
    }
    expected.push_back(e);
  }
  ASSERT_EQ(expected.size(), 256u);

  std::strcpy(Parameters.map_filename, GetParam());
  // Copied under its bare name, the one given in map_filename.
  std::filesystem::copy_file(shipped(GetParam()), GetParam());
  open_mode_0();
  load_palette();
  EXPECT_EQ(palette(), expected);
  // Holds for GREY.MAP as well; otherwise falling back to the grey ramp could pass for a load.
  EXPECT_NE(palette(), grey_ramp());

  // Points inside the set (255) must stand apart from every outside colour.
  for (int i = 1; i < 255; ++i) {
    // The largest difference in a single channel, on the 0 to 63 scale: (3, 9, 2) against (0, 0,
    // 0) gives 9 and passes.
    int distance = 0;
    for (int k = 0; k < 3; ++k)
      distance = std::max(distance, std::abs(expected[i][k] - expected[255][k]));
    EXPECT_GE(distance, 8) << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedPaletteTest, ::testing::ValuesIn(kShipped),
                         [](const auto& info) {
                           // Test names may not contain a dot, so "FIRE.MAP" becomes "FIRE".
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The files in data/ are the generator's output, not edited by hand.
TEST(ShippedPalettes, AreWhatTheGeneratorWrites) {
#ifdef _WIN32
  GTEST_SKIP() << "the generator is a Linux build tool; the Linux build checks its output";
#endif
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  ScratchDirectory out;
  const std::string command =
      "python3 " ZIN_SOURCE_DIR "/tools/make_palettes.py " + out.path().string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The loop looks only at files the script wrote, so the count is what catches one it left out.
  std::size_t generated = 0;
  for (const auto& file : std::filesystem::directory_iterator(out.path())) {
    SCOPED_TRACE(file.path().filename());
    EXPECT_EQ(read_text(file.path()), read_text(shipped(file.path().filename().string())));
    ++generated;
  }
  EXPECT_EQ(generated, std::size(kShipped));
}

}  // namespace
}  // namespace zin::test
