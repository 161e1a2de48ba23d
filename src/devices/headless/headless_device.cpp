#include "devices/headless/headless_device.h"

#include <cstdio>
#include <cstdlib>

#include "host/file_writer.h"
#include "host/png_writer.h"
#include "pc/cp437.h"

namespace zin {

bool write_shot(const char* path, std::string* error) {
  const ScreenModel& model = ScreenModel::instance();
  if (model.graphics_open()) {
    return write_indexed_png(path, model.width(), model.height(), model.pixels(), model.palette(),
                             model.describe(), error);
  }
  const std::string text =
      text_screen_utf8(model.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows);
  return write_file_atomically(
      path,
      [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
      },
      error);
}

void HeadlessDevice::check_script() const {
  if (feed_.error().empty()) return;
  // The script was checked whole before the run, so only a changed file gets here.
  end_output();
  std::fprintf(stderr, "zintavor-headless: %s: %s\n", name_.c_str(), feed_.error().c_str());
  std::exit(kBadScriptStatus);
}

bool write_picture(const char* path, std::string* error) {
  const KeptPicture* picture = ScreenModel::instance().last_picture();
  if (picture == nullptr) {
    if (error != nullptr) *error = "no picture drawn yet";
    return false;
  }
  return write_indexed_png(path, picture->width, picture->height, picture->pixels.data(),
                           picture->palette, picture->text, error);
}

void HeadlessDevice::wait_for_key() {
  while (const auto item = feed_.next_at_wait()) {
    if (item->kind == ScriptItem::kKey) {
      ScreenModel::instance().push_key(item->value);
      return;
    }
    const bool shot = item->kind == ScriptItem::kShot;
    std::string error;
    if (!(shot ? write_shot : write_picture)(item->file.c_str(), &error)) {
      end_output();
      std::fprintf(stderr, "zintavor-headless: %s: line %d: cannot write %s %s: %s\n",
                   name_.c_str(), item->line, shot ? "shot" : "picture", item->file.c_str(),
                   error.c_str());
      std::exit(kShotFailedStatus);
    }
  }
  check_script();
  end_output();
  std::fputs("zintavor-headless: script ended\n", stderr);
  std::exit(kScriptEndedStatus);
}

void HeadlessDevice::poll() {
  if (const auto key = feed_.key_at_poll()) ScreenModel::instance().push_key(key->code);
  check_script();
}

bool HeadlessDevice::counts_key_polls() const {
  const bool counted = feed_.counts_key_polls();
  check_script();
  return counted;
}

void HeadlessDevice::output(std::string_view bytes) {
  if (raw_) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  } else {
    const std::string text = terminal_.add(bytes, ScreenModel::instance().cursor_placements());
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

void HeadlessDevice::end_output() const {
  if (!raw_) std::fputs(terminal_.end().c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zin
