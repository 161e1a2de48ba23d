#pragma once
// A session as a key script (the format zintavor-headless replays): every key the program
// reads, written as it is read, so that a crash or a closed window loses nothing. A key that
// arrived while a picture was drawn is written as {pending N}, N being the kbhit calls
// between the previous key and the one that saw it, which stops a replayed drawing where
// this one stopped.
#include <memory>
#include <string>
#include <string_view>

namespace zin {

// One key code as script text: printable characters as themselves, Enter as \r followed by
// a line feed (ignored on reading, it keeps the file in lines), others escaped.
std::string script_key(int code);

// What a session records, and when: every key the program reads, as script text. A key
// that arrived during a kbhit call is preceded by {pending N}; a save made while the program
// was not waiting follows the next key, as a replay can only take it at a wait. The
// recorder writes it to a file, the session log keeps it for saved pictures.
class SessionScript {
 public:
  // One kbhit call; `key_arrived` when a key came in during it.
  void polled(bool key_arrived);
  // getch returns `code`: the text that records it.
  std::string key_read(int code);
  // A screenshot or picture saved under `file`: the text to record now (empty when it
  // waits for the next key).
  std::string saved(std::string_view kind, std::string_view file, bool waiting);
  // N of a key that arrived during a kbhit call and is not read yet, or -1.
  long pending() const { return pending_; }

 private:
  long polls_ = 0;
  long pending_ = -1;  // N for the next key read, when it arrived during a kbhit
  std::string deferred_;
};

class SessionRecorder {
 public:
  // Creates `path`, never replacing a file nor following a link; with `continue_file` it
  // appends to the file instead. Null and `error` on failure.
  static std::unique_ptr<SessionRecorder> open(const std::string& path, bool continue_file,
                                               std::string* error);
  ~SessionRecorder();

  // As SessionScript's, the text written at once; a key is written unless `write` is
  // false (the file has it already).
  void polled(bool key_arrived) { script_.polled(key_arrived); }
  void key_read(int code, bool write = true);
  void saved(std::string_view kind, std::string_view file, bool waiting);

 private:
  explicit SessionRecorder(int fd) : fd_(fd) {}
  void write(const std::string& text);
  int fd_;
  SessionScript script_;
};

}  // namespace zin
