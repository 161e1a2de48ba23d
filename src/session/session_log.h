#pragma once
// The session so far, kept for every picture saved: each key the program has read, in the
// script text a recording gives ({pending N} included), whatever device gave it. The
// runners make it the screen model's key observer.
#include <mutex>
#include <string>

#include "pc/screen_model.h"
#include "session/session_recorder.h"

namespace zin {

class SessionLog final : public KeyObserver {
 public:
  static SessionLog& instance();

  void polled(bool arrived, int code) override;
  void key_read(int code) override;

  // The keys read so far, and a key that stopped a drawing and waits to be read, as
  // {pending N} and that key: replayed, they stop the drawing where it stopped.
  // Safe to call from another thread than the program's (the page reads it for its journal).
  std::string keys() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  SessionScript script_;
  std::string text_;
  int pending_code_ = -1;
};

}  // namespace zin
