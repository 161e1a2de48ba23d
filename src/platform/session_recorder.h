#pragma once
// A session as a key script (the format zintavor-headless replays): every key the program
// reads, written as it is read, so that a crash or a closed window loses nothing. A key that
// arrived while a picture was drawn is written as {pending N}, N being the kbhit calls
// between the previous key and the one that saw it, which stops a replayed drawing where
// this one stopped.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_writer.h"

namespace zin {

// One key code as script text: printable characters as themselves, Enter as \r followed by
// a line feed (ignored on reading, it keeps the file in lines), others escaped.
std::string script_key(int code);

class SessionRecorder {
 public:
  // Creates `path`, never replacing a file nor following a link; with `continue_file` it
  // appends to the file instead. Null and `error` on failure.
  static std::unique_ptr<SessionRecorder> open(const std::string& path, bool continue_file,
                                               std::string* error);
  ~SessionRecorder();

  // One kbhit call; `key_arrived` when a key came in during it.
  void polled(bool key_arrived);
  // getch returns `code`; it is written unless `write` is false (the file has it already).
  void key_read(int code, bool write = true);
  // A screenshot or picture saved under `file`. One saved while the program is not
  // waiting for a key is written after the next key, as a replay can only take it at a
  // wait.
  void saved(std::string_view kind, std::string_view file, bool waiting);
  // The same for a save still being written: its place in the recording is kept (what
  // follows it waits in memory) until resolve_save gives the name it got, or nothing for a
  // save that failed or was dropped, which leaves no trace. A hold not resolved by the
  // recorder's end counts as dropped.
  int hold_save(std::string_view kind, bool waiting);
  void resolve_save(int hold, const std::optional<std::string>& file);

  // Once, after the first write that failed: "recording stopped: REASON; the keys so far
  // are kept". The file then holds every whole item before the failure and nothing after.
  std::optional<std::string> take_stop_notice();

 private:
  explicit SessionRecorder(std::unique_ptr<AppendFile> file) : file_(std::move(file)) {}
  void write(const std::string& text);
  void flush();

  // A stretch of the recording: text, or (hold != 0) a save whose name is not known yet,
  // `text` then holding its kind.
  struct Piece {
    std::string text;
    int hold = 0;
  };
  std::unique_ptr<AppendFile> file_;
  std::optional<std::string> stop_notice_;
  long polls_ = 0;
  long pending_ = -1;                  // N for the next key read, when it arrived during a kbhit
  std::vector<Piece> deferred_saves_;  // held saves that go after the next key
  std::deque<Piece> queue_;            // waiting behind a held save
  int last_hold_ = 0;
};

}  // namespace zin
