#pragma once
// The keys a device gives the program: a script's (the headless script, the window's
// --replay, the page's typed text and #play= links) and the keyboard's, by one set of rules.
// At a wait the next key is given, {pending N} and (for devices that do not write them)
// shots and pictures passed over; at a kbhit the key after {pending N} is given once N
// calls have gone by, and a key typed on the keyboard at once when nothing is ahead of it.
// Keys typed while a script plays wait behind it.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "session/script.h"

namespace zin {

struct FedKey {
  int code = 0;
  bool typed = false;  // from the keyboard, not from a script
};

class KeyFeed {
 public:
  KeyFeed() = default;
  // Items read from `reader` (not owned) as they are needed, so a long script costs no
  // memory; error() says why it stopped early.
  explicit KeyFeed(ScriptReader& reader) : reader_(&reader), read_all_(false) {}
  // The items of `first`, then those of `then` (if any): an opened picture's session, then
  // the script that follows it.
  KeyFeed(ScriptReader& first, ScriptReader* then)
      : reader_(&first), then_(then), read_all_(false) {}

  // Behind whatever is queued; a reader's items all come first.
  void add_script(const std::vector<ScriptItem>& items);
  void add_typed(int code);

  // At a wait: the next key, shot or picture.
  std::optional<ScriptItem> next_at_wait();
  // At a wait: the next key; shots and pictures are zintavor-headless's and are passed over.
  std::optional<FedKey> key_at_wait();
  // At a kbhit: a key that is due now.
  std::optional<FedKey> key_at_poll();
  // Between kbhit calls and waits (a device taking its events): a typed key with nothing
  // ahead of it.
  std::optional<FedKey> typed_key();

  // The next item is {pending N}: the drawing must ask for keys as the one-thread renderer
  // does, for the key to come where it came.
  bool counts_key_polls();
  bool empty();
  // Why the script reader stopped, when it stopped at an error.
  const std::string& error() const;

 private:
  struct Entry {
    ScriptItem item;
    bool typed = false;
  };
  // At least `count` entries ahead, unless the script ends first. Added entries count only
  // once the reader has no more to come before them.
  bool fill(std::size_t count);
  Entry take();
  std::optional<Entry> entry_at_wait();

  ScriptReader* reader_ = nullptr;
  ScriptReader* then_ = nullptr;  // read once reader_ ends without an error
  bool read_all_ = true;          // the reader has ended (or there is none)
  std::deque<Entry> ahead_;       // the reader's entries read so far, then the added ones
  std::size_t from_reader_ = 0;   // how many of ahead_ are the reader's
  long polls_ = 0;                // kbhit calls since the current {pending N} became the next item
};

}  // namespace zin
