#pragma once
// A saved picture opened again: its PNG, and the session its Session text chunk holds,
// checked whole by the script reader before any of it is typed. A session is outside input:
// it only ever becomes keys; its {shot} and {picture} items are left out, so opening a
// picture writes no file the user did not ask for. The session is at most what a script on
// standard input may be (kMaxStreamedScript), and is read a key at a time as it is typed.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/png_reader.h"
#include "session/script.h"

namespace zin {

struct OpenedPicture {
  PngContents png;  // its pixels too, when they were asked for
  // Its keys and {pending N}, from reader(), in order.
  std::unique_ptr<ScriptFile> session;
};

// False with `error`, a sentence naming `path`, for a file that is not a readable PNG, has
// no Session chunk, or holds a session the script reader rejects. The pixels are decoded
// only when `pixels` is set: to show the picture, not to replay it. The text chunks named in
// `also` (each of at most kMaxAlsoText bytes) are read into out.png.text too.
inline constexpr std::size_t kMaxAlsoText = 64;
bool open_picture(const std::string& path, OpenedPicture& out, std::string* error,
                  bool pixels = false, const std::vector<std::string>& also = {});

// True for a file to open as a picture: one that starts as a PNG does, or is named *.png.
bool is_picture_name(const std::string& path);

// The rest of an opened picture's session, read whole.
std::vector<ScriptItem> session_items(OpenedPicture& picture);

}  // namespace zin
