/*
 * Turns a session's polls, key reads and saves into script text and writes it to a file descriptor
 * as it goes. SessionScript counts polls and decides the text, and SessionRecorder hands that text
 * to write. A poll must be reported before the read of the key it saw, because the count taken
 * there becomes N.
 */
#include "session/session_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/system.h"

namespace zin {

std::string script_key(int code) {
  switch (code) {
    case 13:
      return "\\r\n";
    case 27:
      return "\\e";
    case 9:
      return "\\t";
    case '\\':
      return "\\\\";
    case '{':
      // An opening brace would start a command, so it takes the hex form below, as \x7B.
      break;
    default:
      if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  }
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", code & 0xFF);
  return escaped;
}

std::unique_ptr<SessionRecorder> SessionRecorder::open(const std::string& path, bool continue_file,
                                                       std::string* error) {
  const int fd = host::open_recording(path, continue_file);
  if (fd < 0) {
    *error = errno == EEXIST  ? "the file exists (a recording continues only the file it replays)"
             : errno == ELOOP ? "the file is a link, which is not followed"
                              : std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<SessionRecorder>(new SessionRecorder(fd));
}

SessionRecorder::~SessionRecorder() { host::close_file(fd_); }

void SessionRecorder::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const long n = host::write_some(fd_, text.data() + done, text.size() - done);
    // An interrupted call wrote nothing, so it is tried again from the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the rest of the recording, not the session
    done += static_cast<std::size_t>(n);
  }
}

void SessionScript::polled(bool key_arrived) {
  // Two polls without a key and then one with it give N = 2. A further arrival before the read
  // leaves N alone and counts as a poll towards the next key.
  if (key_arrived && pending_ < 0) {
    pending_ = polls_;
    polls_ = 0;
  } else {
    ++polls_;
  }
}

std::string SessionScript::key_read(int code) {
  std::string text;
  if (pending_ >= 0) {
    text = "{pending " + std::to_string(pending_) + "}";
    pending_ = -1;
  } else {
    // The replay gives a key the program waits for when it waits, and counts afresh.
    polls_ = 0;
  }
  // Saves made while the program was busy come after this key, in the order they were made.
  text += script_key(code) + deferred_;
  deferred_.clear();
  return text;
}

std::string SessionScript::saved(std::string_view kind, std::string_view file, bool waiting) {
  const std::string line = "{" + std::string(kind) + " " + std::string(file) + "}\n";
  if (waiting) return line;
  deferred_ += line;
  return {};
}

void SessionRecorder::key_read(int code, bool write_it) {
  const std::string text = script_.key_read(code);
  if (write_it) write(text);
}

void SessionRecorder::saved(std::string_view kind, std::string_view file, bool waiting) {
  const std::string text = script_.saved(kind, file, waiting);
  if (!text.empty()) write(text);
}

}  // namespace zin
