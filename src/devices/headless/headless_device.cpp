/*
 * Runs the program from scripts and saves the screen to files when a script asks. Items are read
 * from the sources in order into a look-ahead queue, which wait_for_key and poll take from the
 * front. A wait handles file items and plain keys, while the key of a {pending N} item can be
 * handed over during polling. Running out of items at a wait, a script error and a failed save
 * each end the process with their own status.
 */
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

// Tops the queue up to `count` items, crossing into the next source as needed. False means the
// sources ran out first; whatever was queued stays there.
bool HeadlessDevice::fill(std::size_t count) {
  while (ahead_.size() < count) {
    if (current_ == sources_.size()) return false;
    const ScriptSource& source = sources_[current_];
    ScriptItem item;
    if (!source.reader->next(item)) {
      // No item and no error is the plain end of this source.
      if (source.reader->error().empty()) {
        ++current_;
        continue;
      }
      // The script was checked whole before the run, so only a changed file gets here.
      std::fflush(stdout);
      std::fprintf(stderr, "zintavor-headless: %s: %s\n", source.name.c_str(),
                   source.reader->error().c_str());
      std::exit(kBadScriptStatus);
    }
    if (source.keys_only && (item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture))
      continue;
    // The source index travels with the item, because by the time it is used reading may have
    // moved on to another source.
    ahead_.push_back({std::move(item), current_});
  }
  return true;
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
  while (fill(1)) {
    const ScriptItem item = std::move(ahead_.front().item);
    // Looked up before the pop destroys the queue entry; the reference itself points into
    // sources_.
    const std::string& name = sources_[ahead_.front().source].name;
    ahead_.pop_front();
    polls_ = 0;
    if (item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture) {
      const bool shot = item.kind == ScriptItem::kShot;
      std::string error;
      if (!(shot ? write_shot : write_picture)(item.file.c_str(), &error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "zintavor-headless: %s: line %d: cannot write %s %s: %s\n",
                     name.c_str(), item.line, shot ? "shot" : "picture", item.file.c_str(),
                     error.c_str());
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
  if (!fill(1) || ahead_.front().item.kind != ScriptItem::kPending) return;
  // With {pending 2} the first two polls return here and the third delivers the key; with {pending
  // 0} the first does.
  if (polls_++ < ahead_.front().item.value) return;
  polls_ = 0;
  fill(2);  // the reader guarantees the key after {pending N}
  ScreenModel::instance().push_key(ahead_[1].item.value);
  ahead_.pop_front();
  ahead_.pop_front();
}

bool HeadlessDevice::counts_key_polls() const {
  // Looking ahead may read the script and grow the queue, hence the cast in a const method.
  auto& self = const_cast<HeadlessDevice&>(*this);
  return self.fill(1) && ahead_.front().item.kind == ScriptItem::kPending;
}

void HeadlessDevice::output(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zin
