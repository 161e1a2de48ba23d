// Recorded sessions: keys as script text, and the kbhit counts that let a replay stop a
// drawing where the recorded one stopped.
#include "session/session_recorder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "session/script.h"

namespace zin {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path fresh_path(const char* name) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "zintavor_recorder";
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::filesystem::remove(path);
  return path;
}

std::string script_key(int code) {
  std::string text;
  append_script_key(text, code);
  return text;
}

// The one writer of the format, for recordings and the page's links alike.
TEST(ScriptWriterTest, EveryCodeReadsBackAsItself) {
  std::string all;
  for (int code = 0; code < 256; ++code) all += script_key(code);
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(parse_script(all, items, error)) << error;
  ASSERT_EQ(items.size(), 256u);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(items[code].kind, ScriptItem::kKey) << code;
    EXPECT_EQ(items[code].value, code);
  }
  for (const char c : all) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n') << "printable ASCII";
  EXPECT_EQ(script_key('a'), "a");
  EXPECT_EQ(script_key(13), "\\r\n");
  EXPECT_EQ(script_key('{'), "\\x7B");
  EXPECT_EQ(script_key('}'), "\\x7D");
  EXPECT_EQ(script_key(0xC4), "\\xC4");
}

TEST(SessionRecorderTest, KeysThatArriveWhileDrawingArePendingAfterTheirKbhitCount) {
  const auto path = fresh_path("session.txt");
  std::string error;
  auto recorder = SessionRecorder::open(path.string(), false, &error);
  ASSERT_TRUE(recorder) << error;
  recorder->key_read(13);  // waited for: Enter on the setup screen
  for (int i = 0; i < 7; ++i) recorder->polled(false);
  recorder->polled(true);   // the 8th kbhit sees "6"
  recorder->polled(false);  // the renderer asks again on its way out
  recorder->key_read('6');
  recorder->saved("picture", "zintavor-0001.png", true);
  recorder->key_read('+');                              // waited for
  recorder->saved("shot", "zintavor-0002.png", false);  // while drawing: after the next key
  for (int i = 0; i < 3; ++i) recorder->polled(false);
  recorder->key_read('x');
  // Continued: appends.
  recorder.reset();
  recorder = SessionRecorder::open(path.string(), true, &error);
  ASSERT_TRUE(recorder) << error;
  recorder->polled(false);
  recorder->polled(true);
  recorder->key_read(0);
  recorder->key_read(0x2D);
  EXPECT_EQ(read(path),
            "\\r\n{pending 7}6{picture zintavor-0001.png}\n+x{shot zintavor-0002.png}\n"
            "{pending 1}\\x00-");
}

// Saves written off the window's thread keep their place: what follows waits for the name.
TEST(SessionRecorderTest, HeldSavesKeepTheirPlace) {
  const auto path = fresh_path("held.txt");
  std::string error;
  auto recorder = SessionRecorder::open(path.string(), false, &error);
  ASSERT_TRUE(recorder) << error;
  recorder->key_read('a');
  const int first = recorder->hold_save("shot", true);
  recorder->key_read('b');
  const int failed = recorder->hold_save("picture", true);
  const int drawing = recorder->hold_save("shot", false);  // after the next key
  recorder->key_read('c');
  const int dropped = recorder->hold_save("shot", true);
  recorder->key_read('d');
  EXPECT_EQ(read(path), "a");
  recorder->resolve_save(failed, std::nullopt);
  recorder->resolve_save(drawing, "z-3.png");
  EXPECT_EQ(read(path), "a");
  recorder->resolve_save(first, "z-1.png");
  EXPECT_EQ(read(path), "a{shot z-1.png}\nbc{shot z-3.png}\n");
  (void)dropped;
  recorder.reset();  // never resolved: dropped, and what followed it written
  EXPECT_EQ(read(path), "a{shot z-1.png}\nbc{shot z-3.png}\nd");
}

TEST(SessionRecorderTest, NeverReplacesAFileNorFollowsALink) {
  const auto path = fresh_path("taken.txt");
  std::ofstream(path) << "mine";
  std::string error;
  EXPECT_FALSE(SessionRecorder::open(path.string(), false, &error));
  EXPECT_NE(error.find("exists"), std::string::npos);
#ifndef _WIN32
  // Links need a privilege on Windows, and mingw's library makes none: Linux checks them.
  const auto link = fresh_path("link.txt");
  std::filesystem::create_symlink(path, link);
  EXPECT_FALSE(SessionRecorder::open(link.string(), false, &error));
  EXPECT_FALSE(SessionRecorder::open(link.string(), true, &error));
#endif
  EXPECT_EQ(read(path), "mine");
}

// The disk fills up mid-recording and then has room again (a file size limit in a child
// process stands in for it): the file keeps exactly the whole items before the failure, the
// recorder says so once, and writes nothing more even when it could.
TEST(SessionRecorderTest, AFullDiskStopsTheRecordingAtTheLastWholeItem) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX only: a file size limit (setrlimit) stands in for a full disk";
#else
  const auto path = fresh_path("full.txt");
  const auto notice_path = fresh_path("full.notice");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    auto recorder = SessionRecorder::open(path.string(), false, &error);
    if (!recorder) _exit(2);
    rlimit limit{105, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string notices;
    // 25 bytes a round (a key, a shot): the fifth key would cross the limit and be torn.
    for (int i = 0; i < 12; ++i) {
      if (i == 10) {  // room again
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      recorder->polled(true);
      recorder->key_read('a' + i);
      recorder->saved("shot", "z.png", true);
      if (auto notice = recorder->take_stop_notice()) notices += *notice + "|";
    }
    std::ofstream(notice_path) << notices;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read(notice_path), "recording stopped: File too large; the keys so far are kept|");
  const std::string text = read(path);
  EXPECT_EQ(text,
            "{pending 0}a{shot z.png}\n{pending 0}b{shot z.png}\n{pending 0}c{shot z.png}\n"
            "{pending 0}d{shot z.png}\n");
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_TRUE(parse_script(text, items, error)) << error;
  EXPECT_EQ(items.size(), 12u);
#endif
}

// A real full disk, where the test may make one: a tmpfs of two pages, one of them taken by
// another file that goes again later.
TEST(SessionRecorderTest, ARealFullDiskStopsTheRecordingAndSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: a small tmpfs";
#else
  const auto dir = std::filesystem::path(testing::TempDir()) /
                   ("zintavor_full_disk_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string options = "size=" + std::to_string(2 * sysconf(_SC_PAGESIZE));
  if (geteuid() != 0 || std::system(("mount -t tmpfs -o " + options + " zintavor-test " +
                                     dir.string() + " 2>/dev/null")
                                        .c_str()) != 0)
    GTEST_SKIP() << "mounting a small tmpfs needs root (and a system that lets root mount)";
  std::string notices;
  {
    std::string error;
    auto recorder = SessionRecorder::open((dir / "keys.txt").string(), false, &error);
    ASSERT_TRUE(recorder) << error;
    std::ofstream(dir / "filler") << std::string(100, 'f');
    for (int i = 0; i < 1000; ++i) {
      if (i == 900) std::filesystem::remove(dir / "filler");  // room again
      recorder->key_read('a' + i % 26);
      recorder->saved("shot", "zintavor-0001.png", true);
      if (auto notice = recorder->take_stop_notice()) notices += *notice + "|";
    }
  }
  const std::string text = read(dir / "keys.txt");
  EXPECT_EQ(std::system(("umount " + dir.string()).c_str()), 0);
  std::filesystem::remove(dir);
  EXPECT_EQ(notices, "recording stopped: disk full; the keys so far are kept|");
  const std::string round = "a{shot zintavor-0001.png}\n";
  EXPECT_GT(text.size(), 3000u);
  EXPECT_LE(text.size(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  std::vector<ScriptItem> items;
  std::string error;
  EXPECT_TRUE(parse_script(text, items, error)) << error;
  // Whole items only: every key with its shot, or the last key without it.
  EXPECT_GE(items.size(), text.size() / round.size() * 2);
  EXPECT_LE(items.size(), text.size() / round.size() * 2 + 1);
#endif
}

TEST(SessionRecorderTest, AFullDiskIsSaidInPlainWords) {
  EXPECT_EQ(write_failure_reason(ENOSPC), "disk full");
  EXPECT_EQ(write_failure_reason(EIO), std::strerror(EIO));
}

}  // namespace
}  // namespace zin
