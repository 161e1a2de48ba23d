#include "platform/headless/headless_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/binary_streams.h"
#include "platform/cp437.h"
#include "platform/file_writer.h"
#include "platform/png_writer.h"

namespace zin {

namespace {

// "zintavor-NNNN.png" or ".txt", the names the window gives its saves (and a recording
// keeps): the extension, or empty for any other name.
std::string numbered_extension(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (name.size() != 17 || !name.starts_with("zintavor-")) return {};
  for (int i = 9; i < 13; ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  const std::string ext = name.substr(13);
  return ext == ".png" || ext == ".txt" ? ext : std::string();
}

// Writes `file` whole: over what has its name, except a window's numbered name, which a
// replay never takes from a file it did not write: it gets the next free number there,
// as the window numbers its saves. The name written, or empty with `error`.
std::string put_file(const char* file, const std::function<bool(std::FILE*)>& write,
                     std::string* error) {
  const std::filesystem::path path(file);
  const std::string ext = numbered_extension(path);
  if (ext.empty()) return write_file_atomically(path, write, error) ? file : std::string();
  const std::filesystem::path folder = path.parent_path();
  const auto written =
      write_numbered_file(folder.empty() ? "." : folder, "zintavor", ext, write, error);
  if (written.empty()) return {};
  return (folder.empty() ? written.filename() : written).string();
}

std::string put_png(const char* file, int w, int h, const std::uint8_t* pixels,
                    const std::array<Rgb6, 256>& palette, const PictureText& text,
                    std::string* error) {
  return put_file(
      file, [&](std::FILE* out) { return encode_indexed_png(out, w, h, pixels, palette, text); },
      error);
}

}  // namespace

std::string write_shot(const char* path, std::string* error) {
  const ScreenModel& model = ScreenModel::instance();
  if (model.graphics_open()) {
    return put_png(path, model.width(), model.height(), model.pixels(), model.palette(),
                   model.describe(), error);
  }
  const std::string text =
      text_screen_utf8(model.text(), ScreenModel::kTextColumns, ScreenModel::kTextRows);
  return put_file(
      path,
      [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
      },
      error);
}

bool HeadlessDevice::fill(std::size_t count) {
  if (feed_.fill(count)) return true;
  if (feed_.error().empty()) return false;
  // The script was checked whole before the run, so only a changed file gets here.
  std::fflush(stdout);
  std::fprintf(stderr, "zintavor-headless: %s: %s\n", name_.c_str(), feed_.error().c_str());
  std::exit(kBadScriptStatus);
}

std::string write_picture(const char* path, std::string* error) {
  const Picture* picture = ScreenModel::instance().last_picture();
  if (picture == nullptr) {
    if (error != nullptr) *error = "no picture drawn yet";
    return {};
  }
  return put_png(path, picture->width, picture->height, picture->pixels.data(), picture->palette,
                 picture->text, error);
}

void HeadlessDevice::wait_for_key() {
  while (fill(1)) {
    const ScriptItem item = std::move(feed_.at(0));
    feed_.pop();
    polls_ = 0;
    if (item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture) {
      const bool shot = item.kind == ScriptItem::kShot;
      std::string error;
      const std::string written = (shot ? write_shot : write_picture)(item.file.c_str(), &error);
      if (!written.empty() && written != item.file) {
        std::fprintf(stderr, "zintavor-headless: %s: line %d: %s written as %s\n", name_.c_str(),
                     item.line, item.file.c_str(), written.c_str());
      }
      if (written.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "zintavor-headless: %s: line %d: cannot write %s %s: %s\n",
                     name_.c_str(), item.line, shot ? "shot" : "picture", item.file.c_str(),
                     error.c_str());
        std::exit(checked_status(kShotFailedStatus));
      }
    } else if (item.kind == ScriptItem::kKey) {
      // A {pending N} the program did not poll for long enough ends here: it waits.
      ScreenModel::instance().push_key(item.value);
      return;
    }
  }
  std::fflush(stdout);
  std::fputs("zintavor-headless: script ended\n", stderr);
  std::exit(checked_status(kScriptEndedStatus));
}

void HeadlessDevice::poll() {
  if (!fill(1) || feed_.at(0).kind != ScriptItem::kPending) return;
  if (polls_++ < feed_.at(0).value) return;
  polls_ = 0;
  fill(2);  // the reader guarantees the key after {pending N}
  ScreenModel::instance().push_key(feed_.at(1).value);
  feed_.pop();
  feed_.pop();
}

bool HeadlessDevice::counts_key_polls() const {
  auto& self = const_cast<HeadlessDevice&>(*this);
  return self.fill(1) && feed_.at(0).kind == ScriptItem::kPending;
}

void HeadlessDevice::output(std::string_view bytes) { write_standard_output(bytes); }

int checked_status(int status) {
  const auto failure = standard_output_failure();
  if (!failure) return status;
  std::fprintf(stderr, "zintavor-headless: cannot write standard output: %s\n", failure->c_str());
  return kOutputFailedStatus;
}

}  // namespace zin
