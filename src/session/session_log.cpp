/*
 * Keeps the session's script text under one mutex: SessionScript supplies the text for a key when
 * it is read, while pending_code_ holds the code of a key that arrived during a poll and is still
 * unread.
 */
#include "session/session_log.h"

#include "session/script.h"

namespace zin {

SessionLog& SessionLog::instance() {
  static SessionLog log;
  return log;
}

void SessionLog::polled(bool arrived, int code) {
  std::lock_guard lock(mutex_);
  script_.polled(arrived);
  if (arrived && pending_code_ < 0) pending_code_ = code;
}

void SessionLog::key_read(int code) {
  std::lock_guard lock(mutex_);
  text_ += script_.key_read(code);
  pending_code_ = -1;
}

void SessionLog::clear() {
  std::lock_guard lock(mutex_);
  script_ = SessionScript();
  text_.clear();
  pending_code_ = -1;
}

std::string SessionLog::keys() const {
  std::lock_guard lock(mutex_);
  if (script_.pending() < 0 || pending_code_ < 0) return text_;
  // Built on a copy, as key_read will append this same key to text_ later.
  std::string text = text_ + "{pending " + std::to_string(script_.pending()) + "}";
  append_script_key(text, pending_code_);
  return text;
}

}  // namespace zin
