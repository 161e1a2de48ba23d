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
//                program waits for it.
// A script is read as a stream, one item at a time, so its length costs no memory.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zin {

struct ScriptItem {
  enum Kind { kKey, kShot, kPicture, kPending } kind;
  int value = 0;     // the key code, or N of {pending N}
  std::string file;  // of {shot FILE} and {picture FILE}
  int line = 0;      // where the item stands in the script, from 1
};

// A command in braces is at most this long; a longer one is an error.
inline constexpr std::size_t kMaxScriptCommand = 4096;

class ScriptReader {
 public:
  // Reads from `file` (not owned), from its current position.
  explicit ScriptReader(std::FILE* file) : file_(file) {}
  explicit ScriptReader(std::string_view text) : text_(text) {}

  // The next item; false at the end of the script, or at an error, which error() then
  // gives, naming the line.
  bool next(ScriptItem& item);
  const std::string& error() const { return error_; }

 private:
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
  bool ended_ = false;
  std::string error_;
};

// One key code (0..255) as the script writes it, so that a recorded session reads back as
// the same keys: the escapes above for controls, backslash, braces and bytes past ASCII.
void append_script_key(std::string& script, int code);

// Items back as script text: keys and {pending N} (shots and pictures are left out).
std::string write_script_keys(const std::vector<ScriptItem>& items);

// The whole script at once (for tests and the page): false, with `error` naming the line,
// for a script that breaks these rules.
bool parse_script(std::string_view text, std::vector<ScriptItem>& items, std::string& error);

}  // namespace zin
