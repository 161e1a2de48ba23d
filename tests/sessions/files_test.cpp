// The files the program reads and writes, as a user meets them: palettes and driver files
// that are not regular files, typed entries with Tabs, scripts with CR LF line ends.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_command.h"
#include "sessions/session.h"
#include "support/process.h"

namespace zin::test {
namespace {

namespace fs = std::filesystem;

constexpr char kFatal[] = "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts a FIFO, a folder or a device where a data file is looked for.
void replace_with(const Session& s, const std::string& name, const std::string& kind) {
  const fs::path path = s.dir() / name;
  fs::remove(path);
#ifndef _WIN32
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  }
  if (kind == "device") fs::create_symlink("/dev/zero", path);
#endif
  if (kind == "folder") fs::create_directory(path);
}

// FIFOs and device files are POSIX's; a folder stands for them everywhere.
#ifdef _WIN32
const char* const kOddKinds[] = {"folder"};
#else
const char* const kOddKinds[] = {"fifo", "folder", "device"};
#endif

TEST(InputFiles, APaletteThatIsNotARegularFileGivesGreysAtOnce) {
  for (const char* kind : kOddKinds) {
    SCOPED_TRACE(kind);
    for (const bool at_start : {true, false}) {
      Session s;
      // At start-up the default map is the odd file; later one named with "p".
      replace_with(s, at_start ? "GAMMA1.MAP" : "ODD.MAP", kind);
      s.run(std::string(at_start ? "" : "pODD.MAP\\r") + "\\r{shot p.png}\\ex");
      EXPECT_EQ(s.status(), 0);
      EXPECT_NE(s.err().find(at_start ? "cannot read GAMMA1.MAP: not a regular file"
                                      : "cannot read ODD.MAP: not a regular file"),
                std::string::npos)
          << s.err();
      const Picture p = s.picture("p.png");
      for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(p.palette[i], (std::array<int, 3>{i >> 2, i >> 2, i >> 2})) << i;
      }
    }
  }
}

TEST(InputFiles, ADriverFileThatIsNotARegularFileEndsAtTheFirstPaletteWrite) {
  for (const char* kind : kOddKinds) {
    SCOPED_TRACE(kind);
    Session s;
    replace_with(s, "SUPERVGA.BGI", kind);
    s.run("x");
    EXPECT_EQ(s.status(), 255);
    EXPECT_EQ(s.out(), kFatal);
    EXPECT_NE(s.err().find("cannot read SUPERVGA.BGI: not a regular file"), std::string::npos)
        << s.err();
  }
}

TEST(InputFiles, ADriverFileTooBigForATableIsRejected) {
  Session s;
  std::string table = read_file(s.dir() / "SUPERVGA.BGI");
  table += std::string(64 * 1024, '\n');
  s.write_file("SUPERVGA.BGI", table);
  s.run("x");
  EXPECT_EQ(s.status(), 255);
  EXPECT_EQ(s.out(), kFatal);
  EXPECT_NE(s.err().find("SUPERVGA.BGI is not a driver table"), std::string::npos) << s.err();
}

// Tab in a typed entry stays in the line, echoed up to the next multiple of 8, and ends the
// number or word before it; what follows is taken by the next entry without waiting.
TEST(TypedEntries, TabSeparatesNumbersAndWords) {
  Session s;
  s.run("b3\\t4{shot typing.txt}\\ri{shot numbers.txt}pA.MAP\\tB.MAP\\rp{shot words.txt}x");
  EXPECT_EQ(s.status(), 0);
  std::istringstream typing(s.text("typing.txt"));
  std::string row;
  for (int i = 0; i < 4; ++i) std::getline(typing, row);
  EXPECT_EQ(row, "      b.    Bailout Value            = 3        4");
  const std::string numbers = s.text("numbers.txt");
  EXPECT_NE(numbers.find("Bailout Value            = 3\n"), std::string::npos) << numbers;
  EXPECT_NE(numbers.find("Maximum Iterations       = 4\n"), std::string::npos) << numbers;
  const std::string words = s.text("words.txt");
  EXPECT_NE(words.find(".MAP-Filename   = B.MAP\n"), std::string::npos) << words;
}

// The same session written with CR LF line ends, as editors on other systems save it.
TEST(Scripts, CrLfLineEndsRunTheSameSessionAsLineFeeds) {
  const std::string lf = read_file(fs::path(ZIN_SOURCE_DIR) / "tests/sessions/data/demo.script");
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_NE(crlf, lf);
  Session a, b;
  a.run(lf);
  b.run(crlf);
  EXPECT_EQ(a.status(), 0);
  EXPECT_EQ(b.status(), a.status());
  EXPECT_EQ(b.out(), a.out());
  int shots = 0;
  for (const auto& entry : fs::directory_iterator(a.dir())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("demo_")) continue;
    ++shots;
    EXPECT_EQ(read_file(b.dir() / name), read_file(entry.path())) << name;
  }
  EXPECT_EQ(shots, 8);
}

TEST(Scripts, ErrorsNameTheLine) {
  Session s;
  s.run("\\r\r\n\r\n{pending many}x");
  EXPECT_EQ(s.status(), 2);
  EXPECT_NE(s.err().find("session.script: line 3: {pending N} needs a number"), std::string::npos)
      << s.err();
  EXPECT_EQ(s.out(), "");  // a bad script runs nothing
  s.run("\\r\n\n{shot missing/p.png}\\ex");
  EXPECT_EQ(s.status(), 4);
  EXPECT_NE(s.err().find("session.script: line 3: cannot write shot missing/p.png: "
                         "No such file or directory"),
            std::string::npos)
      << s.err();
}

// The terminal gets the screen as UTF-8 rows, each row and read-out on a line of its own;
// --raw keeps the program's own code page 437 bytes, as byte-for-byte comparisons need.
TEST(Scripts, StandardOutputIsUtf8RowsOrRawBytes) {
  Session s;
  s.run("\\r+\\ex");
  EXPECT_EQ(s.status(), 0);
  EXPECT_TRUE(s.out().starts_with("     * Zintavor Parameter Setup *\n     \u2500\u2500"))
      << s.out();
  EXPECT_NE(s.out().find("\nim= [0.050658, 0.821066]\nre= [-0.505025, 0.399498]\n     * Zintavor"),
            std::string::npos)
      << s.out();
  EXPECT_TRUE(s.out().ends_with("      x.    Exit Program\nBye!\n"));

  s.write_file("raw.script", "x");
  const fs::path out = s.dir() / "raw.out";
  ASSERT_EQ(run_process(ZIN_HEADLESS, {"--raw", "raw.script"}, s.dir(), out), 0);
  const std::string raw = read_file(out);
  EXPECT_TRUE(raw.starts_with("     * Zintavor Parameter Setup *\n     \xC4\xC4")) << raw;
  EXPECT_TRUE(raw.ends_with("Bye!\n"));
}

#ifndef _WIN32
// A script given on purpose as a pipe, or as "-" for standard input, is read whole, checked,
// then run; only the data files refuse FIFOs.
TEST(Scripts, APipeOrStandardInputIsReadAsTheScript) {
  Session s;
  // Through the shell, bounded in time; a cross build's emulator goes first.
  const auto run_shell = [&](const std::string& line) {
    const std::string command =
        "cd '" + s.dir().string() + "' && timeout 60 sh -c '" + line + "' >piped.out 2>piped.err";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  std::string headless;  // the command, quoted for the inner sh -c '...'
  for (const char c : shell_command_for(ZIN_HEADLESS))
    headless += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const auto out = [&] { return read_file(s.dir() / "piped.out"); };
  const auto err = [&] { return read_file(s.dir() / "piped.err"); };

  ASSERT_EQ(run_shell("printf x | " + headless + " -"), 0) << err();
  EXPECT_TRUE(out().starts_with("     * Zintavor Parameter Setup *\n     \u2500")) << out();
  EXPECT_TRUE(out().ends_with("Exit Program\nBye!\n")) << out();

  ASSERT_EQ(run_shell("mkfifo keys && (printf {pending >keys &) && " + headless + " keys"), 2);
  EXPECT_NE(err().find("zintavor-headless: keys: line 1:"), std::string::npos) << err();
  EXPECT_EQ(out(), "");  // checked whole before anything runs

  s.write_file("keys.txt", "\\r{shot a.png}\\ex");
  ASSERT_EQ(run_shell("cat keys.txt | " + headless + " -"), 0) << err();
  EXPECT_EQ(s.picture("a.png").width, 320);
}
#endif

}  // namespace
}  // namespace zin::test
