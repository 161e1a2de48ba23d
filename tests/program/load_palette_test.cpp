#include <filesystem>
#include <string>
#include <vector>

#include "program/open_graphics.h"
#include "program/open_graphics_fixture.h"

namespace zin::test {
namespace {

// 256 triples, all distinct from the grey ramp at their own index.
Palette sample_triples(int count) {
  Palette triples;
  for (int i = 0; i < count; ++i) triples.push_back({i % 256, 255 - i % 256, (i * 37) & 255});
  return triples;
}

std::string map_text(const Palette& triples, const char* line_end = "\n",
                     bool last_line_end = true) {
  std::string text;
  for (std::size_t i = 0; i < triples.size(); ++i) {
    const Entry& t = triples[i];
    text += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
    if (last_line_end || i + 1 < triples.size()) text += line_end;
  }
  return text;
}

Palette divided_by_4(Palette triples) {
  for (Entry& t : triples)
    for (int& c : t) c >>= 2;
  return triples;
}

struct MapCase {
  const char* name;
  std::string content;
  Palette from_file;  // the leading entries that come from the file; the rest are grey
};

std::vector<MapCase> map_cases() {
  const Palette full = sample_triples(256);
  std::string with_word = map_text(full);
  with_word.insert(with_word.find('\n'), " Sunset");
  return {
      {"FullFile", map_text(full), divided_by_4(full)},
      {"CrLfLineEnds", map_text(full, "\r\n"), divided_by_4(full)},
      {"NoLineEndAfterLastNumber", map_text(full, "\n", false), divided_by_4(full)},
      {"MoreThan256TriplesRestIgnored", map_text(sample_triples(300)) + "junk 1 2\n",
       divided_by_4(full)},
      {"OneTripleALineIsOnlyLayout",
       "0 4 8 12\n16\n20 24 28 32\t\v\f   36 40 44",
       {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}},
      {"WordAfterFirstTriple", with_word, {{0, 63, 0}}},
      {"NumberRunningIntoAWord", "4 8 12\n16 20 24abc\n28 32 36\n", {{1, 2, 3}, {4, 5, 6}}},
      // 08 is 0 and then 8, so every later triple starts one number early.
      {"LeadingZeroEightShiftsLaterTriples",
       "08 16 24\n32 40 48\n56 64 72\n",
       {{0, 2, 4}, {6, 8, 10}, {12, 14, 16}}},
      {"OctalHexAndSigns", "010 0x10 0X1f\n+12 -0 0100\n", {{2, 4, 7}, {3, 0, 16}}},
      {"ShortFileWithPartialTriple", "4 8 12\n16 20 24\n28 32\n", {{1, 2, 3}, {4, 5, 6}}},
      {"EmptyFile", "", {}},
      {"OnlyWhiteSpace", " \r\n\t\n", {}},
      {"WordFirst", "GAMMA1\n0 0 0\n", {}},
      // The shift keeps the sign; the palette keeps the low 6 bits of what it is given,
      // and the stream the low 16 bits of the number.
      {"NegativeAndOutOfRange",
       "-1 -4 -5\n256 300 1023\n32767 -32768 65540\n-256 -252 -3\n",
       {{63, 63, 62}, {0, 11, 63}, {63, 0, 1}, {0, 1, 63}}},
  };
}

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class LoadPaletteTest : public OpenGraphicsTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(LoadPaletteTest, EntriesFromTheFileThenGrey) {
  write_file("TEST.MAP", GetParam().content);
  open_mode_0();
  load_palette();
  Palette expected = grey_ramp();
  std::copy(GetParam().from_file.begin(), GetParam().from_file.end(), expected.begin());
  EXPECT_EQ(palette(), expected);
}

INSTANTIATE_TEST_SUITE_P(MapFiles, LoadPaletteTest, ::testing::ValuesIn(map_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// How many files the process holds open, where the system lists them (Linux); -1 elsewhere.
int open_descriptors() {
#ifdef __linux__
  std::error_code error;
  std::filesystem::directory_iterator fds("/proc/self/fd", error);
  if (error) return -1;
  return static_cast<int>(std::distance(fds, std::filesystem::directory_iterator{}));
#else
  return -1;  // under wine, /proc would list the files of wine's own process
#endif
}

TEST_F(OpenGraphicsTest, MissingFileGivesTheGreyRampAndEveryLoadClosesItsFile) {
  open_mode_0();
  const int before = open_descriptors();
  load_palette();
  EXPECT_EQ(palette(), grey_ramp());

  write_file("TEST.MAP", map_text(sample_triples(256)));
  for (int i = 0; i < 3; ++i) load_palette();
  EXPECT_EQ(palette(), divided_by_4(sample_triples(256)));
  EXPECT_EQ(open_descriptors(), before);
  // Windows keeps a file that a stream holds open from being deleted.
  EXPECT_TRUE(std::filesystem::remove("TEST.MAP"));
}

TEST_F(OpenGraphicsTest, NameFillingTheWholeFieldIsReadNoFurther) {
  const std::string name(sizeof Parameters.map_filename, 'M');
  write_file(name, "4 8 12\n");
  std::memcpy(Parameters.map_filename, name.data(), name.size());
  Parameters.graph_driver = 0x4141;  // the next field, in case a reader runs on into it
  open_mode_0();
  load_palette();
  Palette expected = grey_ramp();
  expected[0] = {1, 2, 3};
  EXPECT_EQ(palette(), expected);
}

}  // namespace
}  // namespace zin::test
