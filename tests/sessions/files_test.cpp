// The files the program reads and writes, as a user meets them: palettes and driver files
// that are not regular files, typed entries with Tabs, scripts with CR LF line ends.
#include <gtest/gtest.h>
#include <png.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
  if (kind == "dangling") fs::create_symlink("gone.map", path);
  if (kind == "loop") fs::create_symlink(name, path);
#endif
  if (kind == "folder") fs::create_directory(path);
}

// FIFOs, device files and links are POSIX's; a folder stands for them everywhere. A link
// that leads nowhere is found, not passed over for a file further on.
struct OddKind {
  const char* kind;
  const char* reason;
};
#ifdef _WIN32
const OddKind kOddKinds[] = {{"folder", "not a regular file"}};
#else
const OddKind kOddKinds[] = {{"fifo", "not a regular file"},
                             {"folder", "not a regular file"},
                             {"device", "not a regular file"},
                             {"dangling", "a link that leads nowhere"},
                             {"loop", "Too many levels of symbolic links"}};
#endif

TEST(InputFiles, APaletteThatIsNotARegularFileGivesGreysAtOnce) {
  for (const auto [kind, reason] : kOddKinds) {
    SCOPED_TRACE(kind);
    for (const bool at_start : {true, false}) {
      Session s;
      // At start-up the default map is the odd file; later one named with "p".
      replace_with(s, at_start ? "GAMMA1.MAP" : "ODD.MAP", kind);
      s.run(std::string(at_start ? "" : "pODD.MAP\\r") + "\\r{shot p.png}\\ex");
      EXPECT_EQ(s.status(), 0);
      EXPECT_NE(s.err().find(
                    std::string(at_start ? "cannot read GAMMA1.MAP: " : "cannot read ODD.MAP: ") +
                    reason + "; drawing in greys"),
                std::string::npos)
          << s.err();
      const Picture p = s.picture("p.png");
      for (int i = 1; i < 256; ++i) {
        ASSERT_EQ(p.palette[i], (std::array<int, 3>{i >> 2, i >> 2, i >> 2})) << i;
      }
    }
  }
}

#ifdef __linux__
// A read that fails is not the end of the file: it is said, and the greys start there.
// /proc/self/mem is a regular file whose first page cannot be read (EIO).
TEST(InputFiles, APaletteReadErrorIsSaidAndGivesGreys) {
  Session s;
  s.run("p/proc/self/mem\\r\\r{shot p.png}\\ex");
  EXPECT_EQ(s.status(), 0);
  // Said once, though the program opens the palette each time it opens graphics.
  EXPECT_EQ(s.err(),
            "zintavor-headless: cannot read /proc/self/mem: Input/output error; drawing in "
            "greys\n");
  const Picture p = s.picture("p.png");
  for (int i = 1; i < 256; ++i) {
    ASSERT_EQ(p.palette[i], (std::array<int, 3>{i >> 2, i >> 2, i >> 2})) << i;
  }
}
#endif

// The palette's name as typed, in code page 437, reads back from the PNG as it was.
TEST(InputFiles, APictureKeepsThePalettesNameBeyondAscii) {
  Session s;
  s.write_file("\xC3\x84rger\xC2\xBD.MAP", read_file(s.dir() / "GAMMA1.MAP"));
  s.run("p\xC3\x84rger\xC2\xBD.MAP\\r\\r{shot p.png}\\ex");
  ASSERT_EQ(s.status(), 0) << s.err();
  std::FILE* file = std::fopen((s.dir() / "p.png").string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_read_info(png, info);
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  std::string palette;
  for (int i = 0; i < count; ++i) {
    if (std::string(texts[i].key) == "Palette") palette = texts[i].text;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  EXPECT_EQ(palette, "\xC3\x84rger\xC2\xBD.MAP");
}

TEST(InputFiles, ADriverFileThatIsNotARegularFileEndsAtTheFirstPaletteWrite) {
  for (const auto [kind, reason] : kOddKinds) {
    SCOPED_TRACE(kind);
    Session s;
    replace_with(s, "SUPERVGA.BGI", kind);
    s.run("x");
    EXPECT_EQ(s.status(), 255);
    EXPECT_EQ(s.out(), kFatal);
    EXPECT_NE(s.err().find(std::string("cannot read SUPERVGA.BGI: ") + reason), std::string::npos)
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

// A recording names the window's saves zintavor-NNNN.png (.txt for a text screen); replayed,
// they take the next free number, so neither the window's files nor an earlier replay's are
// replaced. Other names are the script's own and are written over.
TEST(Scripts, NumberedNamesReplayAsTheNextFreeNumber) {
  Session s;
  s.write_file("zintavor-0001.png", "the window's");
  s.write_file("mine.png", "old");
  const std::string script =
      "{shot zintavor-0001.txt}\\r\\e{picture zintavor-0001.png}\\r{shot zintavor-0002.png}"
      "{shot mine.png}\\ex";
  s.run(script);
  ASSERT_EQ(s.status(), 0) << s.err();
  EXPECT_NE(s.err().find("line 1: zintavor-0001.png written as zintavor-0002.png\n"),
            std::string::npos)
      << s.err();
  EXPECT_NE(s.err().find("line 1: zintavor-0002.png written as zintavor-0003.png\n"),
            std::string::npos)
      << s.err();
  EXPECT_EQ(read_file(s.dir() / "zintavor-0001.png"), "the window's");
  EXPECT_EQ(s.picture("zintavor-0002.png").width, 320);
  EXPECT_NE(s.text("zintavor-0001.txt").find("Parameter Setup"), std::string::npos);
  EXPECT_NE(read_file(s.dir() / "mine.png"), "old");
  s.run(script);  // again: new numbers, nothing replaced
  EXPECT_EQ(s.status(), 0) << s.err();
  EXPECT_NE(s.err().find("zintavor-0001.txt written as zintavor-0002.txt"), std::string::npos);
  EXPECT_TRUE(fs::exists(s.dir() / "zintavor-0005.png"));
  EXPECT_FALSE(fs::exists(s.dir() / "zintavor-0006.png"));
}

#ifndef _WIN32
// A shot or picture onto something that is not a regular file ends the run with status 4
// and leaves it as it was.
TEST(Scripts, AShotOntoAFifoOrALinkIsRefused) {
  Session s;
  ASSERT_EQ(mkfifo((s.dir() / "fifo").c_str(), 0644), 0);
  s.write_file("real.png", "mine");
  fs::create_symlink("real.png", s.dir() / "link.png");
  for (const std::string target : {"fifo", "link.png", "/dev/null"}) {
    for (const char* kind : {"shot", "picture"}) {
      SCOPED_TRACE(target + " " + kind);
      s.run(std::string("\\r\\e{") + kind + " " + target + "}x");
      EXPECT_EQ(s.status(), 4);
      EXPECT_NE(
          s.err().find("cannot write " + std::string(kind) + " " + target + ": not a regular file"),
          std::string::npos)
          << s.err();
    }
  }
  EXPECT_EQ(fs::symlink_status(s.dir() / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::read_symlink(s.dir() / "link.png"), "real.png");
  EXPECT_EQ(read_file(s.dir() / "real.png"), "mine");
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}
#endif

#ifndef _WIN32
// Output that cannot be written is not lost in silence: a message and status 6, from the
// end of the program, the end of the script, and the window (--echo or not).
TEST(Scripts, AFullStandardOutputEndsWithStatus6) {
  Session s;
  s.write_file("bye.script", "x");
  s.write_file("ends.script", "");
  struct Row {
    fs::path program;
    std::vector<std::string> args;
    const char* message;
  };
  std::vector<Row> rows = {
      {ZIN_HEADLESS, {"bye.script"}, "zintavor-headless: cannot write standard output: "},
      {ZIN_HEADLESS, {"ends.script"}, "zintavor-headless: cannot write standard output: "},
  };
#ifdef ZIN_WINDOW
  rows.push_back(
      {ZIN_WINDOW, {"--replay", "bye.script"}, "zintavor: cannot write standard output: "});
  rows.push_back({ZIN_WINDOW,
                  {"--echo", "--replay", "bye.script"},
                  "zintavor: cannot write standard output: "});
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back() + " " + row.args.front());
    const fs::path err = s.dir() / "err.txt";
    const int status = run_process(row.program, row.args, s.dir(), "/dev/full", err,
                                   {{"SDL_VIDEODRIVER", "dummy"}}, Session::kTimeLimitSeconds);
    EXPECT_EQ(status, 6);
    EXPECT_NE(read_file(err).find(std::string(row.message) + "No space left on device"),
              std::string::npos)
        << read_file(err);
  }
}
#endif

#ifdef ZIN_WINDOW
// zintavor --replay reads its script as it goes, as zintavor-headless does: a 10 MB script
// (1.3 million items the window passes over, then "x") costs no more memory than a short one.
TEST(Scripts, TheWindowsReplayStreamsItsScript) {
  Session s;
  std::string big;
  for (std::size_t i = 0; i < 10u * 1024 * 1024 / 8; ++i) big += "{shot a}";
  s.write_file("big.script", big + "x");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    if (chdir(s.dir().c_str()) != 0) _exit(126);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    execl(ZIN_WINDOW, "zintavor", "--replay", "big.script", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::fprintf(stderr, "(peak memory of the replay: %ld KB)\n", usage.ru_maxrss);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(usage.ru_maxrss, 50 * 1024);  // KB
#endif
}
#endif

#ifndef _WIN32
// The renderer's warning starts with the name of the program that runs it.
TEST(Scripts, ABadThreadCountIsSaidInTheProgramsName) {
  Session s;
  setenv("ZINTAVOR_THREADS", "many", 1);
  s.run("\\r");
  unsetenv("ZINTAVOR_THREADS");
  EXPECT_EQ(s.err().find("zintavor-headless: ZINTAVOR_THREADS=many is not a whole number"), 0u)
      << s.err();
}
#endif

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
