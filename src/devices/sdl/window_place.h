#pragma once
// Where the window stands: the --geometry a user asks for, and the size, position and full
// screen kept in the user's state folder from one run to the next.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/shared/presentation.h"

namespace zin {

struct WindowPlace {
  int width = 0, height = 0;
  bool positioned = false;  // x and y given; otherwise the window is centred
  int x = 0, y = 0;         // of the window's inside, in desktop pixels
  bool full_screen = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The window's smallest size, and a bound no display reaches.
inline constexpr int kWindowMinWidth = 320, kWindowMinHeight = 240;
inline constexpr int kWindowMaxSide = 32767;

// "WxH" or "WxH+X+Y" (X and Y may be negative: "+-10"), W and H from the smallest size to
// kWindowMaxSide, X and Y within +-kWindowMaxSide; nothing else, no blanks.
std::optional<WindowPlace> parse_geometry(std::string_view text);
std::string geometry_text(const WindowPlace& place);

// The kept place's file: one line, the geometry with its position, then " full" if the
// window was in full screen. Anything else is not ours.
std::optional<WindowPlace> parse_window_place(std::string_view file);
std::string window_place_text(const WindowPlace& place);

// Whether one of the displays' usable areas holds the whole window (centred, when it has
// no position: the first area's room for its size).
bool place_fits(const WindowPlace& place, const std::vector<Rect>& usable);

// The file in the user's state folder, when there is one.
std::optional<std::filesystem::path> window_place_file();
// The kept place, if the file holds one; a file that is too long, not a regular file or not
// in the form above is ignored.
std::optional<WindowPlace> read_window_place(const std::filesystem::path& file);
// Writes the file whole or not at all (through a temporary file); false and `error` if not.
bool write_window_place(const std::filesystem::path& file, const WindowPlace& place,
                        std::string* error);

}  // namespace zin
