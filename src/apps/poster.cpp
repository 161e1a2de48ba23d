#include "apps/poster.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "devices/headless/headless_device.h"
#include "devices/headless/poster_device.h"
#include "pc/screen_model.h"
#include "session/picture_session.h"
#include "session/session_log.h"

namespace zin {
namespace {

constexpr int kMaxPosterSide = 32767;

int refuse(const std::string& what) {
  std::fprintf(stderr, "zintavor-headless: %s\n", what.c_str());
  return kBadScriptStatus;
}

bool parse_size(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  auto number = [](std::string_view digits, int& out) {
    if (digits.size() > 5) return false;
    out = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return out >= 2 && out <= kMaxPosterSide;
  };
  const std::string_view view = text;
  return number(view.substr(0, x), width) && number(view.substr(x + 1), height);
}

ScriptItem key(int code) { return {ScriptItem::kKey, code, {}, 0}; }

// Typed on the setup screen: Video Setup, the poster's mode, Enter.
std::vector<ScriptItem> choose_poster_mode() {
  std::vector<ScriptItem> keys{key('v')};
  for (const char c : std::to_string(kPosterMode)) keys.push_back(key(c));
  keys.push_back(key(13));
  return keys;
}

}  // namespace

int run_poster(const CommandLine& line, int (*entry)()) {
  int width = 0, height = 0;
  if (!parse_size(line.poster, width, height))
    return refuse("--poster " + line.poster +
                  ": the size must be WIDTHxHEIGHT, each 2 to 32767 (the renderer draws no "
                  "block on a screen one pixel wide or high)");
  if (width > ScreenModel::max_mode_side() || height > ScreenModel::max_mode_side())
    return refuse("--poster " + line.poster + ": the largest mode is " +
                  std::to_string(ScreenModel::max_mode_side()) + " pixels each way");
  if (!line.then.empty()) return refuse("--poster takes no --then");
  OpenedPicture picture;
  std::string error;
  if (!open_picture(line.script, picture, &error)) return refuse(error);
  // By any name or link: the rename would put the poster in the bookmark's place.
  std::error_code same_error;
  if (std::filesystem::equivalent(line.script, line.poster_out, same_error))
    return refuse(line.poster_out + " and " + line.script +
                  " are the same file: the poster would replace its own picture");
  // Before the drawing, which may take minutes and gigabytes.
  if (!can_put_file(line.poster_out.c_str(), &error))
    return refuse("cannot write the poster " + line.poster_out + ": " + error);
  const std::vector<ScriptItem> session = session_items(picture);

  // First the session as it was, to see which key drew the picture and how its region was
  // chosen; the run ends at the wait after its last key.
  ScreenModel& model = ScreenModel::instance();
  PosterDevice look(session, "");
  model.set_device(&look);
  try {
    entry();
    model.set_device(nullptr);
    return refuse(line.script + ": its session ends the program; there is no picture to draw");
  } catch (const PosterDevice::SessionEnded&) {
  }
  model.set_device(nullptr);
  const auto& keys = look.keys_read();
  if (look.drawings().empty() || look.drawings().back() == 0)
    return refuse(line.script + ": its session draws no picture");
  const std::size_t drawn_by = look.drawings().back() - 1;  // the key before the drawing
  // A region the steps were fitted to: accepted by Enter in a zoom box and drawn from the
  // setup screen, or by "x" and drawn at once (typed here as Enter, then the setup screen).
  bool accepted = keys[drawn_by].graphics && keys[drawn_by].code == 'x';
  if (!keys[drawn_by].graphics) {
    for (std::size_t i = drawn_by; i-- > 0;) {
      if (!keys[i].graphics) continue;
      accepted = keys[i].code == 13;
      break;
    }
  }
  if (!accepted)
    return refuse(line.script +
                  ": its region was not accepted from a zoom box (it is the standard view, or "
                  "was drawn again after Escape); a poster fits an accepted region");

  // The keys again, the poster's mode chosen just before the key that drew the picture, and
  // none after it.
  std::vector<ScriptItem> items;
  std::size_t read = 0;
  for (const ScriptItem& item : session) {
    if (item.kind != ScriptItem::kKey) {
      items.push_back(item);
      continue;
    }
    if (read == drawn_by) {
      const bool x = keys[drawn_by].graphics;
      if (x) items.push_back(key(13));
      for (const ScriptItem& k : choose_poster_mode()) items.push_back(k);
      items.push_back(key(13));
      break;
    }
    items.push_back(item);
    ++read;
  }
  model.reset();
  SessionLog::instance().clear();
  model.add_run_mode(kPosterMode, width, height);
  PosterDevice draw(std::move(items), line.poster_out, width, height);
  model.set_device(&draw);
  entry();
  model.set_device(nullptr);
  return refuse(line.script + ": the program ended before the poster was drawn");
}

}  // namespace zin
