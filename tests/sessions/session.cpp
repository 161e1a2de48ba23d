/*
 * Gives each test a private folder, runs the headless program in it and loads the files the run
 * leaves behind. run saves the script and passes its name to run_args, which blocks until the
 * process ends and then stores its status and both streams. The readers take names relative to the
 * folder, so the file must exist by then. Session text and golden text get the same trimming, so a
 * test can compare them directly.
 */
#include "sessions/session.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/process.h"

namespace zin::test {
namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The result ends in exactly one newline: "a" and "a\n\n\n" both give "a\n", and empty input gives
// "\n".
std::string cut_trailing_empty_lines(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s + "\n";
}

}  // namespace

std::uint64_t Picture::hash() const {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  // The size goes in first, lowest byte first, so 2x8 and 4x4 pictures with equal indices feed in
  // different bytes. A width of 320 is mixed as 64, 1, 0, 0.
  for (int v : {width, height})
    for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(v >> (8 * i)));
  for (std::uint8_t p : pixels) mix(p);
  return h;
}

Session::Session() {
  dir_ = make_scratch_folder("zin_program_");
  const fs::path data = fs::path(ZIN_SOURCE_DIR) / "data";
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name == "SUPERVGA.BGI" || entry.path().extension() == ".MAP")
      fs::copy_file(entry.path(), dir_ / name);
  }
}

Session::~Session() {
  if (keep_) {
    std::fprintf(stderr, "session kept in %s\n", dir_.string().c_str());
    return;
  }
  // With an error_code a failed removal does not throw, which would end the program from inside a
  // destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void Session::write_file(const std::string& name, const std::string& contents) const {
  std::ofstream(dir_ / name, std::ios::binary) << contents;
}

void Session::run(const std::string& script) {
  write_file("session.script", script);
  run_args({"session.script"});
}

std::string Session::read(const std::string& name) const { return read_all(dir_ / name); }

void Session::run_args(const std::vector<std::string>& args) {
  const fs::path out_path = dir_ / "stdout.bin";
  const fs::path err_path = dir_ / "stderr.bin";
  // A session that hangs is ended, so the test fails instead of waiting for good.
  status_ = run_process(ZIN_HEADLESS, args, dir_, out_path, err_path, {}, kTimeLimitSeconds);
  // A failing exit or a time limit does not throw; it stays in status_ for the test to check.
  if (status_ < 0) throw std::runtime_error("cannot start " ZIN_HEADLESS);
  out_ = read_all(out_path);
  err_ = read_all(err_path);
}

std::string Session::text(const std::string& name) const {
  return cut_trailing_empty_lines(read_all(dir_ / name));
}

Picture Session::picture(const std::string& name) const {
  const fs::path path = dir_ / name;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.string().c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("no shot " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Picture picture;
  // libpng reports errors by jumping back here, as does the png_error call below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("bad PNG " + path.string());
  }
  png_init_io(png, file.get());
  // Packing spreads 1, 2 and 4 bit indices to one byte each, which the row copy of width bytes
  // relies on.
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) png_error(png, "not indexed");
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    picture.pixels.insert(picture.pixels.end(), rows[y], rows[y] + picture.width);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // Components drop from eight bits to six: 255 becomes 63. Entries past the file's count stay
  // zero.
  for (int i = 0; i < count && i < 256; ++i)
    picture.palette[i] = {colours[i].red >> 2, colours[i].green >> 2, colours[i].blue >> 2};
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

std::string golden(const std::string& name) {
  return cut_trailing_empty_lines(
      read_all(fs::path(ZIN_SOURCE_DIR) / "tests" / "sessions" / "data" / name));
}

}  // namespace zin::test
