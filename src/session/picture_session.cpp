/*
 * Recognises picture files and turns the session text inside a PNG into keys to replay.
 * open_picture reads the PNG, finds the chunk, parses all of it and only then filters the items,
 * so out is complete only when it returns true.
 */
#include "session/picture_session.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/png_writer.h"

namespace zin {

std::vector<ScriptItem> keys_only(std::vector<ScriptItem> items) {
  std::erase_if(items, [](const ScriptItem& item) {
    return item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture;
  });
  return items;
}

bool is_picture_name(const std::string& path) {
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".png") return true;
  // Only a regular file is looked into: opening a pipe, even to look, would take its writer's
  // one opening from the script reader.
  std::error_code ec;
  // Reached only for other names: *.png passes without the file being looked at, even if it does
  // not exist.
  return std::filesystem::is_regular_file(path, ec) && looks_like_png(path.c_str());
}

bool open_picture(const std::string& path, OpenedPicture& out, std::string* error) {
  out = OpenedPicture{};
  std::string why;
  if (!read_png(path.c_str(), out.png, &why)) {
    *error = "cannot open the picture " + path + ": " + why;
    return false;
  }
  const auto session = out.png.find(kSessionKeyword);
  if (!session) {
    *error = path + " holds no session (no \"Session\" text chunk): only pictures that " +
             "Zintavor saved with their session can be opened";
    return false;
  }
  out.session = *session;
  std::string reader_error;
  if (!parse_script(out.session, out.items, reader_error)) {
    *error = path + ": its session is damaged: " + reader_error;
    return false;
  }
  // The parser accepts only a key right after {pending N}, so this filter cannot part the two.
  // out.session keeps the unfiltered text.
  out.items = keys_only(std::move(out.items));
  return true;
}

}  // namespace zin
