/*
 * Opens a saved picture as a source of keys and recognises files that can be opened so.
 * open_picture reads the PNG, moves the session text out of it into a ScriptFile that checks it,
 * and leaves that file's reader set to give keys; session_items then drains this reader, so a
 * second call finds nothing more.
 */
#include "session/picture_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/png_writer.h"

namespace zin {

std::vector<ScriptItem> session_items(OpenedPicture& picture) {
  std::vector<ScriptItem> items;
  for (ScriptItem item; picture.session->reader().next(item);) items.push_back(std::move(item));
  return items;
}

bool is_picture_name(const std::string& path) {
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // The name alone is enough, whether or not the file exists; a missing one is then reported by
  // open_picture.
  if (ext == ".png") return true;
  // Only a regular file is looked into: opening a pipe, even to look, would take its writer's
  // one opening from the script reader.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && looks_like_png(path.c_str());
}

bool open_picture(const std::string& path, OpenedPicture& out, std::string* error, bool pixels,
                  const std::vector<std::string>& also) {
  out = OpenedPicture{};
  std::string why;
  PngRequest request{{{kSessionKeyword, kMaxStreamedScript}}, pixels};
  for (const std::string& keyword : also) request.text.push_back({keyword, kMaxAlsoText});
  if (!read_png(path.c_str(), request, out.png, &why)) {
    *error = "cannot open the picture " + path + ": " + why;
    return false;
  }
  const auto session = std::find_if(out.png.text.begin(), out.png.text.end(),
                                    [](const auto& text) { return text.first == kSessionKeyword; });
  if (session == out.png.text.end()) {
    *error = path + " holds no session (no \"Session\" text chunk): only pictures that " +
             "carry their session can be opened (a shot of a text screen made by an earlier "
             "build of Zintavor carries none)";
    return false;
  }
  // Kept once, by the script file that reads it.
  std::string text = std::move(session->second);
  // Erased only after its text has been moved out, as the iterator is no longer valid afterwards.
  // What stays in out.png.text is what `also` asked for.
  out.png.text.erase(session);
  out.session = std::make_unique<ScriptFile>();
  std::string reader_error;
  if (!out.session->open_text(std::move(text), reader_error)) {
    *error = path + ": its session is damaged: " + reader_error;
    out.session.reset();
    return false;
  }
  // Set after the whole text has been accepted, so items that will be left out are still checked.
  out.session->reader().keep(ScriptKeep::kKeys);
  return true;
}

}  // namespace zin
