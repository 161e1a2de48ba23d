// The session journal's folder: the clean-up keeps the newest by time, removes only what it
// wrote and no one is writing, and --resume takes the last session written.
#include "session/journal.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "session/script.h"

namespace zin {
namespace {
namespace fs = std::filesystem;
using std::chrono::minutes;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class JournalTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) / "zintavor_journals" /
              testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  // A file of a journal's name (number n), holding `text`, last written at `when`.
  fs::path put(int n, const std::string& text, fs::file_time_type when) {
    char name[64];
    std::snprintf(name, sizeof name, "2000-01-01T00-%02d-%02d.000-00.script", n / 60, n % 60);
    return put(name, text, when);
  }
  fs::path put(const std::string& name, const std::string& text, fs::file_time_type when) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    fs::last_write_time(path, when);
    return path;
  }
  // One this program wrote, holding a key.
  fs::path put_journal(int n, fs::file_time_type when) {
    return put(n, std::string(kJournalMark) + "x", when);
  }

  std::unique_ptr<SessionRecorder> start(fs::path* path) {
    std::string error;
    auto journal = start_journal(folder_, path, &error);
    EXPECT_TRUE(journal) << error;
    return journal;
  }

  fs::path folder_;
  const fs::file_time_type now_ = fs::file_time_type::clock::now();
};

// Names that sort one way and times the other: the oldest by time go, whatever their names;
// a user's file of a journal's name, or ours under another name, stays; one that read no key
// goes at once.
TEST_F(JournalTest, TheCleanUpKeepsTheNewestByTimeAndOnlyItsOwn) {
  std::vector<fs::path> ours;
  for (int n = 0; n < 60; ++n) ours.push_back(put_journal(n, now_ - minutes(10 + n)));
  const fs::path user = put(60, "my own notes", now_ - minutes(1000));
  const fs::path empty_user = put(61, "", now_ - minutes(1001));
  const fs::path other_name =
      put("notes.script", std::string(kJournalMark) + "x", now_ - minutes(1002));
  const fs::path keyless = put(62, std::string(kJournalMark), now_ - minutes(1));
  fs::path path;
  const auto journal = start(&path);
  ASSERT_TRUE(journal);
  EXPECT_EQ(read(path), kJournalMark);
  // This one and the 49 newest of the others are kept.
  for (int n = 0; n < 60; ++n) EXPECT_EQ(fs::exists(ours[n]), n < 49) << ours[n];
  EXPECT_TRUE(fs::exists(user));
  EXPECT_TRUE(fs::exists(empty_user));
  EXPECT_TRUE(fs::exists(other_name));
  EXPECT_FALSE(fs::exists(keyless));
}

// Journals dated in the future are the newest, but the one just made is never taken.
TEST_F(JournalTest, JournalsFromTheFutureDoNotTakeTheNewOne) {
  const auto year_2099 = now_ + std::chrono::hours(24 * 365 * 73);
  for (int n = 0; n < 50; ++n) put_journal(n, year_2099 + minutes(n));
  for (int n = 50; n < 100; ++n) put(n, "", year_2099 + minutes(n));  // not ours: all stay
  fs::path path;
  const auto journal = start(&path);
  ASSERT_TRUE(journal);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(journals(folder_).size(), 100u);
}

// A journal still being written stays, however old and however empty, until its writer ends.
TEST_F(JournalTest, AJournalInUseIsNeverRemoved) {
  fs::path first_path;
  auto first = start(&first_path);
  ASSERT_TRUE(first);
  fs::last_write_time(first_path, now_ - minutes(1000));
  for (int n = 0; n < 60; ++n) put_journal(n, now_ - minutes(n));
  fs::path second_path;
  auto second = start(&second_path);
  ASSERT_TRUE(second);
  EXPECT_TRUE(fs::exists(first_path)) << "a journal being written was removed";
  first.reset();
  second.reset();
  auto third = start(&second_path);
  EXPECT_FALSE(fs::exists(first_path)) << "an ended journal without a key was kept";
}

// The journal is a script that --replay and zintavor-headless read: the mark is no key.
TEST_F(JournalTest, AJournalReadsAsItsKeys) {
  fs::path path;
  {
    auto journal = start(&path);
    ASSERT_TRUE(journal);
    journal->key_read('v');
    journal->key_read(13);
  }
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(parse_script(read(path), items, error)) << error;
  EXPECT_EQ(write_script_keys(items), "v\\r\n");
}

// --resume: the last written, not the last by name; one that read no key is passed over.
TEST_F(JournalTest, TheNewestJournalIsTheLastWrittenThatHoldsAKey) {
  EXPECT_FALSE(newest_journal(folder_));
  put_journal(30, now_ - minutes(20));
  const fs::path newest = put_journal(10, now_ - minutes(10));
  put(40, std::string(kJournalMark), now_ - minutes(5));
  put(50, "", now_ - minutes(1));
  EXPECT_EQ(newest_journal(folder_), newest);
  // One written before journals had a mark counts too.
  const fs::path older_kind = put(5, "v31\\r\n", now_);
  EXPECT_EQ(newest_journal(folder_), older_kind);
}

// A folder that cannot be made is said in the system's words.
TEST_F(JournalTest, AFolderThatCannotBeMadeGivesTheSystemsReason) {
  std::ofstream(folder_ / "file") << "x";
  fs::path path;
  std::string error;
  EXPECT_FALSE(start_journal(folder_ / "file" / "sessions", &path, &error));
#ifdef _WIN32
  EXPECT_FALSE(error.empty());  // the system's words, which differ between its versions
#else
  EXPECT_EQ(error, std::error_code(ENOTDIR, std::generic_category()).message());
  if (geteuid() == 0) return;  // the superuser writes into any folder
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(start_journal(folder_ / "zintavor" / "sessions", &path, &error));
  EXPECT_EQ(error, std::error_code(EACCES, std::generic_category()).message());
  fs::permissions(folder_, fs::perms::owner_all);
#endif
}

}  // namespace
}  // namespace zin
