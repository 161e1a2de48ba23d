#include "session/session_log.h"

namespace zin {

SessionLog& SessionLog::instance() {
  static SessionLog log;
  return log;
}

void SessionLog::polled(bool arrived, int code) {
  script_.polled(arrived);
  if (arrived && pending_code_ < 0) pending_code_ = code;
}

void SessionLog::key_read(int code) {
  text_ += script_.key_read(code);
  pending_code_ = -1;
}

std::string SessionLog::keys() const {
  if (script_.pending() < 0 || pending_code_ < 0) return text_;
  return text_ + "{pending " + std::to_string(script_.pending()) + "}" + script_key(pending_code_);
}

}  // namespace zin
