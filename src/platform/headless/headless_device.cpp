#include "platform/headless/headless_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/png_writer.h"

namespace zin {

bool write_shot(const char* path) {
  const ScreenModel& model = ScreenModel::instance();
  if (model.graphics_open()) {
    return write_indexed_png(path, model.width(), model.height(), model.pixels(), model.palette(),
                             model.describe());
  }
  const std::string text =
      text_screen_utf8(model.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return (std::fclose(file) == 0) && written;
}

bool write_picture(const char* path) {
  const Picture* picture = ScreenModel::instance().last_picture();
  if (picture == nullptr) return false;
  return write_indexed_png(path, picture->width, picture->height, picture->pixels.data(),
                           picture->palette, picture->text);
}

void HeadlessDevice::wait_for_key() {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    polls_ = 0;
    if (item.kind == ScriptItem::kShot) {
      errno = 0;
      if (!write_shot(item.file.c_str())) {
        std::fprintf(stderr, "zintavor-headless: cannot write shot %s: %s\n", item.file.c_str(),
                     errno != 0 ? std::strerror(errno) : "the image could not be encoded");
        std::exit(kShotFailedStatus);
      }
    } else if (item.kind == ScriptItem::kPicture) {
      if (!write_picture(item.file.c_str())) {
        std::fprintf(stderr, "zintavor-headless: cannot write picture %s%s\n", item.file.c_str(),
                     ScreenModel::instance().last_picture() ? "" : ": no picture drawn yet");
        std::exit(kShotFailedStatus);
      }
    } else if (item.kind == ScriptItem::kKey) {
      // A {pending N} the program did not poll for long enough ends here: it waits.
      ScreenModel::instance().push_key(item.value);
      return;
    }
  }
  std::fflush(stdout);
  std::fputs("zintavor-headless: script ended\n", stderr);
  std::exit(kScriptEndedStatus);
}

void HeadlessDevice::poll() {
  if (next_ >= script_.size() || script_[next_].kind != ScriptItem::kPending) return;
  if (polls_++ < script_[next_].value) return;
  polls_ = 0;
  ScreenModel::instance().push_key(script_[next_ + 1].value);
  next_ += 2;
}

bool HeadlessDevice::counts_key_polls() const {
  return next_ < script_.size() && script_[next_].kind == ScriptItem::kPending;
}

void HeadlessDevice::output(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zin
