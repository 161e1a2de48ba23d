#include "devices/headless/headless_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "host/file_writer.h"
#include "host/messages.h"
#include "host/png_writer.h"
#include "pc/cp437.h"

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

}  // namespace

bool can_put_file(const char* file, std::string* error) {
  const std::filesystem::path path(file);
  if (numbered_extension(path).empty()) return can_write_file(path, error);
  const std::filesystem::path folder = path.parent_path();
  return can_create_in(folder.empty() ? "." : folder, error);
}

namespace {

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

void HeadlessDevice::check_script() const {
  if (feed_.error().empty()) return;
  // The script was checked whole before the run, so only a changed file gets here.
  end_output();
  std::fprintf(stderr, "zintavor-headless: %s: %s\n", name_.c_str(), feed_.error().c_str());
  std::exit(kBadScriptStatus);
}

std::string write_picture(const char* path, std::string* error) {
  const KeptPicture* picture = ScreenModel::instance().last_picture();
  if (picture == nullptr) {
    if (error != nullptr) *error = ScreenModel::instance().no_picture_reason();
    return {};
  }
  return put_png(path, picture->width, picture->height, picture->pixels.data(), picture->palette,
                 picture->text, error);
}

void HeadlessDevice::wait_for_key() {
  while (const auto item = feed_.next_at_wait()) {
    if (item->kind == ScriptItem::kKey) {
      ScreenModel::instance().push_key(item->value);
      return;
    }
    const bool shot = item->kind == ScriptItem::kShot;
    std::string error;
    const std::string written = (shot ? write_shot : write_picture)(item->file.c_str(), &error);
    if (written.empty()) {
      end_output();
      std::fprintf(stderr, "zintavor-headless: %s: line %d: cannot write %s %s: %s\n",
                   name_.c_str(), item->line, shot ? "shot" : "picture", item->file.c_str(),
                   error.c_str());
      std::exit(output_status(kShotFailedStatus));
    }
    if (written != item->file) {
      std::fprintf(stderr, "zintavor-headless: %s: line %d: %s written as %s\n", name_.c_str(),
                   item->line, item->file.c_str(), written.c_str());
    }
  }
  check_script();
  end_output();
  std::fputs("zintavor-headless: script ended\n", stderr);
  std::exit(output_status(kScriptEndedStatus));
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

// Through write_standard_output, so that a failed write ends the run with its own status.
void HeadlessDevice::output(std::string_view bytes) {
  if (raw_) {
    write_standard_output(bytes);
  } else {
    write_standard_output(terminal_.add(bytes, ScreenModel::instance().cursor_placements()));
  }
}

void HeadlessDevice::end_output() const {
  if (!raw_) write_standard_output(terminal_.end());
}

}  // namespace zin
