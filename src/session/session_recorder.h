#pragma once
// A session as a key script (the format zintavor-headless replays), written as it goes so
// that a crash or a closed window loses nothing; {pending N} stops a replayed drawing where
// this one stopped.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_writer.h"

namespace zin {

// A stretch of a recording: script text, or (hold != 0) the place of a save whose name is
// not known yet, `text` then holding its kind ("shot", "picture").
struct RecordedPiece {
  std::string text;
  int hold = 0;
};

// What a session records, and when: every key the program reads, as script text, written as
// it is read. A key that arrived while a picture was drawn is preceded by {pending N}, N
// being the kbhit calls between the previous key and the one that saw it; a save made while
// the program was not waiting follows the next key, as a replay can only take it at a wait.
// The window writes it to a file (SessionRecorder), the page keeps it for its links.
class SessionScript {
 public:
  // One kbhit call; `key_arrived` when a key came in during it.
  void polled(bool key_arrived);
  // getch returns `code`: the pieces that record it, the key and then the saves that
  // waited for it.
  std::vector<RecordedPiece> key_pieces(int code);
  // The same as text, for a session that holds no save (the page).
  std::string key_read(int code);
  // A save (a held one, or its command's text): the piece to record now, or none when it
  // waits for the next key.
  std::optional<RecordedPiece> saved(RecordedPiece save, bool waiting);
  // Gives a held save waiting for the next key its name, or drops it (`file` none); false
  // when none of them is `hold`.
  bool resolve(int hold, const std::optional<std::string>& file);
  // N of a key that arrived during a kbhit call and is not read yet, or -1.
  long pending() const { return pending_; }

 private:
  long polls_ = 0;
  long pending_ = -1;                    // N for the next key read, when it arrived during a kbhit
  std::vector<RecordedPiece> deferred_;  // saves that go after the next key
};

class SessionRecorder {
 public:
  // Creates `path`, never replacing a file nor following a link, and writes `heading` to
  // it; with `continue_file` it appends to the file instead. Null and `error` on failure
  // (a new file that could not take its heading is removed).
  static std::unique_ptr<SessionRecorder> open(const std::string& path, bool continue_file,
                                               std::string* error, std::string_view heading = {});
  ~SessionRecorder();

  // As SessionScript's; the text goes to the file at once. A key is written unless `write`
  // is false (the file has it already).
  void polled(bool key_arrived) { script_.polled(key_arrived); }
  void key_read(int code, bool write = true);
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
  // Writes the pieces ahead of the first held save, each whole or, once one has failed,
  // none.
  void flush();

  std::unique_ptr<AppendFile> file_;
  SessionScript script_;
  std::deque<RecordedPiece> queue_;  // waiting behind a held save
  std::optional<std::string> stop_notice_;
  int last_hold_ = 0;
};

}  // namespace zin
