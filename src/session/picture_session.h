#pragma once
// A saved picture opened again: its PNG, and the session its Session text chunk holds,
// checked whole by the script reader before any of it is typed. A session is outside input:
// it only ever becomes keys; its {shot} and {picture} items are left out, so opening a
// picture writes no file the user did not ask for.
#include <string>
#include <vector>

#include "host/png_reader.h"
#include "session/script.h"

namespace zin {

struct OpenedPicture {
  PngContents png;
  std::string session;            // the chunk's text
  std::vector<ScriptItem> items;  // its keys and {pending N}, in order
};

// False with `error`, a sentence naming `path`, for a file that is not a readable PNG, has
// no Session chunk, or holds a session the script reader rejects.
bool open_picture(const std::string& path, OpenedPicture& out, std::string* error);

// True for a file to open as a picture: one that starts as a PNG does, or is named *.png.
bool is_picture_name(const std::string& path);

// The items of a session without its {shot} and {picture} items.
std::vector<ScriptItem> keys_only(std::vector<ScriptItem> items);

}  // namespace zin
