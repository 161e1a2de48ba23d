/*
 * Decides what the key help, the ending message and the Caps Lock notice say, as plain lines of
 * text that a device draws. shown_screen and chosen_video_mode read the screen model; their
 * results are passed to HelpOverlay::open, which has help_lines build the text and keeps it.
 * ending_lines and caps_lock_notice work from their arguments alone. The lines are laid out by
 * hand in fixed columns, so widths and indents here depend on each other.
 */
#include "devices/shared/help_overlay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/data_files.h"
#include "pc/screen_model.h"

namespace zin {
namespace {

// The rows lie back to back, one byte a column, so the view is cut to one row: text that runs over
// into the next row is not found.
bool row_has(const std::uint8_t* text, int row, std::string_view what) {
  const char* begin = reinterpret_cast<const char*>(text) + row * ScreenModel::kTextColumns;
  return std::string_view(begin, ScreenModel::kTextColumns).find(what) != std::string_view::npos;
}

void add(std::vector<std::string>& lines, std::initializer_list<const char*> more) {
  for (const char* line : more) lines.emplace_back(line);
}

// The palettes a typed name finds, under the "p" line, in at most three lines (the overlay
// must fit the window): names are case-sensitive where the files are, and a name that finds
// nothing draws in greys.
void add_palettes(std::vector<std::string>& lines) {
  // The width counts the indent too, and the 11 blanks put the names under the text of the "p"
  // line.
  constexpr std::size_t kWidth = 60, kLines = 3;
  const std::string indent(11, ' ');
  // Longer names than the setup screen's field holds cannot be typed.
  const std::vector<std::string> names = data_file_names(".map", 29, 1000);
  if (names.empty()) {
    lines.push_back(indent + "no palette (.MAP) found");
    return;
  }
  std::vector<std::string> rows{indent + "found:"};
  std::size_t shown = 0;
  for (; shown < names.size(); ++shown) {
    // The 1 is the blank before the name. The first row starts with 17 characters, so three names
    // of 12 bring it to 56 and a fourth, which would make 69, goes to the next row.
    if (rows.back().size() + 1 + names[shown].size() > kWidth) {
      // Leaving here keeps `shown` at the number of names placed, which the "more" count below is
      // taken from.
      if (rows.size() == kLines) break;
      // Six blanks stand in for "found:", so that the names line up in each row.
      rows.push_back(indent + "      ");
    }
    rows.back() += " " + names[shown];
  }
  if (shown < names.size()) {
    auto more = [&] {
      // One format string: split literals leave fragments a spelling check takes for words.
      char text[40];
      std::snprintf(text, sizeof text, " and %zu more", names.size() - shown);
      return std::string(text);
    };
    // The ending is made afresh at each turn, since dropping a name raises its number. A last row
    // of 55 characters with " and 12 more" would be 67 wide; without its last name of 12 it is 42,
    // and " and 13 more" brings it to 54.
    while (rows.back().size() + more().size() > kWidth) {
      rows.back().erase(rows.back().rfind(' '));
      --shown;
    }
    rows.back() += more();
  }
  lines.insert(lines.end(), rows.begin(), rows.end());
}

}  // namespace

ShownScreen shown_screen() {
  const ScreenModel& m = ScreenModel::instance();
  // Graphics are asked about first, so the titles are looked for only while a text screen is up.
  if (m.graphics_open()) return ShownScreen::kPicture;
  // The screens are told apart by their titles, on the first row as the program writes them.
  if (row_has(m.text(), 0, "Zintavor Parameter Setup")) return ShownScreen::kParameterSetup;
  if (row_has(m.text(), 0, "Zintavor Video Setup")) return ShownScreen::kVideoSetup;
  return ShownScreen::kOtherText;
}

std::string chosen_video_mode() {
  for (const auto& [key, value] : ScreenModel::instance().describe())
    if (key == "Video mode") return value;
  return {};
}

// Builds the list in a fixed order: the keys of the screen, the video mode on the two setup
// screens if it is known, the keys of the surface, and how to close it.
std::vector<std::string> help_lines(ShownScreen screen, HelpSurface surface,
                                    const std::string& video_mode) {
  std::vector<std::string> lines;
  const bool setup = screen == ShownScreen::kParameterSetup || screen == ShownScreen::kVideoSetup;
  switch (screen) {
    case ShownScreen::kParameterSetup:
      add(lines, {"Parameter Setup: press a letter (lower case)", "",
                  "  b  i     type a number, then Enter",
                  "  p        type a palette file name, then Enter"});
      // The key list is split in two around this call because the palette names belong directly
      // under the "p" line.
      add_palettes(lines);
      add(lines, {"  c  q  o  switch colouring, quickdraw, boxdraw",
                  "  v        choose the video mode (the size)",
                  "  r        reset to the standard view", "  Enter    draw the picture",
                  "  x        exit", "", "Typing: Backspace takes back, Escape clears"});
      break;
    case ShownScreen::kVideoSetup:
      add(lines, {"Video Setup: type a mode number, then Enter", "", "  0  320x200    3  640x480",
                  "  1  640x350    4  800x600", "  2  640x400    5  1024x768", "",
                  "A number the driver file lacks ends the", "program when the next picture opens.",
                  "Typing: Backspace takes back, Escape clears"});
      break;
    case ShownScreen::kPicture:
      add(lines,
          {"Picture and zoom box", "", "  + -      shrink, grow the box",
           "  4 6 8 2  move it left, right, up, down", "  Enter    zoom in, via the setup screen",
           "  x        zoom in at once", "  Escape   back to the setup screen", "",
           "A key while drawing stops the drawing", "and counts as the first zoom-box key."});
      break;
    case ShownScreen::kOtherText:
      add(lines, {"The program's text screen", ""});
      break;
  }
  if (setup && !video_mode.empty()) {
    // The index is the mode number, so the order must agree with the numbers listed for Video
    // Setup above.
    static const char* const kSizes[] = {"320x200", "640x350", "640x400",
                                         "640x480", "800x600", "1024x768"};
    std::string line = "Video mode chosen now: " + video_mode;
    const int mode = std::atoi(video_mode.c_str());
    // atoi gives 0 for text that is no number, so the text is compared with the number written
    // back: "3" gets " (640x480)", while "abc" or "03" is shown without a size.
    if (mode >= 0 && mode <= 5 && video_mode == std::to_string(mode))
      line += std::string(" (") + kSizes[mode] + ")";
    lines.emplace_back("");
    lines.push_back(line);
  }
  lines.emplace_back("");
  if (surface == HelpSurface::kWindow) {
    add(lines, {"Window keys (the program never sees them)", "  F1            these keys",
                "  Print Screen  save the screen as a PNG", "  F12           save the picture",
                "  F11           full screen"});
  } else {
    add(lines, {"Page keys and the toolbar's buttons", "  F1, ?         these keys",
                "  Print Screen  save the screen as a PNG", "  F12           save the picture",
                "  F9            copy a link to this session", "  F11           full screen"});
  }
  lines.emplace_back("");
  lines.emplace_back("Any key closes this.");
  return lines;
}

std::vector<std::string> ending_lines(int status, const std::string& why, HelpSurface surface) {
  // 72 columns fit the window's 640 pixels at every scale, with the box's margins.
  constexpr std::size_t kWidth = 72;
  std::vector<std::string> lines{"The program ended with status " + std::to_string(status) + "."};
  std::string rest = why;
  // Each turn takes one line off the front of the message; an empty message adds no line.
  while (!rest.empty()) {
    std::size_t cut = rest.size();
    if (cut > kWidth) {
      // The search includes position 72, so a word that ends exactly at the width stays on its
      // line. A message of 80 characters whose last blank is at position 70 gives lines of 70 and
      // 9.
      cut = rest.rfind(' ', kWidth);
      // A word longer than the line is cut at the width. A cut of 0 would take nothing off the
      // message, and the loop would not end.
      if (cut == std::string::npos || cut == 0) cut = kWidth;
    }
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
    // Only the one blank at the break is dropped; further blanks stay at the head of the next
    // line.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  lines.emplace_back(surface == HelpSurface::kWindow ? "Any key closes the window."
                                                     : "Start again runs the program anew.");
  return lines;
}

void HelpOverlay::open(ShownScreen screen, HelpSurface surface, const std::string& video_mode) {
  shown_ = true;
  opened_once_ = true;
  // The lines are made once, at opening: they do not follow a later change of screen or mode until
  // open is called again.
  lines_ = help_lines(screen, surface, video_mode);
}

std::optional<std::string> caps_lock_notice(ShownScreen screen, bool typing_line, bool caps_lock,
                                            int code) {
  // A capital inside a typed entry is part of the text, so it brings no notice.
  if (screen != ShownScreen::kParameterSetup || typing_line || !caps_lock) return std::nullopt;
  // The range is tested first because strchr also finds the closing NUL, so a code of 0 would
  // count as a command. The letters are the capitals of the Parameter Setup commands in help_lines
  // and must be kept in step with them: "C" gives the notice, "A" does not.
  if (code < 'A' || code > 'Z' || std::strchr("BICQOPVRX", code) == nullptr) return std::nullopt;
  return std::string("Caps Lock is on: commands are lower case");
}

}  // namespace zin
