// Saved pictures opened again: a PNG's Session chunk replayed by zintavor-headless gives
// the screen the PNG shows, bad chunks are refused before anything runs, and posters.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "program/render/block_renderer.h"
#include "sessions/session.h"
#include "support/png_fixtures.h"

namespace zin::test {
namespace {

constexpr int kScriptEnded = 3;
constexpr int kBadScript = 2;

// The value of a text chunk as written (tEXt or zTXt), or "-" when there is none.
std::string text_chunk(const std::string& png, const std::string& keyword) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    const std::size_t n = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, n);
    const std::size_t zero = data.find('\0');
    if ((type == "tEXt" || type == "zTXt") && data.substr(0, zero) == keyword) {
      if (type == "tEXt") return data.substr(zero + 1);
      std::string out(1 << 20, '\0');
      uLongf size = out.size();
      const std::string packed = data.substr(zero + 2);
      if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
        return "(damaged)";
      return out.substr(0, size);
    }
    at += 12 + n;
  }
  return "-";
}

// The PNG with one byte of its Session chunk's compressed text changed; with `fix_crc` the
// checksum is made right again, so only the inflating fails.
std::string damage_session(std::string png, bool fix_crc) {
  const std::size_t type = png.find("zTXtSession");
  EXPECT_NE(type, std::string::npos);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[i]); };
  const std::size_t n =
      byte(type - 4) << 24 | byte(type - 3) << 16 | byte(type - 2) << 8 | byte(type - 1);
  png[type + 4 + n - 2] ^= 0x55;
  if (fix_crc) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + type), 4 + n);
    for (int i = 0; i < 4; ++i) png[type + 4 + n + i] = static_cast<char>(crc >> (24 - 8 * i));
  }
  return png;
}

// The PNG with `extra` just after its header.
std::string after_header(std::string png, const std::string& extra) {
  return png.insert(8 + 25, extra);
}

TEST(OpenPicture, ItsSessionGivesTheScreenItShows) {
  // Print Screen in a zoom box, F12 of a finished picture and of one a key stopped, in two
  // modes: opened, the screen (or the kept picture) is the saved file, byte for byte.
  const struct {
    const char* keys;
    const char* save;
  } rows[] = {
      {"\\r++6", "shot"},
      {"\\r++6", "picture"},
      {"v3\\r\\r{pending 40}6+", "picture"},
      {"v3\\r\\r{pending 40}6+", "shot"},
      {"\\r6\\rv3\\r\\rx-2", "shot"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.keys) + " " + row.save);
    Session s;
    s.run(std::string(row.keys) + "{" + row.save + " saved.png}");
    ASSERT_EQ(s.status(), kScriptEnded) << s.err();
    s.write_file("then.txt", std::string("{") + row.save + " again.png}");
    s.run_args({"saved.png", "--then", "then.txt"});
    EXPECT_EQ(s.status(), kScriptEnded) << s.err();
    EXPECT_EQ(s.read("again.png"), s.read("saved.png"));
    // Without --then, the session's end is the script's.
    s.run_args({"saved.png"});
    EXPECT_EQ(s.status(), kScriptEnded) << s.err();
    EXPECT_NE(s.err().find("script ended"), std::string::npos);
  }
}

// Another tool's copy, interlaced, opens to the same screen as the picture it copies.
TEST(OpenPicture, AnInterlacedCopyOpensToTheSameScreen) {
  Session s;
  s.run("\\r++6{shot saved.png}");
  ASSERT_EQ(s.status(), kScriptEnded) << s.err();
  ASSERT_TRUE(
      test::write_interlaced((s.dir() / "saved.png").string(), (s.dir() / "copy.png").string()));
  ASSERT_NE(s.read("copy.png"), s.read("saved.png"));
  s.write_file("then.txt", "{shot again.png}");
  s.run_args({"copy.png", "--then", "then.txt"});
  EXPECT_EQ(s.status(), kScriptEnded) << s.err();
  EXPECT_EQ(s.read("again.png"), s.read("saved.png"));
}

TEST(OpenPicture, ChunksCarryTheKeysAndTheRawView) {
  Session s;
  s.run("\\r{pending 3}6{picture p.png}+{shot s.png}");
  const std::string picture = s.read("p.png"), shot = s.read("s.png");
  // The picture's session holds the key that stopped it, timed as a recording times it.
  EXPECT_EQ(text_chunk(picture, "Session"), "\\r\n{pending 3}6");
  EXPECT_EQ(text_chunk(shot, "Session"), "\\r\n{pending 3}6+");
  EXPECT_EQ(shot.find("tEXtSession"), std::string::npos) << "the session is not compressed";
  EXPECT_EQ(text_chunk(shot, "x_start"), "-0.800000012");
  EXPECT_EQ(text_chunk(shot, "y_start"), "-1.5");
  EXPECT_EQ(text_chunk(shot, "x_step"), "0.0080250781");
  EXPECT_EQ(text_chunk(shot, "y_step"), "0.0150753772");
}

TEST(OpenPicture, ABadPictureIsRefusedWithStatus2AndRunsNothing) {
  Session s;
  s.run("\\r{shot good.png}");
  const std::string good = s.read("good.png");
  s.write_file("crc.png", damage_session(good, false));
  s.write_file("inflate.png", damage_session(good, true));
  s.write_file("text.png", "not a picture");
  const std::vector<std::uint8_t> pixels(4, 1);
  std::array<Rgb6, 256> palette{};
  ASSERT_TRUE(write_indexed_png((s.dir() / "plain.png").string().c_str(), 2, 2, pixels.data(),
                                palette, {{"Software", "another tool"}}));
  ASSERT_TRUE(write_indexed_png((s.dir() / "bad.png").string().c_str(), 2, 2, pixels.data(),
                                palette, {{"Session", "\\r{bogus}"}}));
  // A session of 20 MiB, first of two, and text of 2 GiB: both are over their bounds.
  s.write_file(
      "long.png",
      after_header(good, test::png_chunk("zTXt", std::string("Session\0\0", 9) +
                                                     test::deflated(std::string(20u << 20, '+')))));
  s.write_file("huge.png", after_header(good, std::string("\x7f\xff\xff\xffzTXtComment\0\0", 17)));
  s.write_file("then.txt", "{shot then.png}");
  const struct {
    const char* file;
    const char* said;
  } rows[] = {
      {"long.png", "long.png: its Session text is over the limit of 16 MiB"},
      {"huge.png", "its zTXt chunk of 2048 MiB is over the limit for a text chunk"},
      {"crc.png", "damaged"},
      {"inflate.png", "damaged"},
      {"plain.png", "holds no session"},
      {"bad.png", "its session is damaged: line 1: unknown command"},
      {"missing.png", "cannot open the picture missing.png"},
      {"text.png", "not a PNG file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    s.run_args({row.file, "--then", "then.txt"});
    EXPECT_EQ(s.status(), kBadScript);
    EXPECT_NE(s.err().find(row.said), std::string::npos) << s.err();
    EXPECT_EQ(s.out(), "");
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "then.png"));
  }
}

TEST(OpenPicture, ASessionsShotsAndPicturesWriteNothing) {
  Session s;
  const std::vector<std::uint8_t> pixels(4, 1);
  std::array<Rgb6, 256> palette{};
  ASSERT_TRUE(
      write_indexed_png((s.dir() / "odd.png").string().c_str(), 2, 2, pixels.data(), palette,
                        {{"Session", "{shot evil.png}\\r{picture evil2.png}+{shot s.png}"}}));
  s.write_file("then.txt", "{shot mine.png}");
  s.run_args({"odd.png", "--then", "then.txt"});
  EXPECT_EQ(s.status(), kScriptEnded) << s.err();
  for (const char* name : {"evil.png", "evil2.png", "s.png"})
    EXPECT_FALSE(std::filesystem::exists(s.dir() / name)) << name;
  // The keys did run: the shot the user asked for shows the zoom box after "+".
  s.run("\\r+{shot expected.png}");
  EXPECT_EQ(s.read("mine.png"), s.read("expected.png"));
}

// The view a picture's chunks state: its first and last column's real parts, its first and
// last row's imaginary parts, and its steps.
struct StatedView {
  double left = 0, top = 0, right = 0, bottom = 0, x_step = 0, y_step = 0;
};

StatedView stated_view(const std::string& png) {
  StatedView v;
  EXPECT_EQ(std::sscanf(text_chunk(png, "View top left").c_str(), "%lf %lf", &v.left, &v.top), 2);
  EXPECT_EQ(
      std::sscanf(text_chunk(png, "View bottom right").c_str(), "%lf %lf", &v.right, &v.bottom), 2);
  v.x_step = std::stod(text_chunk(png, "x_step"));
  v.y_step = std::stod(text_chunk(png, "y_step"));
  return v;
}

// The palette indices the program's one-thread renderer draws with the parameters a
// picture's chunks state, in a mode of its size opened with the driver file in `dir`.
std::vector<std::uint8_t> drawn_as_stated(const std::string& png, const std::filesystem::path& dir,
                                          int width, int height) {
  ScreenModel& model = ScreenModel::instance();
  model.reset();
  model.add_run_mode(32767, width, height);
  int driver = installuserdriver("SUPERVGA", nullptr);
  int mode = 32767;
  initgraph(&driver, &mode, dir.string().c_str());
  Parameters = {};
  Parameters.video_mode = 32767;
  Parameters.bailout = static_cast<std::int16_t>(std::stoi(text_chunk(png, "Bailout")));
  Parameters.max_iterations =
      static_cast<std::int16_t>(std::stoi(text_chunk(png, "Max iterations")));
  Parameters.argument_coloring = text_chunk(png, "Colouring") == "argument" ? 1 : 0;
  Parameters.quickdraw = static_cast<std::int16_t>(std::stoi(text_chunk(png, "Quickdraw")));
  Parameters.boxdraw = static_cast<std::int16_t>(std::stoi(text_chunk(png, "Boxdraw")));
  Parameters.x_start = std::strtof(text_chunk(png, "x_start").c_str(), nullptr);
  Parameters.y_start = std::strtof(text_chunk(png, "y_start").c_str(), nullptr);
  Parameters.x_step = std::strtof(text_chunk(png, "x_step").c_str(), nullptr);
  Parameters.y_step = std::strtof(text_chunk(png, "y_step").c_str(), nullptr);
  render_picture_sequential();
  std::vector<std::uint8_t> pixels(model.pixels(),
                                   model.pixels() + std::size_t{1} * width * height);
  closegraph();
  model.reset();
  return pixels;
}

// `to`, a poster of the picture `from`, keeps its steps in proportion, holds its region
// centred, and is in every pixel what the program draws for the parameters it states.
void expect_poster_of(const Session& s, const std::string& from, const std::string& to) {
  const std::string picture = s.read(from), written = s.read(to);
  const Picture poster = s.picture(to);
  EXPECT_EQ(text_chunk(written, "Resolution"),
            std::to_string(poster.width) + "x" + std::to_string(poster.height));
  const StatedView was = stated_view(picture), is = stated_view(written);
  EXPECT_NEAR(is.x_step / is.y_step, was.x_step / was.y_step, 1e-6 * was.x_step / was.y_step);
  EXPECT_LE(is.left, was.left);
  EXPECT_GE(is.right, was.right);
  EXPECT_LE(is.top, was.top);
  EXPECT_GE(is.bottom, was.bottom);
  EXPECT_NEAR(is.left + is.right, was.left + was.right, 2 * is.x_step);
  EXPECT_NEAR(is.top + is.bottom, was.top + was.bottom, 2 * is.y_step);
  if (text_chunk(written, "Boxdraw") == "0") {
    for (std::uint8_t p : poster.pixels) ASSERT_NE(p, 0) << "the poster is not drawn whole";
  }
  EXPECT_EQ(poster.pixels, drawn_as_stated(written, s.dir(), poster.width, poster.height));
}

TEST(Poster, AnyPictureMakesAPosterInItsProportions) {
  // Whatever key drew the picture: the standard view, an Escape after a zoom (with the
  // colouring changed), an accepted zoom in a 4:3 mode, "x" after a key that stopped the
  // drawing, a mode changed without a reset, a reset in another mode with outlines.
  const struct {
    const char* keys;
    const char* size;
    int width, height;
  } rows[] = {
      {"\\r", "3840x", 3840, 2400},
      {"\\rx++\\ec\\r", "625x398", 625, 398},  // one that rounding alone leaves short
      {"v3\\r\\r+6\\r\\r", "3840x2160", 3840, 2160},
      {"\\r{pending 9}x", "x300", 480, 300},
      {"\\r\\ev3\\r\\r", "500x700", 500, 700},
      {"\\r\\ev5\\rro\\r", "64x64", 64, 64},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keys);
    Session s;
    s.run(std::string(row.keys) + "{picture p.png}");
    ASSERT_EQ(s.status(), kScriptEnded) << s.err();
    s.run_args({"--poster", row.size, "p.png", "poster.png"});
    ASSERT_EQ(s.status(), 0) << s.err();
    EXPECT_EQ(s.err(), "");
    const std::string size = std::to_string(row.width) + "x" + std::to_string(row.height);
    EXPECT_TRUE(std::regex_match(
        s.out(), std::regex("wrote poster\\.png, " + size + ", in [0-9]+\\.[0-9] s\n")))
        << s.out();
    const Picture poster = s.picture("poster.png");
    ASSERT_EQ(poster.width, row.width);
    ASSERT_EQ(poster.height, row.height);
    expect_poster_of(s, "p.png", "poster.png");

    // Its session is the picture's: it opens with the stock driver file to where it was
    // made, and makes a poster in its own proportions again.
    const std::string picture = s.read("p.png");
    EXPECT_EQ(text_chunk(s.read("poster.png"), "Session"), text_chunk(picture, "Session"));
    s.write_file("then.txt", "{picture again.png}");
    s.run_args({"poster.png", "--then", "then.txt"});
    EXPECT_EQ(s.status(), kScriptEnded) << s.err();
    EXPECT_EQ(s.read("again.png"), picture);
    s.run_args({"--poster", "300x200", "poster.png", "again.png"});
    ASSERT_EQ(s.status(), 0) << s.err();
    expect_poster_of(s, "poster.png", "again.png");
  }
}

TEST(Poster, NeverReplacesItsOwnPicture) {
  // The same file by any name or link: the rename would put the poster in its place.
  Session s;
  s.run("\\r++6\\r\\r{picture p.png}");
  const std::string before = s.read("p.png");
  ASSERT_FALSE(before.empty());
  std::error_code ec;
  std::filesystem::create_symlink("p.png", s.dir() / "link.png", ec);
  std::filesystem::create_hard_link(s.dir() / "p.png", s.dir() / "hard.png", ec);
  const std::string whole = (s.dir() / "p.png").string();
  for (const std::string out : {"p.png", "./p.png", whole.c_str(), "link.png", "hard.png"}) {
    SCOPED_TRACE(out);
    if (!std::filesystem::exists(s.dir() / out)) continue;  // no links on this system
    s.run_args({"--poster", "64x64", "p.png", out});
    EXPECT_EQ(s.status(), kBadScript);
    EXPECT_NE(s.err().find("are the same file"), std::string::npos) << s.err();
    EXPECT_EQ(s.read("p.png"), before);
  }
  // A link as the picture, where the system makes links (wine does not).
  if (std::filesystem::is_symlink(s.dir() / "link.png")) {
    s.run_args({"--poster", "64x64", "link.png", "p.png"});
    EXPECT_EQ(s.status(), kBadScript);
    EXPECT_EQ(s.read("p.png"), before);
  }
}

TEST(Poster, APictureIsNeverAnOlderOne) {
  // In a mode one pixel wide the renderer draws no block: {picture} is refused there, not
  // the picture of the mode before; one pixel high draws an empty picture of its own size.
  Session s;
  s.write_file("SUPERVGA.BGI", "0 320 200\n40 1 200\n41 320 1\n");
  s.run("\\r\\ev40\\r\\r{picture narrow.png}");
  EXPECT_EQ(s.status(), 4);
  EXPECT_NE(s.err().find("cannot write picture narrow.png: no picture is drawn in this mode "
                         "(1x200): the program draws none"),
            std::string::npos)
      << s.err();
  EXPECT_FALSE(std::filesystem::exists(s.dir() / "narrow.png"));
  s.run("\\r\\ev41\\r\\r{picture flat.png}");
  ASSERT_EQ(s.status(), kScriptEnded) << s.err();
  const Picture flat = s.picture("flat.png");
  EXPECT_EQ(flat.width, 320);
  EXPECT_EQ(flat.height, 1);
}

TEST(Poster, WhatCannotBeAPosterIsSaid) {
  Session s;
  s.run("\\r{picture standard.png}");
  const std::vector<std::uint8_t> pixels(4, 1);
  std::array<Rgb6, 256> palette{};
  for (const auto& [name, session] : {std::pair{"setup.png", "i"}, std::pair{"bye.png", "x"}})
    ASSERT_TRUE(write_indexed_png((s.dir() / name).string().c_str(), 2, 2, pixels.data(), palette,
                                  {{"Session", session}}));
  const struct {
    std::vector<std::string> args;
    const char* said;
  } rows[] = {
      {{"--poster", "0x10", "standard.png", "o.png"}, "the size must be WIDTHxHEIGHT"},
      // The renderer draws no block on a screen one pixel wide or high.
      {{"--poster", "1x1", "standard.png", "o.png"}, "each 2 to 32767"},
      {{"--poster", "1x200", "standard.png", "o.png"}, "each 2 to 32767"},
      {{"--poster", "320x1", "standard.png", "o.png"}, "each 2 to 32767"},
      // Refused before any drawing, however large.
      {{"--poster", "32767x32767", "standard.png", "no/o.png"},
       "cannot write the poster no/o.png: No such file or directory"},
      {{"--poster", "12", "standard.png", "o.png"}, "the size must be WIDTHxHEIGHT"},
      {{"--poster", "x", "standard.png", "o.png"}, "the size must be WIDTHxHEIGHT"},
      {{"--poster", "640x480x", "standard.png", "o.png"}, "the size must be WIDTHxHEIGHT"},
      // The side taken from the picture's proportions is bounded too.
      {{"--poster", "2x", "standard.png", "o.png"}, "the poster would be 2x1, and each side"},
      {{"--poster", "640x480", "none.png", "o.png"}, "cannot open the picture none.png"},
      {{"--poster", "640x480", "setup.png", "o.png"}, "setup.png: its session draws no picture"},
      {{"--poster", "640x480", "bye.png", "o.png"}, "bye.png: its session ends the program"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.said);
    s.run_args(row.args);
    EXPECT_EQ(s.status(), kBadScript);
    EXPECT_NE(s.err().find(row.said), std::string::npos) << s.err();
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "o.png"));
  }
}

}  // namespace
}  // namespace zin::test
