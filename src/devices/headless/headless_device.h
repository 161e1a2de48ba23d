#pragma once
// devices/headless/: the script runner's device.
// The scripted device: keys come from a script, the screen goes to files on request, and
// the program's standard output is copied to the process's: as UTF-8 rows, as `zintavor
// --echo` writes it, or (raw) as the program's code page 437 bytes.
#include <cstddef>
#include <string>
#include <vector>

#include "devices/shared/terminal_text.h"
#include "pc/screen_model.h"
#include "session/key_feed.h"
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
      : feed_(reader), name_(std::move(name)), raw_(raw) {}
  // A saved picture's session (its keys and {pending N} only, as opening a picture writes
  // no file the user did not ask for), then the items of `then`, if any.
  HeadlessDevice(ScriptReader& session, ScriptReader* then, std::string name, bool raw = false)
      : feed_(session, then), name_(std::move(name)), raw_(raw) {}

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;
  // Ends the last line of the output, if open, and flushes it: before the process ends.
  void end_output() const;

 private:
  // Ends the run when the script could not be read on.
  void check_script() const;

  mutable KeyFeed feed_;
  std::string name_;
  bool raw_ = false;
  mutable TerminalText terminal_;  // const: the script checks end the output too
};

// The screen as a file: an indexed PNG in graphics mode, with the describer's text chunks,
// the text as UTF-8 in text mode. Written through write_file_atomically: on failure `error`
// says why and an existing file is left as it was. A name of the window's numbered form
// (zintavor-NNNN.png or .txt, as recordings hold them) takes the next free number in its
// folder instead, so a replay never replaces a save it did not make. The name written, or
// empty on failure.
std::string write_shot(const char* path, std::string* error = nullptr);
// The last finished picture the same way, with its text chunks; fails before the first.
std::string write_picture(const char* path, std::string* error = nullptr);
// Whether write_shot or write_picture could write `path` now (its folder takes a new file,
// and nothing but a regular file has its name), asked before a long drawing; else `error`.
bool can_put_file(const char* path, std::string* error);

}  // namespace zin
