#include "devices/shared/presentation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "devices/shared/help_overlay.h"
#include "devices/shared/title_line.h"
#include "pc/console.h"
#include "pc/cp437.h"

namespace zin {

void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

namespace {

TEST(Presentation, LetterboxIsTheLargestCentred4By3Rectangle) {
  struct Case {
    int w, h;
    Rect rect;
  };
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1000, 1000, {0, 125, 1000, 750}},
      {641, 480, {0, 0, 640, 480}},
      {3, 3, {0, 0, 3, 2}},
      {1, 1, {0, 0, 1, 0}},
      {0, 480, {}},
      {-5, 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(letterbox_4x3(c.w, c.h), c.rect) << c.w << "x" << c.h;
}

TEST(Presentation, SharpBilinearEnlargesByWholeFactorsFirst) {
  struct Case {
    int sw, sh, dw, dh;
    struct {
      int x, y;
    } k;
  };
  const Case cases[] = {
      {320, 200, 1280, 960, {4, 4}},  // rows 4.8 tall: 4 whole, then linearly
      {640, 480, 1280, 960, {2, 2}},  // exact: the linear stage changes nothing
      {640, 350, 1280, 960, {2, 2}},  {1024, 768, 1280, 960, {1, 1}},
      {1024, 768, 640, 480, {1, 1}},  // smaller than the source: linear only
      {640, 400, 1440, 1080, {2, 2}}, {320, 200, 2880, 2160, {9, 10}},
      {0, 0, 100, 100, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sharp_whole_factor(c.sw, c.dw), c.k.x) << c.sw << "x" << c.sh;
    EXPECT_EQ(sharp_whole_factor(c.sh, c.dh), c.k.y) << c.sw << "x" << c.sh;
  }
}

TEST(Presentation, SharpBilinearBlendsOnlyAtTheEdgesOfEnlargedPixels) {
  // Exact multiples are nearest neighbour.
  const AxisMap exact = sharp_bilinear_axis(320, 1280);
  for (int i = 0; i < 1280; ++i) {
    ASSERT_EQ(exact.a[i], i / 4);
    ASSERT_EQ(exact.w[i], 0);
  }
  // 200 rows into 960: enlarged 4 times to 800, then linearly; only the pixels sampled
  // between two enlarged rows of different source rows blend them (1.2 per edge, as each
  // destination pixel steps 0.83 enlarged rows), and every source row shows in order.
  const AxisMap rows = sharp_bilinear_axis(200, 960);
  int blended = 0;
  for (int i = 0; i < 960; ++i) {
    ASSERT_GE(rows.b[i], rows.a[i]);
    ASSERT_LE(rows.b[i], rows.a[i] + 1);
    if (i > 0) {
      ASSERT_GE(rows.a[i], rows.a[i - 1]);
    }
    blended += rows.w[i] != 0;
  }
  EXPECT_EQ(rows.a[0], 0);
  EXPECT_EQ(rows.a[959], 199);
  EXPECT_NEAR(blended, 240, 3);
  // Smaller than the source: plain linear.
  const AxisMap down = sharp_bilinear_axis(1024, 640);
  EXPECT_EQ(down.a[639], 1022);
  EXPECT_EQ(down.b[639], 1023);
  // The destination pixels a changed source range touches: all that blend it in.
  EXPECT_EQ(exact.dest_span(10, 12), (std::pair<int, int>{40, 48}));
  const auto [lo, hi] = rows.dest_span(50, 51);
  for (int i = 0; i < 960; ++i)
    EXPECT_EQ(rows.a[i] == 50 || (rows.b[i] == 50 && rows.w[i] != 0), i >= lo && i < hi) << i;
}

TEST(Presentation, ScalesARegionOnly) {
  const std::uint32_t source[] = {0xFF000000, 0xFFFFFFFF};  // 2 x 1
  const AxisMap x = sharp_bilinear_axis(2, 5), y = sharp_bilinear_axis(1, 2);
  std::vector<std::uint32_t> out(5 * 2, 0x12345678);
  scale_region(source, 2, x, y, 1, 1, 5, 2, out.data(), 5);
  EXPECT_EQ(out[0], 0x12345678u);  // outside the region
  EXPECT_EQ(out[4], 0x12345678u);
  EXPECT_EQ(out[5], 0x12345678u);
  EXPECT_EQ(out[5 + 1], 0xFF000000u);
  EXPECT_EQ(out[5 + 3], 0xFFFFFFFFu);
  EXPECT_EQ(out[5 + 4], 0xFFFFFFFFu);
  const std::uint32_t mid = out[5 + 2];  // the blended edge: grey
  EXPECT_EQ(mid >> 24, 0xFFu);
  EXPECT_EQ(mid & 0xFF, (mid >> 8) & 0xFF);
  EXPECT_GT(mid & 0xFF, 0u);
  EXPECT_LT(mid & 0xFF, 255u);
}

TEST(Presentation, WindowOpensAtAWholeMultipleThatFits) {
  EXPECT_EQ(window_scale(1920, 1050), 2);
  EXPECT_EQ(window_scale(1280, 1024), 2);
  EXPECT_EQ(window_scale(1280, 1000), 1);  // no room for a title bar above 960 rows
  EXPECT_EQ(window_scale(1024, 768), 1);
  EXPECT_EQ(window_scale(800, 600), 1);
  EXPECT_EQ(window_scale(0, 0), 1);
  EXPECT_EQ(window_scale(3840, 2112), 4);
}

TEST(Presentation, SixBitComponentsFillTheEightBitRange) {
  std::array<Rgb6, 256> palette{};
  palette[1] = {63, 0, 1};
  palette[2] = {32, 16, 33};
  palette[3] = {64 + 5, 255, 0};  // out of range: the DAC keeps the low 6 bits
  const ColourTable t = colour_table(palette);
  EXPECT_EQ(t[0], 0xFF000000u);
  EXPECT_EQ(t[1], 0xFFFF0004u);
  EXPECT_EQ(t[2], 0xFF824186u);
  EXPECT_EQ(t[3], 0xFF14FF00u);
}

TEST(Presentation, ConvertsRowsIntoAPitchAndCountsDrawnPixels) {
  ColourTable table{};
  for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | i;
  const std::uint8_t indices[] = {0, 1, 2, 0, 255, 0};  // 3 x 2
  std::vector<std::uint32_t> out(2 * 4, 0xDEADBEEF);    // pitch of 4 pixels
  EXPECT_EQ(convert_pixels(indices, 3, 2, table, out.data(), 4 * 4), 3u);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xDEADBEEF,
                                             0xFF000000, 0xFF0000FF, 0xFF000000, 0xDEADBEEF}));
}

TEST(Presentation, TextScreenUsesTheFontAndShowsTheCursor) {
  BitmapFont font;
  font.height = 16;
  font.rows.assign(256 * 16, 0);
  font.rows['A' * 16 + 3] = 0x81;  // one row of 'A': its leftmost and rightmost pixel
  std::vector<std::uint8_t> text(80 * 25, ' ');
  text[80 * 1 + 2] = 'A';  // column 3, row 2
  std::vector<std::uint8_t> pixels(kTextPixelWidth * 400, 0xEE);
  rasterize_text(text.data(), font, 5, 25, true, pixels.data());
  const auto at = [&](int x, int y) { return pixels[y * kTextPixelWidth + x]; };
  EXPECT_EQ(at(16, 16 + 3), 7);
  EXPECT_EQ(at(23, 16 + 3), 7);
  EXPECT_EQ(at(17, 16 + 3), 0);
  EXPECT_EQ(at(16, 16 + 4), 0);
  // The cursor under column 5 of the last row: two scan lines, the last one left free.
  for (int x = 32; x < 40; ++x) {
    EXPECT_EQ(at(x, 24 * 16 + 12), 0);
    EXPECT_EQ(at(x, 24 * 16 + 13), 7);
    EXPECT_EQ(at(x, 24 * 16 + 14), 7);
    EXPECT_EQ(at(x, 24 * 16 + 15), 0);
  }
  EXPECT_EQ(at(40, 24 * 16 + 13), 0);
  std::size_t lit = 0;
  for (const auto p : pixels) lit += p == 7;
  EXPECT_EQ(lit, 2u + 16u);  // nothing else, and every pixel written
  rasterize_text(text.data(), font, 5, 25, false, pixels.data());
  EXPECT_EQ(at(32, 24 * 16 + 13), 0);
  EXPECT_EQ(text_palette()[7].r, 42);
  EXPECT_EQ(text_palette()[15].b, 63);
}

TEST(Presentation, Titles) {
  EXPECT_EQ(with_thousands(0), "0");
  EXPECT_EQ(with_thousands(999), "999");
  EXPECT_EQ(with_thousands(1000), "1,000");
  EXPECT_EQ(with_thousands(76708), "76,708");
  EXPECT_EQ(with_thousands(1234567), "1,234,567");
  // Under a second in milliseconds, where two decimals of seconds said "0.00 s".
  EXPECT_EQ(title_drawn(640, 480, 0.214, 76708, false),
            "Zintavor - 640x480 - drawn in 214 ms, 76,708 of 307,200 pixels computed");
  EXPECT_EQ(title_drawn(320, 200, 0.0004, 12, true),
            "Zintavor - 320x200 - stopped after 0 ms, 12 of 64,000 pixels computed");
  EXPECT_EQ(title_drawn(320, 200, 0.9996, 1, false),
            "Zintavor - 320x200 - drawn in 1.00 s, 1 of 64,000 pixels computed");
  EXPECT_EQ(title_drawn(320, 200, 12.345, 1, false),
            "Zintavor - 320x200 - drawn in 12.35 s, 1 of 64,000 pixels computed");
  EXPECT_EQ(title_drawing(640, 480, 153600), "Zintavor - 640x480 - drawing, 50%");
}

// A notice stands beside the picture's line while it lasts, and the line comes back after;
// the hint to F1 ends every title until the overlay has been opened; an end says only why.
TEST(Presentation, TitleLineNoticesHintAndEnd) {
  using Clock = TitleLine::Clock;
  TitleLine title;
  const std::string drawn = title_drawn(800, 600, 0.5, 10, false);
  title.set(drawn);
  EXPECT_EQ(title.text(true), drawn + " - F1: keys");
  const auto now = Clock::now();
  title.notice(notice_saved("zintavor-0002.png", "/home/me/pictures"), now);
  EXPECT_EQ(title.text(false), drawn + " - saved zintavor-0002.png in /home/me/pictures");
  title.expire(now + TitleLine::kNoticeTime - std::chrono::milliseconds(1));
  EXPECT_EQ(title.notice_until(), now + TitleLine::kNoticeTime);
  title.expire(now + TitleLine::kNoticeTime);
  EXPECT_EQ(title.notice_until(), std::nullopt);
  EXPECT_EQ(title.text(false), drawn);
  title.notice(notice_not_saved("a screenshot", "File too large"), now);
  EXPECT_EQ(title.text(false), drawn + " - could not save a screenshot: File too large");
  title.notice("Caps Lock is on: commands are lower case", now);
  EXPECT_EQ(title.text(false), drawn + " - Caps Lock is on: commands are lower case");
  title.ended("BGI Error: Graphics not initialized (use 'initgraph')");
  EXPECT_EQ(title.text(true),
            "Zintavor - ended: BGI Error: Graphics not initialized (use 'initgraph')");
}

// Which screen is shown is read from the screen model; the overlay names its keys.
TEST(Presentation, HelpForTheScreenShown) {
  ScreenModel& model = ScreenModel::instance();
  model.reset();
  const struct {
    const char* first_row;
    ShownScreen screen;
    const char* in_help;
  } rows[] = {
      {"     * Zintavor Parameter Setup *\n", ShownScreen::kParameterSetup, "draw the picture"},
      {"     * Zintavor Video Setup *\n", ShownScreen::kVideoSetup, "type a mode number"},
      {"\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n", ShownScreen::kOtherText,
       "text screen"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first_row);
    clrscr();
    con_printf("%s", row.first_row);
    EXPECT_EQ(shown_screen(), row.screen);
    HelpOverlay help;
    EXPECT_FALSE(help.opened_once());
    help.open(shown_screen(), HelpSurface::kWindow);
    EXPECT_TRUE(help.shown() && help.opened_once());
    std::string all;
    for (const std::string& line : help.lines()) all += line + "\n";
    EXPECT_NE(all.find(row.in_help), std::string::npos) << all;
    EXPECT_NE(all.find("Print Screen"), std::string::npos) << all;
    help.close();
    EXPECT_FALSE(help.shown());
  }
  // The setup screens do not show the mode chosen: the overlay does.
  std::string setup;
  for (const std::string& line :
       help_lines(ShownScreen::kParameterSetup, HelpSurface::kWindow, "3"))
    setup += line + "\n";
  EXPECT_NE(setup.find("Video mode chosen now: 3 (640x480)"), std::string::npos) << setup;
  std::string page;
  for (const std::string& line : help_lines(ShownScreen::kPicture, HelpSurface::kPage, "3"))
    page += line + "\n";
  EXPECT_NE(page.find("shrink, grow the box"), std::string::npos) << page;
  EXPECT_NE(page.find("F9"), std::string::npos) << page;
  EXPECT_EQ(page.find("Video mode chosen"), std::string::npos) << page;
  model.reset();
}

// Why the program ended is cut at blanks into lines the window's width holds.
TEST(Presentation, EndingLinesFitTheWindow) {
  const std::string why =
      "driver file SUPERVGA.BGI not found in /tmp/run, /root/.local/share/zintavor, "
      "/usr/local/share/zintavor and /usr/share/zintavor";
  const auto lines = ending_lines(255, why, HelpSurface::kWindow);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "The program ended with status 255.");
  EXPECT_EQ(lines[1] + " " + lines[2] + " " + lines[3], why);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 72u) << line;
  EXPECT_EQ(lines[4], "Any key closes the window.");
  EXPECT_EQ(ending_lines(255, std::string(100, 'a'), HelpSurface::kPage).size(), 4u);
}

TEST(Presentation, CapsLockNoticeOnlyForCommandLettersOnTheSetupScreen) {
  const auto setup = ShownScreen::kParameterSetup;
  EXPECT_TRUE(caps_lock_notice(setup, false, true, 'V'));
  EXPECT_TRUE(caps_lock_notice(setup, false, true, 'X'));
  EXPECT_FALSE(caps_lock_notice(setup, false, true, 'v'));   // a command: it works
  EXPECT_FALSE(caps_lock_notice(setup, false, true, 'A'));   // no command of that letter
  EXPECT_FALSE(caps_lock_notice(setup, false, false, 'V'));  // Shift on purpose
  EXPECT_FALSE(caps_lock_notice(setup, true, true, 'F'));    // a name typed in capitals
  EXPECT_FALSE(caps_lock_notice(ShownScreen::kVideoSetup, false, true, 'B'));
  EXPECT_FALSE(caps_lock_notice(ShownScreen::kPicture, false, true, 'X'));
}

TEST(Presentation, TerminalGetsUtf8) {
  EXPECT_EQ(cp437_to_utf8("Bye!\n"), "Bye!\n");
  EXPECT_EQ(cp437_to_utf8("\xC4\xF9\r\n\t"), "\xE2\x94\x80\xE2\x88\x99\r\n\t");
}

// F1 on the setup screen lists the palettes a typed name would find, as they are spelt:
// only names the field can hold and the keyboard can type, each once, sorted.
TEST(Presentation, SetupHelpListsThePalettesFound) {
  namespace fs = std::filesystem;
  const fs::path here = fs::path(ZIN_BINARY_DIR) / "tests" / "platform-scratch" / "help-palettes";
  fs::remove_all(here);
  fs::create_directories(here / "folder.map");
  for (const char* name : {"GAMMA1.MAP", "fire.map", "notes.txt", "with space.map", ".map",
                           "a-name-longer-than-the-field-holds.map"})
    std::ofstream(here / name) << "0 0 0\n";
  // A link is listed like a file; where no link can be made (wine), a file of its name is.
  std::error_code no_link;
  fs::create_symlink("GAMMA1.MAP", here / "LINKED.Map", no_link);
  if (no_link) fs::copy_file(here / "GAMMA1.MAP", here / "LINKED.Map");
  const fs::path saved = fs::current_path();
  fs::current_path(here);
  auto text = [] {
    std::string all;
    for (const std::string& line :
         help_lines(ShownScreen::kParameterSetup, HelpSurface::kWindow, "0"))
      all += line + "\n";
    return all;
  };
  EXPECT_NE(text().find("  p        type a palette file name, then Enter\n"
                        "           found: GAMMA1.MAP LINKED.Map fire.map\n"),
            std::string::npos)
      << text();
  // Many palettes wrap, in three lines at most, the rest counted out.
  for (int i = 0; i < 30; ++i) std::ofstream(here / ("P" + std::to_string(100 + i) + ".MAP"));
  const std::string many = text();
  EXPECT_NE(many.find("\n           found: GAMMA1.MAP LINKED.Map P100.MAP P101.MAP\n"
                      "                  P102.MAP P103.MAP P104.MAP P105.MAP\n"
                      "                  P106.MAP P107.MAP P108.MAP and 22 more\n  c  q  o"),
            std::string::npos)
      << many;
  for (const fs::path& file : fs::directory_iterator(here)) fs::remove_all(file);
  EXPECT_NE(text().find("           no palette (.MAP) found\n"), std::string::npos) << text();
  fs::current_path(saved);
}

}  // namespace
}  // namespace zin
