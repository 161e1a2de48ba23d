#include "session/session_recorder.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "session/script.h"

namespace zin {
namespace {

// A save's command: "{shot FILE}" and a line end.
std::string save_line(std::string_view kind, std::string_view file) {
  // Appended piece by piece: "{" + std::string(...) trips GCC 12's -Wrestrict at -O3.
  std::string line = "{";
  line.append(kind).append(" ").append(file).append("}\n");
  return line;
}

// Gives the held save `hold` among `pieces` its command, or removes it; false when it is
// not there.
template <typename Pieces>
bool resolve_in(Pieces& pieces, int hold, const std::optional<std::string>& file) {
  const auto it = std::find_if(pieces.begin(), pieces.end(),
                               [&](const RecordedPiece& piece) { return piece.hold == hold; });
  if (it == pieces.end()) return false;
  if (file) {
    it->text = save_line(it->text, *file);
    it->hold = 0;
  } else {
    pieces.erase(it);
  }
  return true;
}

}  // namespace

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

std::vector<RecordedPiece> SessionScript::key_pieces(int code) {
  std::string text;
  if (pending_ >= 0) {
    text = "{pending " + std::to_string(pending_) + "}";
    pending_ = -1;
  } else {
    // The replay gives a key the program waits for when it waits, and counts afresh.
    polls_ = 0;
  }
  append_script_key(text, code);
  std::vector<RecordedPiece> pieces{{std::move(text)}};
  for (RecordedPiece& save : deferred_) pieces.push_back(std::move(save));
  deferred_.clear();
  return pieces;
}

std::string SessionScript::key_read(int code) {
  std::string text;
  for (const RecordedPiece& piece : key_pieces(code)) text += piece.text;
  return text;
}

std::optional<RecordedPiece> SessionScript::saved(RecordedPiece save, bool waiting) {
  if (waiting) return save;
  deferred_.push_back(std::move(save));
  return std::nullopt;
}

bool SessionScript::resolve(int hold, const std::optional<std::string>& file) {
  return resolve_in(deferred_, hold, file);
}

std::unique_ptr<SessionRecorder> SessionRecorder::open(const std::string& path, bool continue_file,
                                                       std::string* error,
                                                       std::string_view heading) {
  auto file = AppendFile::open(path, continue_file, error);
  if (!file) {
    if (*error == "the file exists") *error += " (a recording continues only the file it replays)";
    return nullptr;
  }
  if (!continue_file && !heading.empty() && !file->append(heading, error)) {
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return nullptr;
  }
  return std::unique_ptr<SessionRecorder>(new SessionRecorder(std::move(file)));
}

SessionRecorder::~SessionRecorder() {
  std::erase_if(queue_, [](const RecordedPiece& piece) { return piece.hold != 0; });
  flush();
}

// Each piece is one or more whole items: a short write cuts it off entirely, and the
// recording stops there rather than go on with a gap a replay could not see.
void SessionRecorder::flush() {
  while (!queue_.empty() && queue_.front().hold == 0) {
    std::string reason;
    const bool written = file_->stopped() || file_->append(queue_.front().text, &reason);
    queue_.pop_front();
    if (!written) stop_notice_ = "recording stopped: " + reason + "; the keys so far are kept";
  }
}

std::optional<std::string> SessionRecorder::take_stop_notice() {
  return std::exchange(stop_notice_, {});
}

void SessionRecorder::key_read(int code, bool write_it) {
  std::vector<RecordedPiece> pieces = script_.key_pieces(code);
  // The file has the key already, and the saves that followed it.
  if (!write_it) return;
  for (RecordedPiece& piece : pieces) queue_.push_back(std::move(piece));
  flush();
}

void SessionRecorder::saved(std::string_view kind, std::string_view file, bool waiting) {
  resolve_save(hold_save(kind, waiting), std::string(file));
}

int SessionRecorder::hold_save(std::string_view kind, bool waiting) {
  if (auto now = script_.saved({std::string(kind), ++last_hold_}, waiting))
    queue_.push_back(std::move(*now));
  return last_hold_;
}

void SessionRecorder::resolve_save(int hold, const std::optional<std::string>& file) {
  if (!resolve_in(queue_, hold, file)) script_.resolve(hold, file);
  flush();
}

}  // namespace zin
