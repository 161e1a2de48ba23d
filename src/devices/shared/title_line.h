#pragma once
// The window's title and the page's status line: the screen's own line (its mode, the
// drawing's progress, how the last picture was drawn), a notice beside it for a while, the
// end of the program, and "F1: keys" until the help overlay has been opened once.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zin {

class TitleLine {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a notice (a save, why it failed) stays.
  static constexpr auto kNoticeTime = std::chrono::milliseconds(2500);

  void set(std::string line) { line_ = std::move(line); }
  const std::string& line() const { return line_; }
  // `text` as the canvas shows it ("Saved ..."); the title says it in lower case.
  void notice(std::string text, Clock::time_point now);
  const std::string& notice_text() const { return notice_; }
  // When the notice ends; nothing when none is shown.
  std::optional<Clock::time_point> notice_until() const;
  void expire(Clock::time_point now);
  // The program ended on an error, saying `why`: that is all the title says from now on.
  void ended(std::string why) { ended_ = std::move(why); }
  bool has_ended() const { return !ended_.empty(); }

  // The text at `now`; `hint` until the help overlay has been opened once.
  std::string text(bool hint) const;

 private:
  std::string line_ = "Zintavor";
  std::string notice_;
  Clock::time_point notice_until_;
  std::string ended_;
};

// What the title says of a program that ended on an error: the last line its text screen
// shows (the message), or the status when the screen is blank.
std::string ending_reason(const std::uint8_t* cells, int columns, int rows, int status);

// "Saved zintavor-0001.png in /home/me/pictures", or why it could not be.
std::string notice_saved(const std::string& name, const std::string& folder);
std::string notice_not_saved(const std::string& what, const std::string& error);

}  // namespace zin
