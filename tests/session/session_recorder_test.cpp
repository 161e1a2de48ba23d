// Recorded sessions: keys as script text, and the kbhit counts that let a replay stop a
// drawing where the recorded one stopped.
#include "session/session_recorder.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zin
