/*
 * Builds the title from separately stored parts: the end reason replaces everything, otherwise the
 * line comes first, then the notice and the hint. Time enters only through notice() and expire();
 * text() shows a notice until expire() has cleared it, so callers must call expire() once
 * notice_until() is reached.
 */
#include "devices/shared/title_line.h"

#include <cctype>

#include "devices/shared/help_overlay.h"
#include "pc/cp437.h"

namespace zin {

void TitleLine::notice(std::string text, Clock::time_point now) {
  notice_ = std::move(text);
  notice_until_ = now + kNoticeTime;
}

std::optional<TitleLine::Clock::time_point> TitleLine::notice_until() const {
  if (notice_.empty()) return std::nullopt;
  return notice_until_;
}

void TitleLine::expire(Clock::time_point now) {
  if (!notice_.empty() && now >= notice_until_) notice_.clear();
}

std::string TitleLine::text(bool hint) const {
  if (!ended_.empty()) return "Zintavor - ended: " + ended_;
  std::string text = line_;
  if (!notice_.empty()) {
    // Mid-sentence in the title, save for a key's name ("Caps Lock is on").
    std::string said = notice_;
    // The notice is not empty here, so its first character can be changed.
    if (!said.starts_with("Caps Lock"))
      said[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(said[0])));
    text += " - " + said;
  }
  if (hint) text += std::string(" - ") + kHelpHint;
  return text;
}

std::string notice_saved(const std::string& name, const std::string& folder) {
  return "Saved " + name + (folder.empty() ? "" : " in " + folder);
}

std::string notice_not_saved(const std::string& what, const std::string& error) {
  return "Could not save " + what + ": " + error;
}

std::string ending_reason(const std::uint8_t* cells, int columns, int rows, int status) {
  const std::string text = text_screen_utf8(cells, columns, rows);
  std::string last;
  // Each non-empty line overwrites the one before, so the lowest remains. The body sets end before
  // the step uses it, and a missing final newline ends the loop.
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) last = text.substr(at, end - at);
  }
  return last.empty() ? "status " + std::to_string(status) : last;
}

}  // namespace zin
