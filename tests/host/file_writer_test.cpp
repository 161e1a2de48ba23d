// Writing files: complete or not at all, never through a link, never over an existing name.
#include "host/file_writer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "pc/pc_fixture.h"

namespace zin {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name in the folder, sorted, so a temporary left behind shows.
std::string listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + " ";
  return out;
}

auto writes(std::string text) {
  return [text](std::FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  };
}

class FileWriterTest : public test::PlatformTest {};

TEST_F(FileWriterTest, WritesTheWholeFileWithTheUsualPermissions) {
  const auto dir = scratch_dir();
  std::string error;
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", writes("new"), &error)) << error;
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", writes("newer"), &error)) << error;
  EXPECT_EQ(slurp(dir / "a.txt"), "newer");
  EXPECT_EQ(listing(dir), "a.txt ");
#ifdef _WIN32
  // Windows files have no mode bits: the file must simply not be read-only.
  EXPECT_NE(fs::status(dir / "a.txt").permissions() & fs::perms::owner_write, fs::perms::none);
#else
  const mode_t mask = umask(022);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
#endif
}

TEST_F(FileWriterTest, AFailedWriteLeavesTheTargetAsItWasAndNoTemporary) {
  const auto dir = scratch_dir();
  std::ofstream(dir / "keep.png", std::ios::binary) << "precious";
  fs::create_directory(dir / "folder");
  const auto half_then_fail = [](std::FILE* file) {
    std::fputs("half", file);
    return false;
  };
  const struct {
    fs::path target;
    std::function<bool(std::FILE*)> write;
    const char* error;
  } rows[] = {
      {dir / "keep.png", half_then_fail, "write failed"},
      {dir / "folder", writes("x"), "not a regular file"},
      {dir / "no" / "such.png", writes("x"), "No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    std::string error;
    EXPECT_FALSE(write_file_atomically(row.target, row.write, &error));
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
  EXPECT_EQ(slurp(dir / "keep.png"), "precious");
  EXPECT_EQ(listing(dir), "folder keep.png ");
}

// The disk fills up in the middle of the file: the kernel refuses the write (a file size
// limit in a child process stands in for a full disk; that limit is POSIX's).
TEST_F(FileWriterTest, ADiskThatFillsUpMidFileLeavesTheTargetAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: a file size limit (setrlimit) stands in for a full disk";
#else
  const auto dir = scratch_dir();
  const std::string old(3000, 'o');
  std::ofstream(dir / "shot.png", std::ios::binary) << old;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written =
        write_file_atomically(dir / "shot.png", writes(std::string(64 * 1024, 'n')), &error);
    _exit(!written && error == "File too large" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(dir / "shot.png"), old);
  EXPECT_EQ(listing(dir), "shot.png ");
#endif
}

#ifndef _WIN32
// What is not a regular file is never replaced, written through or followed: a FIFO, a
// device, a socket-like oddity, a link to a file, to a folder or to nothing.
TEST_F(FileWriterTest, ATargetThatIsNotARegularFileIsRefusedAndLeftAsItWas) {
  const auto dir = scratch_dir();
  std::ofstream(dir / "real.png", std::ios::binary) << "real";
  fs::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink(dir / "real.png", dir / "to-file");
  fs::create_symlink(dir / "sub", dir / "to-folder");
  fs::create_symlink(dir / "nothing", dir / "dangling");
  fs::create_symlink("loop", dir / "loop");
  std::vector<std::string> names = {"fifo", "to-file", "to-folder", "dangling", "loop"};
  // A device node of our own, where we may make one: /dev/null itself is never risked.
  const bool device =
      geteuid() == 0 && mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (device) names.push_back("null");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    struct stat before, after;
    ASSERT_EQ(lstat((dir / name).c_str(), &before), 0);
    std::string error;
    EXPECT_FALSE(write_file_atomically(dir / name, writes("new"), &error));
    EXPECT_EQ(error, "not a regular file");
    ASSERT_EQ(lstat((dir / name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  EXPECT_EQ(slurp(dir / "real.png"), "real");
  EXPECT_EQ(fs::read_symlink(dir / "to-file"), dir / "real.png");
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
  std::string expected = "dangling fifo loop ";
  if (device) expected += "null ";
  EXPECT_EQ(listing(dir), expected + "real.png sub to-file to-folder ");
  if (!device) std::fprintf(stderr, "(no device node checked: making one needs root)\n");
}

// Saves killed at any moment: a numbered save leaves nothing or its whole file, never an
// empty name nor a temporary; a save over a file leaves the old or the new one, and at
// worst a temporary that the next save into the folder removes.
TEST_F(FileWriterTest, AKilledSaveLeavesNoTemporaryAndNoEmptyName) {
  const auto dir = scratch_dir();
  const std::string content(64 * 1024, 'c');
  const auto slow = [&content](std::FILE* file) {
    for (std::size_t i = 0; i < content.size(); i += 4096) {
      if (std::fwrite(content.data() + i, 1, 4096, file) != 4096 || std::fflush(file) != 0)
        return false;
    }
    return true;
  };
  unsigned seed = 12345;
  int whole = 0;
  for (int run = 0; run < 100; ++run) {
    const bool numbered = run % 2 == 0;
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!numbered) std::ofstream(dir / "a.png", std::ios::binary) << "old";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      if (numbered) _exit(write_numbered_file(dir, "zintavor", ".png", slow, &error).empty());
      _exit(!write_file_atomically(dir / "a.png", slow, &error));
    }
    seed = seed * 1103515245u + 12345u;
    usleep((seed >> 16) % 1500);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    SCOPED_TRACE(run);
    if (numbered) {
      const std::string names = listing(dir);
      ASSERT_TRUE(names.empty() || names == "zintavor-0001.png ") << names;
      if (!names.empty()) {
        ASSERT_EQ(slurp(dir / "zintavor-0001.png"), content);
        ++whole;
      }
    } else {
      const std::string now = slurp(dir / "a.png");
      ASSERT_TRUE(now == "old" || now == content) << now.size();
      std::string error;
      ASSERT_TRUE(write_numbered_file(dir, "b", ".png", writes("b"), &error).string().size())
          << error;
      ASSERT_EQ(listing(dir), "a.png b-0001.png ");
    }
  }
  std::fprintf(stderr, "(%d of 50 killed numbered saves had finished)\n", whole);
}

// A temporary whose writer has ended is removed by the next save into its folder; one of a
// running process, or one not named as ours, is left.
TEST_F(FileWriterTest, TemporariesOfEndedWritersAreRemovedByTheNextSave) {
  const auto dir = scratch_dir();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string ended = ".zintavor-" + std::to_string(child) + "-123-abcdef";
  const std::string parent = ".zintavor-" + std::to_string(getppid()) + "-0-abcdef";
  const std::string other = ".zintavor-" + std::to_string(child) + "-123-x";
  for (const auto& name : {ended, parent, other}) std::ofstream(dir / name) << "t";
  fs::create_directory(dir / (".zintavor-" + std::to_string(child) + "-1-folder"));
  std::string error;
  ASSERT_EQ(write_numbered_file(dir, "z", ".png", writes("z"), &error), dir / "z-0001.png");
  EXPECT_FALSE(fs::exists(dir / ended));
  EXPECT_TRUE(fs::exists(dir / parent));
  EXPECT_TRUE(fs::exists(dir / other));
  EXPECT_TRUE(fs::is_directory(dir / (".zintavor-" + std::to_string(child) + "-1-folder")));
}
#endif

TEST_F(FileWriterTest, NumberedNamesSkipFilesAndLinksAndReplaceNothing) {
  const auto dir = scratch_dir();
  std::ofstream(dir / "zintavor-0001.png") << "first";
#ifdef _WIN32
  // Links need a privilege on Windows (and mingw's library makes none): a folder takes it.
  fs::create_directory(dir / "zintavor-0002.png");
#else
  fs::create_symlink(dir / "elsewhere.png", dir / "zintavor-0002.png");  // dangling
#endif
  std::string error;
  EXPECT_EQ(write_numbered_file(dir, "zintavor", ".png", writes("A"), &error, 4),
            dir / "zintavor-0003.png")
      << error;
  EXPECT_EQ(write_numbered_file(dir, "zintavor", ".png", writes("B"), &error, 4),
            dir / "zintavor-0004.png")
      << error;
  EXPECT_EQ(write_numbered_file(dir, "zintavor", ".png", writes("C"), &error, 4), fs::path());
  EXPECT_EQ(error, "every name from zintavor-0001.png to zintavor-0004.png is taken");

  EXPECT_EQ(slurp(dir / "zintavor-0001.png"), "first");
#ifdef _WIN32
  EXPECT_TRUE(fs::is_directory(dir / "zintavor-0002.png"));
#else
  EXPECT_TRUE(fs::is_symlink(dir / "zintavor-0002.png"));
  EXPECT_EQ(fs::read_symlink(dir / "zintavor-0002.png"), dir / "elsewhere.png");
#endif
  EXPECT_EQ(slurp(dir / "zintavor-0003.png"), "A");
  EXPECT_EQ(slurp(dir / "zintavor-0004.png"), "B");
  EXPECT_EQ(listing(dir),
            "zintavor-0001.png zintavor-0002.png zintavor-0003.png "
            "zintavor-0004.png ");
}

TEST_F(FileWriterTest, ANumberedFileThatCannotBeWrittenTakesNoNumber) {
  const auto dir = scratch_dir();
  std::string error;
  EXPECT_EQ(write_numbered_file(
                dir, "zintavor", ".png", [](std::FILE*) { return false; }, &error),
            fs::path());
  EXPECT_EQ(error, "write failed");
  EXPECT_EQ(write_numbered_file(dir / "missing", "zintavor", ".png", writes("x"), &error),
            fs::path());
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_EQ(listing(dir), "");
  EXPECT_EQ(write_numbered_file(dir, "zintavor", ".png", writes("x"), &error),
            dir / "zintavor-0001.png");
}

}  // namespace
}  // namespace zin
