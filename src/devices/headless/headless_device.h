#pragma once
// devices/headless/: the script runner's device.
// The scripted device: keys come from a script, the screen goes to files on request, and
// the program's standard output is copied to the process's: as UTF-8 rows, as `zintavor
// --echo` writes it, or (raw) as the program's code page 437 bytes.
#include <cstddef>
#include <deque>
#include <string>

#include "devices/shared/terminal_text.h"
#include "pc/screen_model.h"
#include "session/script.h"

namespace zin {

// Exit status when the program waits for a key after the last one.
inline constexpr int kScriptEndedStatus = 3;
// Exit status when a shot cannot be written.
inline constexpr int kShotFailedStatus = 4;
// Exit status for arguments or a script that cannot be used.
inline constexpr int kBadScriptStatus = 2;

class HeadlessDevice : public Device {
 public:
  // Items are taken from `reader` as the program needs them; `name` is the script's, for
  // messages.
  HeadlessDevice(ScriptReader& reader, std::string name, bool raw = false)
      : reader_(reader), name_(std::move(name)), raw_(raw) {}

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;
  // Ends the last line of the output, if open, and flushes it: before the process ends.
  void end_output();

 private:
  // At least `count` items ahead, unless the script ends first.
  bool fill(std::size_t count);

  ScriptReader& reader_;
  std::string name_;
  bool raw_ = false;
  TerminalText terminal_;
  std::deque<ScriptItem> ahead_;  // the next items, at most two
  int polls_ = 0;                 // kbhit calls since the current {pending N} became the next item
};

// The screen as a file: an indexed PNG in graphics mode, with the describer's text chunks,
// the text as UTF-8 in text mode. Written through write_file_atomically: on failure `error`
// says why and an existing file is left as it was.
bool write_shot(const char* path, std::string* error = nullptr);
// The last finished picture the same way, with its text chunks; false before the first.
bool write_picture(const char* path, std::string* error = nullptr);

}  // namespace zin
