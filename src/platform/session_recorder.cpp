/*
 * Turns key reads and saves into script text and appends it to a file through one ordered queue. A
 * save whose name is not known yet sits there as a held piece and blocks what is behind it, until
 * resolve_save completes or removes it and flush writes on to the next held piece. Poll counts
 * gathered between keys become the {pending N} mark of the next key.
 */
#include "platform/session_recorder.h"

#include <cstdio>
#include <utility>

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
    // A bare brace would look like the start of an item such as {pending 3}, so it leaves as \x7B.
    case '{':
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
  auto file = AppendFile::open(path, continue_file, error);
  if (!file) {
    if (*error == "the file exists") *error += " (a recording continues only the file it replays)";
    return nullptr;
  }
  return std::unique_ptr<SessionRecorder>(new SessionRecorder(std::move(file)));
}

SessionRecorder::~SessionRecorder() {
  // Holds still open are removed first, since flush would stop at one and lose the finished text
  // behind it.
  std::erase_if(queue_, [](const Piece& piece) { return piece.hold != 0; });
  flush();
}

// Each text is one or more whole items: a short write cuts it off entirely, and the
// recording stops there rather than go on with a gap a replay could not see.
void SessionRecorder::write(const std::string& text) {
  queue_.push_back({text});
  flush();
}

void SessionRecorder::flush() {
  while (!queue_.empty() && queue_.front().hold == 0) {
    std::string reason;
    // After the file has stopped, pieces still leave the queue, but without an append or another
    // notice.
    const bool written = file_->stopped() || file_->append(queue_.front().text, &reason);
    queue_.pop_front();
    if (!written) stop_notice_ = "recording stopped: " + reason + "; the keys so far are kept";
  }
}

std::optional<std::string> SessionRecorder::take_stop_notice() {
  auto notice = std::move(stop_notice_);
  stop_notice_.reset();
  return notice;
}

void SessionRecorder::polled(bool key_arrived) {
  // The call that sees the key is not counted: two empty polls and then a key give N = 2. Later
  // polls count towards the next key.
  if (key_arrived && pending_ < 0) {
    pending_ = polls_;
    polls_ = 0;
  } else {
    ++polls_;
  }
}

void SessionRecorder::key_read(int code, bool write_it) {
  std::string text;
  if (pending_ >= 0) {
    text = "{pending " + std::to_string(pending_) + "}";
    pending_ = -1;
  } else {
    // The replay gives a key the program waits for when it waits, and counts afresh.
    polls_ = 0;
  }
  text += script_key(code);
  if (write_it) {
    queue_.push_back({std::move(text)});
    for (Piece& piece : deferred_saves_) queue_.push_back(std::move(piece));
    flush();
  }
  // With write_it false the deferred saves are dropped too; resolving one later finds no match and
  // changes nothing.
  deferred_saves_.clear();
}

void SessionRecorder::saved(std::string_view kind, std::string_view file, bool waiting) {
  resolve_save(hold_save(kind, waiting), std::string(file));
}

int SessionRecorder::hold_save(std::string_view kind, bool waiting) {
  Piece piece{std::string(kind), ++last_hold_};
  if (waiting) {
    queue_.push_back(std::move(piece));
  } else {
    deferred_saves_.push_back(std::move(piece));
  }
  return last_hold_;
}

void SessionRecorder::resolve_save(int hold, const std::optional<std::string>& file) {
  auto resolve = [&](auto& pieces) {
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
      if (it->hold != hold) continue;
      if (file) {
        it->text = "{" + it->text + " " + *file + "}\n";
        it->hold = 0;
      } else {
        pieces.erase(it);
      }
      return true;
    }
    return false;
  };
  if (!resolve(queue_)) resolve(deferred_saves_);
  flush();
}

}  // namespace zin
