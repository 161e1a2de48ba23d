// The rules by which every device gives the program its keys.
#include "session/key_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/journal.h"

namespace zin {
namespace {

std::vector<ScriptItem> items(const std::string& script) {
  std::vector<ScriptItem> out;
  std::string error;
  EXPECT_TRUE(parse_script(script, out, error)) << error;
  return out;
}

// kbhit calls until a key comes: the call that sees it, counted from 1.
int polls_until_key(KeyFeed& feed, int limit = 100) {
  for (int n = 1; n <= limit; ++n)
    if (feed.key_at_poll()) return n;
  return 0;
}

TEST(KeyFeedTest, APendingKeyComesAtTheCallAfterItsCount) {
  for (const int n : {0, 1, 5}) {
    KeyFeed feed;
    feed.add_script(items("{pending " + std::to_string(n) + "}+x"));
    EXPECT_TRUE(feed.counts_key_polls());
    EXPECT_EQ(polls_until_key(feed), n + 1) << n;
    EXPECT_FALSE(feed.counts_key_polls());
    EXPECT_FALSE(feed.key_at_poll()) << "a key for a wait waits";
    ASSERT_TRUE(feed.key_at_wait());
  }
}

TEST(KeyFeedTest, AWaitTakesThePendingKeyAtOnceAndPassesOverShots) {
  KeyFeed feed;
  feed.add_script(items("{shot a.png}{pending 9}+{picture b.png}x"));
  const auto shot = feed.next_at_wait();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->kind, ScriptItem::kShot);
  const auto plus = feed.key_at_wait();
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->code, '+');
  EXPECT_FALSE(plus->typed);
  const auto x = feed.key_at_wait();  // the picture passed over
  ASSERT_TRUE(x);
  EXPECT_EQ(x->code, 'x');
  EXPECT_TRUE(feed.empty());
}

TEST(KeyFeedTest, TypedKeysComeAtOnceUnlessAReplayIsAheadOfThem) {
  KeyFeed feed;
  feed.add_typed('a');
  const auto a = feed.typed_key();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->typed);

  feed.add_script(items("\\r{pending 2}+"));
  feed.add_typed('z');
  EXPECT_FALSE(feed.typed_key()) << "behind the replay";
  EXPECT_EQ(feed.key_at_wait()->code, 13);
  EXPECT_EQ(polls_until_key(feed), 3);
  const auto z = feed.key_at_poll();  // the replay is over: the typed key stops the drawing
  ASSERT_TRUE(z);
  EXPECT_EQ(z->code, 'z');
  EXPECT_TRUE(z->typed);
}

TEST(KeyFeedTest, AReaderIsReadAsNeeded) {
  const std::string script = "ab{pending 1}c";
  ScriptReader reader(script);
  KeyFeed feed(reader);
  EXPECT_EQ(feed.key_at_wait()->code, 'a');
  EXPECT_EQ(feed.key_at_wait()->code, 'b');
  EXPECT_EQ(polls_until_key(feed), 2);
  EXPECT_TRUE(feed.empty());
  EXPECT_TRUE(feed.error().empty());
}

// The window's --replay streams its script: keys typed meanwhile wait behind all of it,
// the part not read yet included, and come once it ends, or breaks off.
TEST(KeyFeedTest, TypedKeysWaitBehindAReaderToItsEnd) {
  for (const std::string script : {"a{pending 0}b{shot s.png}c", "a{pending 0}b{oops}c"}) {
    ScriptReader reader(script);
    KeyFeed feed(reader);
    feed.add_typed('z');
    EXPECT_FALSE(feed.typed_key()) << script;
    EXPECT_EQ(feed.key_at_wait()->code, 'a');
    feed.add_typed('y');
    const auto b = feed.key_at_poll();
    ASSERT_TRUE(b) << script;
    EXPECT_EQ(b->code, 'b');
    EXPECT_FALSE(b->typed);
    const bool broken = script.find("oops") != std::string::npos;
    if (!broken) {
      EXPECT_EQ(feed.key_at_wait()->code, 'c');
    }
    const auto z = feed.key_at_wait();
    EXPECT_EQ(feed.error().empty(), !broken);
    ASSERT_TRUE(z) << script;
    EXPECT_EQ(z->code, 'z');
    EXPECT_TRUE(z->typed);
    EXPECT_EQ(feed.typed_key()->code, 'y');
    EXPECT_TRUE(feed.empty());
  }
}

// An opened picture's session comes before the --then script that follows it, typed keys
// after both; a {pending N} at the session's end takes the session's own key.
TEST(KeyFeedTest, ASessionComesBeforeTheScriptThatFollowsIt) {
  const std::string session = "a{pending 1}b", then = "c";
  ScriptReader first(session), second(then);
  KeyFeed feed(first, &second);
  feed.add_typed('z');
  EXPECT_FALSE(feed.typed_key());
  EXPECT_EQ(feed.key_at_wait()->code, 'a');
  EXPECT_TRUE(feed.counts_key_polls());
  EXPECT_EQ(polls_until_key(feed), 2);
  EXPECT_EQ(feed.key_at_wait()->code, 'c');
  const auto z = feed.key_at_wait();
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->typed);
  EXPECT_EQ(z->code, 'z');
  EXPECT_TRUE(feed.empty());
}

// A reader that leaves items out gives, a key at a time, what the whole script less those
// items is: for --resume, all but the last key and the {pending N} that timed it.
TEST(KeyFeedTest, AReaderLeavesOutShotsPicturesAndTheLastKey) {
  const struct {
    const char* script;
    const char* keys;          // of ScriptKeep::kKeys
    const char* but_last_key;  // of ScriptKeep::kAllButLastKey
  } rows[] = {
      {"", "", ""},
      {"a", "a", ""},
      {"ab", "ab", "a"},
      {"a{pending 3}b", "a{pending 3}b", "a"},
      {"{shot s.png}a{pending 2}b{picture p.png}c", "a{pending 2}bc", "a{pending 2}b"},
      {"{pending 1}a{pending 2}b{shot s.png}", "{pending 1}a{pending 2}b", "{pending 1}a"},
      {"a{pending 1}", "", ""},  // broken: the reader's error ends it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    for (const auto keep : {ScriptKeep::kKeys, ScriptKeep::kAllButLastKey}) {
      ScriptReader reader{std::string_view(row.script)};
      reader.keep(keep);
      std::vector<ScriptItem> read;
      for (ScriptItem item; reader.next(item);) read.push_back(item);
      const bool broken = !reader.error().empty();
      EXPECT_EQ(broken, std::string(row.script) == "a{pending 1}");
      if (broken) continue;
      EXPECT_EQ(write_script_keys(read), keep == ScriptKeep::kKeys ? row.keys : row.but_last_key);
      if (keep == ScriptKeep::kAllButLastKey) {
        EXPECT_EQ(write_script_keys(read), write_script_keys(all_but_last_key(items(row.script))));
      }
    }
  }
}

}  // namespace
}  // namespace zin
