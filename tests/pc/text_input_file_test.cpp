// The text input file stream of the palette map reader: integer extraction with the base
// from the prefix, 16-bit storage, and a failure that sticks.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <optional>
#include <vector>

#include "pc/pc_fixture.h"

namespace zin::test {
namespace {

using namespace std::literals;
using TextInputFileTest = PlatformTest;

std::string blanks_then(long blanks, std::string_view text) {
  return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(text);
}

TEST_F(TextInputFileTest, ExtractsIntegersAsTheirPrefixSays) {
  constexpr std::optional<int> kFails;  // nothing assigned, the stream no longer good
  const struct {
    const char* name;
    std::string content;
    std::vector<std::optional<int>> extractions;
  } cases[] = {
      {"decimal, blanks and line ends", " 12\n\t 34\r\n56\n", {12, 34, 56, kFails}},
      {"010 is octal", "010 0777", {8, 511}},
      {"08 is 0 and then 8", "08 09", {0, 8, 0, 9}},
      {"hexadecimal", "0x1F 0X1f 0xffff", {31, 31, -1}},
      {"signs", "-5 +7 -0x10 -010", {-5, 7, -16, -8}},
      {"low 16 bits", "70000 65535 -32769 4294967297", {4464, -1, 32767, 1}},
      {"a number ending the file stays good", "255", {255, kFails}},
      {"failure sticks", "1 abc 2 3", {1, kFails, kFails, kFails}},
      {"a sign alone", "- 5", {kFails, kFails}},
      {"0x without hex digits leaves the x", "0xg", {0, kFails}},
      {"empty file", "", {kFails}},
      {"Ctrl-Z ends the file", "1\x1a 2", {1, kFails}},
      {"a NUL byte is not a number", "1 \0 2"s, {1, kFails}},
      {"the first MiB is read", blanks_then(TextInputFile::kMaxBytes - 4, "12 3"), {12, 3}},
      {"what lies past it is not", blanks_then(TextInputFile::kMaxBytes - 2, "12 3"), {12, kFails}},
  };
  const auto file = scratch_dir() / "numbers.map";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary) << c.content;
    TextInputFile in(file.string().c_str());
    EXPECT_TRUE(in.good());
    for (std::size_t i = 0; i < c.extractions.size(); ++i) {
      SCOPED_TRACE(i);
      std::int16_t value = 1234;
      in >> value;
      const auto& want = c.extractions[i];
      EXPECT_EQ(in.good(), want.has_value());
      EXPECT_EQ(value, want.value_or(1234));
    }
  }
}

TEST_F(TextInputFileTest, AFileThatCannotBeOpenedIsNotGood) {
  const auto dir = scratch_dir();
#ifdef _WIN32
  // A folder or a device (NUL would read as empty for ever) is not read.
  const std::filesystem::path odd[] = {dir / "missing.map", dir, "NUL"};
#else
  const auto fifo = dir / "fifo.map";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // A folder, a FIFO (which would wait for a writer) or a device is not read.
  const std::filesystem::path odd[] = {dir / "missing.map", dir, fifo, "/dev/zero"};
#endif
  for (const auto& name : odd) {
    SCOPED_TRACE(name);
    TextInputFile in(name.string().c_str());
    std::int16_t value = 1234;
    in >> value >> value;
    EXPECT_FALSE(in.good());
    EXPECT_EQ(value, 1234);
  }
}

}  // namespace
}  // namespace zin::test
