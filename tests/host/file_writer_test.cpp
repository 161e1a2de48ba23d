// Writing files: complete or not at all, never through a link, never over an existing name.
#include "host/file_writer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
      {dir / "folder", writes("x"), "Is a directory"},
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
