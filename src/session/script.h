#pragma once
// session/: the key-script format, its one reader and one writer, and the recorder.
// The key script, as zintavor-headless runs it and the window and the page replay and record
// it. Every character is one key, its code page 437 code (UTF-8 in the script is mapped to
// code page 437), except:
//   \r Enter, \e Escape, \t Tab, \\ a backslash, \xHH the code HH;
//   a line end (LF, or CR LF as one), which is ignored, so scripts can be laid out in
//   lines; a CR not followed by LF is a key, Enter;
//   {shot FILE}  write the screen when the program next waits for a key;
//   {picture FILE}  write the last finished picture (no zoom box, no read-out) then;
//   {pending N}  the key that follows becomes pending once the program has asked kbhit N
//                more times (the next kbhit after those N sees it), instead of when the
//                program waits for it;
//   {# TEXT}  a comment, no key.
// A script is read as a stream, one item at a time, so its length costs no memory.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/input_file.h"

namespace zin {

struct ScriptItem {
  enum Kind { kKey, kShot, kPicture, kPending } kind;
  int value = 0;     // the key code, or N of {pending N}
  std::string file;  // of {shot FILE} and {picture FILE}
  int line = 0;      // where the item stands in the script, from 1
};

// A command in braces is at most this long; a longer one is an error.
inline constexpr std::size_t kMaxScriptCommand = 4096;
// A script kept in memory must have a bound: a stream without end would take it all.
inline constexpr std::size_t kMaxStreamedScript = 16u << 20;

// Which of a script's items a reader gives: all of them; the keys and {pending N} only, as
// an opened picture's session is typed; or those without the last key (and the {pending N}
// that timed it), as --resume replays a journal whose last key ended its session.
enum class ScriptKeep { kAll, kKeys, kAllButLastKey };

class ScriptReader {
 public:
  // Reads from `file` (not owned), from its current position.
  explicit ScriptReader(std::FILE* file) : file_(file) {}
  explicit ScriptReader(std::string_view text) : text_(text) {}

  // Before the first item: which items next() gives.
  void keep(ScriptKeep keep) { keep_ = keep; }
  // The next item; false at the end of the script, or at an error, which error() then
  // gives, naming the line.
  bool next(ScriptItem& item);
  const std::string& error() const { return error_; }

 private:
  // A key and the {pending N} before it, if any.
  struct Group {
    ScriptItem items[2] = {{ScriptItem::kKey, 0, {}, 0}, {ScriptItem::kKey, 0, {}, 0}};
    int count = 0;
  };
  bool next_item(ScriptItem& item);
  bool next_kept(ScriptItem& item);
  bool next_group(Group& group);
  int get();
  void unget(int c) { pushed_ = c; }
  bool fail(const std::string& what);
  bool read_item(ScriptItem& item);
  bool read_command(ScriptItem& item);

  std::FILE* file_ = nullptr;
  std::string_view text_;
  std::size_t pos_ = 0;
  int pushed_ = -2;  // a character given back, or none
  int line_ = 1;
  bool key_due_ = false;  // the last item was {pending N}: a key must follow
  bool comment_ = false;  // the command just read was a comment
  bool ended_ = false;
  std::string error_;
  ScriptKeep keep_ = ScriptKeep::kAll;
  // All but the last key: the items are given a group behind the reading.
  Group held_, ready_;
  int given_ = 0;  // of ready_
  bool started_ = false;
};

// A script file, checked whole when it is opened, so that a bad script runs nothing, then
// read again from the start as it is used: what zintavor-headless and the window's --replay
// give a KeyFeed to take their keys from, an item at a time.
class ScriptFile {
 public:
  ScriptFile() = default;
  ScriptFile(const ScriptFile&) = delete;  // the reader may point into text_
  ScriptFile& operator=(const ScriptFile&) = delete;

  // False on failure: `error` is the reason, and `unreadable` tells a file that cannot be
  // read from one that breaks the rules (then `error` names the line). Regular files only.
  bool open(const char* path, std::string& error, bool& unreadable);
  // As open(), for a script named on purpose to be read to its end (zintavor-headless's):
  // "-" is standard input, and a pipe or a terminal is read whole first, at most
  // kMaxStreamedScript bytes, as it cannot be read twice.
  bool open_stream(const char* path, std::string& error, bool& unreadable);
  // As open(), for a script held in memory (an opened picture's session); `error` names the
  // line of one that breaks the rules.
  bool open_text(std::string text, std::string& error);
  // The reader from the script's start; error() says why it stopped early, for a file
  // changed since it was checked. Valid once open() has succeeded, while this lives.
  ScriptReader& reader() { return *reader_; }

 private:
  // Checks the whole script (file_, or else text_), then makes the reader from its start.
  bool check(std::string& error, bool& unreadable);

  InputFile file_;
  std::string text_;  // a script that could be read only once
  std::unique_ptr<ScriptReader> reader_;
};

// One key code (0..255) as the script writes it, so that a recorded session reads back as
// the same keys: the escapes above for controls, backslash, both braces and bytes past
// ASCII; Enter as \r and a line end, so that a recording reads in lines. The one writer of
// the format: the window's recordings and the page's links alike.
void append_script_key(std::string& script, int code);

// Items back as script text: keys and {pending N} (shots and pictures are left out).
std::string write_script_keys(const std::vector<ScriptItem>& items);

// The whole script at once (for tests and the page): false, with `error` naming the line,
// for a script that breaks these rules.
bool parse_script(std::string_view text, std::vector<ScriptItem>& items, std::string& error);

}  // namespace zin
