/*
 * Remembers between calls whether the last line is open and the placement count, so that a moved
 * cursor or the end adds a line break.
 */
#include "devices/shared/terminal_text.h"

#include "pc/cp437.h"

namespace zin {

std::string TerminalText::add(std::string_view bytes, std::uint32_t placements) {
  std::string text = cp437_to_utf8(bytes);
  if (line_open_ && placements != placements_) text.insert(text.begin(), '\n');
  placements_ = placements;
  if (!bytes.empty()) line_open_ = bytes.back() != '\n';
  return text;
}

std::string TerminalText::end() {
  if (!line_open_) return {};
  line_open_ = false;
  return "\n";
}

}  // namespace zin
