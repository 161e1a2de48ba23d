#pragma once
// The keys of the screen shown, as the window and the page show them over the PC's screen
// on F1: which screen it is and what the overlay says are decided here, once; the devices
// only draw the lines. The program never sees the overlay nor the key that closes it.
#include <optional>
#include <string>
#include <vector>

namespace zin {

enum class ShownScreen { kParameterSetup, kVideoSetup, kPicture, kOtherText };

// The screen the screen model shows now; read on the program's thread.
ShownScreen shown_screen();
// The video mode the program has chosen, as its describer says (the setup screens do not
// show it); empty without a describer. Read on the program's thread.
std::string chosen_video_mode();

enum class HelpSurface { kWindow, kPage };

// The overlay's lines: a heading, the keys of `screen`, then the window's or the page's own.
// On the setup screens `video_mode` (chosen_video_mode()) is named too.
std::vector<std::string> help_lines(ShownScreen screen, HelpSurface surface,
                                    const std::string& video_mode = {});

// Whether the overlay is shown, and whether it ever was (the title says "F1: keys" until
// then).
class HelpOverlay {
 public:
  bool shown() const { return shown_; }
  bool opened_once() const { return opened_once_; }
  void open(ShownScreen screen, HelpSurface surface, const std::string& video_mode = {});
  void close() { shown_ = false; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  bool shown_ = false;
  bool opened_once_ = false;
  std::vector<std::string> lines_;
};

// What the window and the page show when the program ended on an error: its status, why
// (the last message on standard error, cut into lines that fit), and what to do now.
std::vector<std::string> ending_lines(int status, const std::string& why, HelpSurface surface);

// What the title or status line ends with until the overlay has been opened once.
inline constexpr const char* kHelpHint = "F1: keys";

// The notice for a key typed with Caps Lock on: an upper-case command letter on the
// Parameter Setup screen outside a typed entry, which the program ignores as it always did.
std::optional<std::string> caps_lock_notice(ShownScreen screen, bool typing_line, bool caps_lock,
                                            int code);

}  // namespace zin
