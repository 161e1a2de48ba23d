#pragma once
// The scripted device: keys come from a script, the screen goes to files on request, and
// the program's standard output is copied to the process's.
#include <cstddef>
#include <vector>

#include "platform/headless/script.h"
#include "platform/screen_model.h"

namespace zin {

// Exit status when the program waits for a key after the last one.
inline constexpr int kScriptEndedStatus = 3;
// Exit status when a shot cannot be written.
inline constexpr int kShotFailedStatus = 4;

class HeadlessDevice : public Device {
 public:
  explicit HeadlessDevice(std::vector<ScriptItem> script) : script_(std::move(script)) {}

  void wait_for_key() override;
  void poll() override;
  bool counts_key_polls() const override;
  void output(std::string_view bytes) override;

 private:
  std::vector<ScriptItem> script_;
  std::size_t next_ = 0;
  int polls_ = 0;  // kbhit calls since the current {pending N} became the next item
};

// The screen as a file: an indexed PNG in graphics mode, with the describer's text chunks,
// the text as UTF-8 in text mode.
bool write_shot(const char* path);
// The last finished picture as an indexed PNG with its text chunks; false before the first.
bool write_picture(const char* path);

}  // namespace zin
