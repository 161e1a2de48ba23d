#pragma once
// devices/headless/: the script runner's device.
// The scripted device: keys come from a script, the screen goes to files on request, and
// the program's standard output is copied to the process's.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "pc/screen_model.h"
#include "session/script.h"

namespace zin {

// Exit status when the program waits for a key after the last one.
inline constexpr int kScriptEndedStatus = 3;
// Exit status when a shot cannot be written.
inline constexpr int kShotFailedStatus = 4;
// Exit status for arguments or a script that cannot be used.
inline constexpr int kBadScriptStatus = 2;

// Where keys come from: a script, or a saved picture's session.
struct ScriptSource {
  ScriptReader* reader;  // not owned
  std::string name;      // for messages
  // A picture's session: its keys only; its {shot} and {picture} items are passed over, as
  // opening a picture must write no file the user did not ask for.
  bool keys_only = false;
};

class HeadlessDevice : public Device {
 public:
  // Items are taken from the sources, one after the other, as the program needs them.
  explicit HeadlessDevice(std::vector<ScriptSource> sources) : sources_(std::move(sources)) {}
  HeadlessDevice(ScriptReader& reader, std::string name)
      : HeadlessDevice(std::vector<ScriptSource>{{&reader, std::move(name)}}) {}

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;

 private:
  // At least `count` items ahead, unless the script ends first.
  bool fill(std::size_t count);

  struct Ahead {
    ScriptItem item;
    std::size_t source;
  };
  std::vector<ScriptSource> sources_;
  std::size_t current_ = 0;
  std::deque<Ahead> ahead_;  // the next items, at most two
  int polls_ = 0;            // kbhit calls since the current {pending N} became the next item
};

// The screen as a file: an indexed PNG in graphics mode, with the describer's text chunks,
// the text as UTF-8 in text mode. Written through write_file_atomically: on failure `error`
// says why and an existing file is left as it was.
bool write_shot(const char* path, std::string* error = nullptr);
// The last finished picture the same way, with its text chunks; false before the first.
bool write_picture(const char* path, std::string* error = nullptr);

}  // namespace zin
