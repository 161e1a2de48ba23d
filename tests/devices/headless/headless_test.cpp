// The headless device: the script format, and the runner driving a real program process.
#include <gtest/gtest.h>
#include <png.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_command.h"
#include "session/script.h"
#include "support/process.h"

namespace zin {
namespace {

using namespace std::literals;

// Turns parsed items into one line of text, so that a table row can state its expected result as a
// string: a key as its decimal code, the others with a prefix, a space between items. The script
// {pending 0}x reads as "pending:0 120".
std::string describe(const std::vector<ScriptItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    if (item.kind == ScriptItem::kKey) out += std::to_string(item.value);
    if (item.kind == ScriptItem::kShot) out += "shot:" + item.file;
    if (item.kind == ScriptItem::kPicture) out += "picture:" + item.file;
    if (item.kind == ScriptItem::kPending) out += "pending:" + std::to_string(item.value);
  }
  return out;
}

// The doubled backslashes leave the escapes for parse_script to read: "\\x00" is four characters
// in the script and one key, 0. The rows are string views made from literals, so a raw NUL would
// cut a row short.
TEST(ScriptTest, EveryCharacterIsAKeyExceptEscapesLineFeedsAndCommands) {
  const struct {
    std::string_view script;
    const char* items;
  } rows[] = {
      {"ab", "97 98"},
      {"\\r\\e\\t\\\\", "13 27 9 92"},
      {"\\x00\\x2D\\xff", "0 45 255"},
      {"a\nb\n", "97 98"},
      {"\r\t", "13 9"},         // real carriage returns and tabs are keys too
      {"a\r\nb\r\n", "97 98"},  // CR LF is one line end
      {"\r\r\n\r", "13 13"},
      {"{shot out/a b.png}x", "shot:out/a b.png 120"},
      {"{picture p.png}", "picture:p.png"},
      {"{pending 0}x{pending 12}\\x00", "pending:0 120 pending:12 0"},
      {"}", "125"},
      {"{# a journal}\na{#}{pending 3}{# no key}b", "97 pending:3 98"},  // comments are no keys
      {"\u2500\u2219", "196 249"},  // UTF-8 in the script is code page 437
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    std::vector<ScriptItem> items;
    std::string error;
    // A row that does not parse ends the test here, since its items would say nothing; a wrong
    // item list below is only noted and the next row still runs.
    ASSERT_TRUE(parse_script(row.script, items, error)) << error;
    EXPECT_EQ(describe(items), row.items);
  }
}

TEST(ScriptTest, RejectsWhatItCannotRead) {
  const struct {
    std::string_view script;
    const char* error;
  } rows[] = {
      {"ab\\q", "line 1: unknown escape"},
      {"\n\\x4", "line 2: \\x needs two hex digits"},
      {"\\xg0", "\\x needs two hex digits"},
      {"\\", "lone backslash"},
      {"{shot a.png", "unclosed {"},
      {"{shot a\n.png}", "unclosed {"},
      {"{shot }", "unknown command"},
      {"a\r\n\r\n\\q", "line 3: unknown escape"},
      {"{pending}x", "line 1: {pending N} needs a number"},
      {"\n{pending abc}x", "line 2: {pending N} needs a number"},
      {"{pending -1}x", "needs a number"},
      {"{pending 1234567890}x", "needs a number"},
      {"{pendingx}x", "unknown command"},
      {"{wait 3}", "unknown command"},
      {"{pending 3}", "line 1: {pending N} must be followed by a key"},
      {"\n{pending 3}{shot a}x", "line 2: {pending N} must be followed by a key"},
      {"\xC4", "not UTF-8"},
      {"\u20AC", "code page 437 does not have"},
  };
  {
    std::vector<ScriptItem> items;
    std::string error;
    // "shot " takes five bytes, so a name cut by five fills the command to exactly
    // kMaxScriptCommand bytes, which is accepted; the whole name is five bytes over and refused.
    const std::string long_name(kMaxScriptCommand, 'a');
    EXPECT_TRUE(parse_script("{shot " + long_name.substr(5) + "}", items, error)) << error;
    EXPECT_FALSE(parse_script("{shot " + long_name + "}", items, error));
    EXPECT_EQ(error, "line 1: a command longer than 4096 bytes");
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    std::vector<ScriptItem> items;
    std::string error;
    EXPECT_FALSE(parse_script(row.script, items, error));
    // The expected text need only occur in the message, so some rows leave out the line number.
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
}

// What one run of the probe left behind: its exit status and the full text of both output streams,
// read back from files in the scratch directory.
struct Outcome {
  int status;
  std::string out, err;
};

// Gives each test a directory named after it, which holds the script, the captured output and the
// shots. Nothing is removed after a test, so its files can be looked at until the next run of that
// test.
class HeadlessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(ZIN_BINARY_DIR) / "tests" / "platform-scratch" /
           (std::string("headless.") + info->name());
    // Files of an earlier run must go first: an old shot could pass for a new one, and copy_file
    // below fails when its target already exists.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(ZIN_SOURCE_DIR "/data/SUPERVGA.BGI", dir_ / "SUPERVGA.BGI");
  }

  // Splits at white space, so no single argument can contain a blank, and an empty string starts
  // the probe with no arguments.
  Outcome run_args(const std::string& args) {
    std::vector<std::string> words;
    std::istringstream split(args);
    for (std::string w; split >> w;) words.push_back(w);
    const int status =
        test::run_process(HEADLESS_PROBE, words, dir_, dir_ / "stdout.txt", dir_ / "stderr.txt");
    return {status, read("stdout.txt"), read("stderr.txt")};
  }
#ifndef _WIN32
  // Through the shell, with `prefix` setting up the probe's process first (POSIX only).
  Outcome run_shell(const std::string& args, const std::string& prefix) {
    // The prefix runs in the same shell after the cd, so limits and traps set there are inherited
    // by the probe. It must bring its own separator: "; " after a command, or a blank after a
    // variable assignment.
    const std::string command = "cd '" + dir_.string() + "' && " + prefix +
                                test::shell_command_for(HEADLESS_PROBE) + " " + args +
                                " >stdout.txt 2>stderr.txt";
    // std::system returns a wait status, not an exit code, so it has to be unpacked; -1 stands for
    // a shell that did not exit normally.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read("stdout.txt"), read("stderr.txt")};
  }
#endif
  // Binary mode keeps the script's line ends as the test wrote them. The stream is a temporary,
  // closed at the end of its statement, so the file is complete before the probe opens it.
  Outcome run(std::string_view script) {
    std::ofstream(dir_ / "script.txt", std::ios::binary) << script;
    return run_args("script.txt");
  }
  // A file that cannot be opened reads as an empty string, so a test that must tell a missing file
  // from an empty one has to ask the file system.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

TEST_F(HeadlessRunnerTest, BadArgumentsOrScriptsGiveStatus2) {
  const struct {
    const char* args;
    const char* err;
  } rows[] = {{"", "SCRIPT is required"},
              {"a b", "unexpected argument b"},
              {"missing.txt", "cannot read script missing.txt"},
              {".", "cannot read script ."}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const Outcome r = run_args(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    // The probe prints "probe" before anything else, so empty output shows that it was never
    // entered.
    EXPECT_EQ(r.out, "");
  }
  const Outcome r = run("a\\q");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("script.txt: line 1: unknown escape"), std::string::npos) << r.err;
}

TEST_F(HeadlessRunnerTest, KeysReachTheProgramAndItsOutputReachesStandardOutput) {
  // The raw line feed after \e gives no key, while \x00 arrives as key 0. Q makes the probe return
  // 7.
  const Outcome r = run("a\\r\\e\n\\t\\\\\\x00\\x2D\u2500Q");
  EXPECT_EQ(r.status, 7);  // the program's own status
  EXPECT_EQ(r.out, "probe\nkey 97\nkey 13\nkey 27\nkey 9\nkey 92\nkey 0\nkey 45\nkey 196\n");
}

TEST_F(HeadlessRunnerTest, WaitingPastTheEndOfTheScriptEndsWithStatus3) {
  // The first D takes 12 from the typed line and the second takes the 34 left on it; the third has
  // nothing to read, so the run ends there without a third "int" line.
  const Outcome r = run("D12 34\\rDD");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "probe\nint 1 12\nint 1 34\n");
  EXPECT_NE(r.err.find("script ended"), std::string::npos);
}

TEST_F(HeadlessRunnerTest, ADrawingCallWithGraphicsClosedPrintsTheLibraryErrorAndEnds255) {
  // G opens graphics, C closes it, and P then calls putpixel. The probe makes no check of its own,
  // so the message and the status come from the library.
  const Outcome r = run("GCP");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "probe\n\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n");
}

TEST_F(HeadlessRunnerTest, PendingKeysArriveAfterTheGivenNumberOfKbhitCalls) {
  // The probe counts from 1 and adds one for each kbhit call that finds no key: {pending 0} gives
  // 1, {pending 5} gives 6.
  const Outcome r = run("B{pending 0}aB{pending 5}b{pending 3}x");
  EXPECT_EQ(r.status, 3);
  // The program waits for x before polling: a {pending N} it did not poll through is typed.
  EXPECT_EQ(r.out, "probe\npolls 1\nkey 97\npolls 6\nkey 98\nkey 120\n");
}

// The script is read as the program goes: millions of keys cost no more memory than a few.
// (Held whole, as items, they took about 40 bytes each.)
TEST_F(HeadlessRunnerTest, AScriptOfMillionsOfKeysRunsInBoundedMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: the peak memory of a child comes from getrusage";
#else
  // 4,000,000 / 99 is 40,404 lines, so 3,999,996 keys are written. At 40 bytes each they would
  // take about 160 MB, far above the 64 MB allowed below.
  constexpr long kKeys = 4'000'000;
  {
    std::ofstream script(dir_ / "script.txt", std::ios::binary);
    const std::string line = std::string(99, 'S') + "\n";
    for (long i = 0; i < kKeys / 99; ++i) script << line;
    script << "D12\\r{shot end.txt}Q";
  }
  // Under AddressSanitizer freed memory is held back for a while; a small hold shows what
  // the program itself keeps.
  const Outcome r = run_shell(
      "script.txt", "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=4\" ");
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out, "probe\nint 1 12\n");
  rusage usage{};
  // Gives the peak of the largest child waited for so far, not a sum. The shell counts too, as
  // would a bigger child started earlier by this test process.
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kB at most, for " << kKeys << " keys";
  RecordProperty("peak_rss_kb", std::to_string(usage.ru_maxrss));
#endif
}

TEST_F(HeadlessRunnerTest, TextShotIsTheScreenAsUtf8) {
  const Outcome r = run("\u2500{shot text.txt}");
  EXPECT_EQ(r.status, 3);
  // Two printed rows and 23 empty ones make the 25 rows of the text screen, each ended by a line
  // feed and without trailing blanks.
  EXPECT_EQ(read("text.txt"), "probe\nkey 196\n" + std::string(23, '\n'));
}

TEST_F(HeadlessRunnerTest, GraphicsShotIsAnIndexedPngWithThePalette) {
  const Outcome r = run("G{shot picture.png}Q");
  ASSERT_EQ(r.status, 7) << r.err;

  std::FILE* file = std::fopen((dir_ / "picture.png").string().c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value, which ends the
  // test.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  // No transform is asked for, so the rows keep palette indices instead of colours.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  EXPECT_EQ(png_get_image_width(png, info), 320u);
  EXPECT_EQ(png_get_image_height(png, info), 200u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  ASSERT_EQ(count, 256);
  // Widens a 6-bit palette level to 8 bits by repeating its top two bits at the bottom: 0 stays 0,
  // 50 becomes 203 and 63 becomes 255.
  const auto to8 = [](int c) { return (c << 2) | (c >> 4); };
  // The expected levels repeat the formula of the probe's G command. For 200 they are 8, 50 and
  // 55, stored as 32, 203 and 223.
  for (const int i : {0, 5, 63, 200, 250, 255}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(colours[i].red, to8(i & 63));
    EXPECT_EQ(colours[i].green, to8((i >> 2) & 63));
    EXPECT_EQ(colours[i].blue, to8(63 - (i & 63)));
  }
  EXPECT_EQ(colours[63].red, 255);
  png_bytepp rows = png_get_rows(png, info);
  // Rows are indexed by y, then x. The probe set only (0, 0) and (319, 199), so the neighbour is
  // still 0. The rows belong to info and must be read before it is destroyed.
  EXPECT_EQ(rows[0][0], 5);
  EXPECT_EQ(rows[0][1], 0);
  EXPECT_EQ(rows[199][319], 250);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
}

// {picture FILE}: the screen as the last drawing (kbhit calls in graphics mode) left it.
TEST_F(HeadlessRunnerTest, PictureIsTheLastFinishedDrawing) {
  Outcome r = run("{picture none.png}Q");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("line 1: cannot write picture none.png: no picture drawn yet"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.png"));
  // Drawn, then changed after the drawing: the picture is as the drawing left it.
  r = run("GB{pending 2}SP{shot shot.png}{picture picture.png}Q");
  ASSERT_EQ(r.status, 7) << r.err;
  // Two polls find nothing and the third finds S, which does nothing. P then changes the corner
  // pixel from 5 to 1 with no poll after it, so the shot has the change and the picture does not.
  EXPECT_EQ(r.out, "probe\npolls 3\n");
  const std::string shot = read("shot.png"), picture = read("picture.png");
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  EXPECT_NE(shot, picture);  // putpixel(0, 0, 1) came after the drawing
}

TEST_F(HeadlessRunnerTest, AShotThatCannotBeWrittenEndsWithStatus4) {
  const Outcome r = run("{shot no/such/dir/a.txt}Q");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot write shot no/such/dir/a.txt: No such file or directory"),
            std::string::npos)
      << r.err;
}

// A disk that fills up while the PNG is written (a file size limit of 1 KiB stands in for
// it) leaves the earlier shot of that name as it was, and no temporary file.
TEST_F(HeadlessRunnerTest, AShotOnAFullDiskLeavesTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: a file size limit (ulimit -f) stands in for a full disk";
#else
  std::ofstream(dir_ / "shot.png", std::ios::binary) << "the old shot";
  // R fills the screen with pseudo-random colours, which hardly compress, so the PNG is sure to
  // pass the limit.
  std::ofstream(dir_ / "script.txt", std::ios::binary) << "GR{shot shot.png}Q";
  // With XFSZ ignored, a write past the limit fails with an error instead of killing the probe.
  // The limit holds for stdout.txt and stderr.txt as well, so the output has to stay short.
  const Outcome r = run_shell("script.txt", "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("cannot write shot shot.png: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(read("shot.png"), "the old shot");
  // A temporary file left behind would show by a name that begins with a dot.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
#endif
}

}  // namespace
}  // namespace zin
