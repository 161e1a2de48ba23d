// The command lines of both programs: what is stored, and what ends the program at once.
#include "apps/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zin {
namespace {

// What one run of the parser gave. status is empty when the program is to go on, and otherwise
// holds the status to exit with.
struct Parsed {
  std::optional<int> status;
  CommandLine line;
  std::string out, err;
};

Parsed parse(Program program, std::vector<std::string> words) {
  // This word stands where argv has the program's name. The mistakes test expects program_name()
  // at the start of a message, so this word must not show there.
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  // The pointers go into the strings of words, so that vector must not change from here on. The
  // null at the end is not counted in argc, as in main().
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parsed p;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  p.status = parse_command_line(program, static_cast<int>(words.size()), argv.data(), p.line);
  // Taking the captured text also ends the capture, so both streams are restored before a failed
  // check prints.
  p.out = ::testing::internal::GetCapturedStdout();
  p.err = ::testing::internal::GetCapturedStderr();
  return p;
}

// Puts a whole CommandLine on one line, so that one comparison catches a field set by mistake as
// well as one that was missed. The first three fields are written even when empty, the others when
// set; resume goes by its flag, so --resume without a file gives a bare "resume=".
std::string describe(const CommandLine& c) {
  return "script=" + c.script + " record=" + c.record + " replay=" + c.replay +
         (c.fullscreen ? " fullscreen" : "") + (c.echo ? " echo" : "") + (c.raw ? " raw" : "") +
         (c.picture.empty() ? "" : " picture=" + c.picture) +
         (c.then.empty() ? "" : " then=" + c.then) +
         (c.poster.empty() ? "" : " poster=" + c.poster + ":" + c.poster_out) +
         (c.no_journal ? " no-journal" : "") + (c.resume ? " resume=" + c.resume_file : "") +
         (c.geometry.empty() ? "" : " geometry=" + c.geometry);
}

TEST(CommandLineTest, StoresWhatItIsGiven) {
  // The rows pin down some choices: a lone word is the script for the headless program, even
  // p.png, and the picture for the window; a repeated option keeps its last value, as
  // 700x333+50+60 replaces 1x1; after -- a word with a dash is an argument. --poster takes the
  // size as its own argument, and the two words after it are the picture and the output.
  const struct {
    Program program;
    std::vector<std::string> words;
    const char* parsed;
  } rows[] = {
      {Program::kHeadless, {"s.txt"}, "script=s.txt record= replay="},
      {Program::kHeadless, {"--", "-odd name"}, "script=-odd name record= replay="},
      {Program::kHeadless, {"-"}, "script=- record= replay="},  // standard input
      {Program::kHeadless, {"--raw", "s.txt"}, "script=s.txt record= replay= raw"},
      {Program::kWindow, {}, "script= record= replay="},
      {Program::kWindow,
       {"--record", "a.keys", "--replay=b.keys", "--fullscreen", "--echo"},
       "script= record=a.keys replay=b.keys fullscreen echo"},
      {Program::kWindow, {"--record", "a", "--record", "b"}, "script= record=b replay="},
      {Program::kWindow,
       {"p.png", "--no-journal"},
       "script= record= replay= picture=p.png no-journal"},
      {Program::kWindow, {"--resume"}, "script= record= replay= resume="},
      {Program::kWindow,
       {"--geometry", "1x1", "--geometry=700x333+50+60"},
       "script= record= replay= geometry=700x333+50+60"},
      {Program::kWindow, {"--resume=j.txt"}, "script= record= replay= resume=j.txt"},
      {Program::kHeadless, {"p.png", "--then", "s.txt"}, "script=p.png record= replay= then=s.txt"},
      {Program::kHeadless,
       {"--poster", "3840x2160", "p.png", "out.png"},
       "script=p.png record= replay= poster=3840x2160:out.png"},
      // As with getopt, an option's argument is the next word whatever it looks like.
      {Program::kWindow, {"--record", "--echo"}, "script= record=--echo replay="},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parsed);
    const Parsed p = parse(row.program, row.words);
    // A row wrongly refused shows the parser's own message here.
    EXPECT_EQ(p.status, std::nullopt) << p.err;
    EXPECT_EQ(describe(p.line), row.parsed);
    EXPECT_EQ(p.out + p.err, "");
  }
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputWithStatus0) {
  for (Program program : {Program::kWindow, Program::kHeadless}) {
    const std::string name = program_name(program);
    SCOPED_TRACE(name);
    // Help is checked by fragments, which leaves its wording free, while the version line further
    // down must match whole.
    Parsed p = parse(program, {"--help"});
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.out.find("Usage: " + name + " [OPTIONS]"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("--version"), std::string::npos);
    EXPECT_NE(p.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(parse(program, {"-h"}).out, p.out);

    p = parse(program, {"--version"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, name + " " + program_version() + "\n");
    EXPECT_EQ(p.err, "");
  }
  const std::string window_help = parse(Program::kWindow, {"--help"}).out;
  // The window's help must list these; the headless program refuses --record, as a row of the next
  // test shows.
  for (const char* option : {"--record FILE", "--replay FILE", "--fullscreen", "--echo"})
    EXPECT_NE(window_help.find(option), std::string::npos) << option;
  EXPECT_NE(parse(Program::kHeadless, {"--help"}).out.find("SCRIPT"), std::string::npos);
}

TEST(CommandLineTest, AMistakeIsNamedOnOneLineThenTheHintWithStatus2) {
  // The first line of the message must contain `named`. An empty argument counts as a missing one,
  // for --replay= and for SCRIPT alike, and -- makes no room for a second word.
  const struct {
    Program program;
    std::vector<std::string> words;
    const char* named;
  } rows[] = {
      {Program::kWindow, {"--bogus"}, "unknown option --bogus"},
      {Program::kWindow, {"--fullscreen", "-q"}, "unknown option -q"},
      {Program::kWindow, {"a.png", "b.png"}, "unexpected argument b.png"},
      {Program::kHeadless, {"a.png", "out.png"}, "unexpected argument out.png"},
      {Program::kHeadless, {"--poster", "64x64", "a.png"}, "--poster needs FILE.png and OUT.png"},
      {Program::kWindow, {"--record"}, "--record"},
      {Program::kWindow, {"--replay="}, "--replay"},
      {Program::kHeadless, {}, "SCRIPT"},
      {Program::kHeadless, {""}, "SCRIPT"},
      {Program::kHeadless, {"--bogus"}, "unknown option --bogus"},
      {Program::kHeadless, {"a", "b"}, "unexpected argument b"},
      {Program::kHeadless, {"a", "--", "b"}, "unexpected argument b"},
      {Program::kHeadless, {"--record", "x", "a"}, "unknown option --record"},
  };
  for (const auto& row : rows) {
    const std::string name = program_name(row.program);
    SCOPED_TRACE(name + " " + row.named);
    const Parsed p = parse(row.program, row.words);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "");
    const std::size_t end = p.err.find('\n');
    // The split below needs a real position: with npos, end + 1 wraps to 0 and the whole text
    // would be compared with the hint.
    ASSERT_NE(end, std::string::npos) << p.err;
    const std::string first = p.err.substr(0, end);
    // Searching backwards from position 0 can match nowhere but at the start, so this tests the
    // prefix.
    EXPECT_EQ(first.rfind(name + ": ", 0), 0u) << first;
    EXPECT_NE(first.find(row.named), std::string::npos) << first;
    // Equality on all that is left shows that the hint is the second line and that nothing follows
    // it.
    EXPECT_EQ(p.err.substr(end + 1), "Try '" + name + " --help' for more information.\n");
  }
}

}  // namespace
}  // namespace zin
