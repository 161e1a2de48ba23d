// The graphics library over the screen model: registration, opening, drawing with clipping
// and XOR, the palette, and the fatal error when graphics are closed.
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "pc/pc_fixture.h"
#include "pc/private/driver_table.h"
#include "pc/private/pc_state.h"

namespace zin::test {
namespace {

using GraphicsTest = PlatformTest;

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// following initgraph reads it. Binary mode keeps the line ends as given.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(GraphicsTest, DriverNamesAreKeyedByEightUpperCaseCharactersWithoutTrailingBlanks) {
  const int first = installuserdriver("SUPERVGA", nullptr);
  EXPECT_EQ(installuserdriver("supervga", nullptr), first);
  // Cutting to eight characters turns this into SUPERVGA, so the extension has no part in the key.
  EXPECT_EQ(installuserdriver("SuperVGA.BGI", nullptr), first);  // only 8 characters count
  const int svga = installuserdriver("svga  ", nullptr);
  EXPECT_NE(svga, first);
  EXPECT_EQ(installuserdriver("SVGA", nullptr), svga);
  EXPECT_EQ(installuserdriver(" SVGA", nullptr) == svga, false);  // leading blanks count
  // Six calls leave three entries: SUPERVGA, SVGA and the one with the leading blank. Registering
  // a known key again returns its number and adds nothing.
  EXPECT_EQ(detail::pc.drivers.size(), 3u);
}

TEST_F(GraphicsTest, DriverFileIsKeyDotBgiInThePathOrTheCurrentDirectory) {
  EXPECT_EQ(driver_file_path("", "SUPERVGA"), "SUPERVGA.BGI");
  EXPECT_EQ(driver_file_path(nullptr, "SUPERVGA"), "SUPERVGA.BGI");
  EXPECT_EQ(driver_file_path("dir", "SVGA"), "dir/SVGA.BGI");
  EXPECT_EQ(driver_file_path("dir/", "SVGA"), "dir/SVGA.BGI");

  const auto dir = scratch_dir();
  write_file(dir / "SVGA.BGI", "7 100 50\n");
  int driver = installuserdriver("svga ", nullptr);
  int mode = 7;
  initgraph(&driver, &mode, dir.string().c_str());
  ASSERT_TRUE(model().graphics_open());
  EXPECT_EQ(getmaxx(), 99);
  EXPECT_EQ(getmaxy(), 49);

  // An empty path looks in the current directory, which belongs to the whole process, so it is put
  // back right after the call. The file now says 30x20 to tell this opening from the 100x50 one
  // before.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  write_file(dir / "SVGA.BGI", "7 30 20\n");
  initgraph(&driver, &mode, "");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(getmaxx(), 29);
}

TEST_F(GraphicsTest, EveryModeOfOurDriverFileOpensAtItsResolution) {
  struct Size {
    int w, h;
  };
  const Size base[6] = {{320, 200}, {640, 350}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  // Group start, modes it repeats (1..count), its last number.
  const struct { int first, count; } groups[5] = {{6, 4}, {11, 5}, {16, 3}, {21, 3}, {26, 4}};
  std::vector<Size> expected(base, base + 6);
  for (const auto& g : groups) {
    for (int k = 0; k < 5; ++k) expected.push_back(base[std::min(k, g.count - 1) + 1]);
  }
  // Six base modes and five groups of five make 31, which are modes 0 to 30.
  ASSERT_EQ(expected.size(), 31u);
  for (int mode = 0; mode <= 30; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(open_mode(mode));
    EXPECT_EQ(getmaxx(), expected[mode].w - 1);
    EXPECT_EQ(getmaxy(), expected[mode].h - 1);
  }
}

TEST_F(GraphicsTest, OpeningClearsThePixelsAndResetsTheDrawingState) {
  ASSERT_TRUE(open_mode(0));
  EXPECT_EQ(keys.mode_changes, 1);
  // Each setting is moved away from its start value here, so that the second opening has something
  // to reset.
  setwritemode(XOR_PUT);
  setcolor(3);
  setfillstyle(SOLID_FILL, 4);
  setrgbpalette(7, 1, 2, 3);
  putpixel(5, 5, 9);
  gotoxy(3, 3);
  ASSERT_TRUE(open_mode(3));  // again while open
  EXPECT_EQ(keys.mode_changes, 2);
  EXPECT_EQ(model().cursor_column(), 1);
  EXPECT_EQ(model().cursor_row(), 1);
  const std::uint8_t* p = model().pixels();
  EXPECT_TRUE(std::all_of(p, p + 640 * 480, [](std::uint8_t v) { return v == 0; }));
  const auto palette = detail::default_palette();
  EXPECT_EQ(std::memcmp(&model().palette(), &palette, sizeof palette), 0);

  rectangle(0, 0, 2, 2);  // COPY_PUT in colour 255
  bar(4, 0, 5, 1);        // SOLID_FILL in 255
  // Drawing the same outline a second time tells the write modes apart: had XOR_PUT survived the
  // opening, this call would turn the corner from 255 back to 0.
  rectangle(0, 0, 2, 2);
  EXPECT_EQ(pixel(0, 0), 255);
  EXPECT_EQ(pixel(1, 1), 0);
  EXPECT_EQ(pixel(5, 1), 255);
}

// Components run from 0 to 63, the six-bit range of the VGA palette, not from 0 to 255.
TEST_F(GraphicsTest, DefaultPaletteIsTheVgaStartUpPalette) {
  const auto p = detail::default_palette();
  const struct {
    int index, r, g, b;
  } rows[] = {{0, 0, 0, 0},    {1, 0, 0, 42},    {6, 42, 21, 0},   {15, 63, 63, 63},
              {16, 0, 0, 0},   {24, 28, 28, 28}, {31, 63, 63, 63}, {32, 0, 0, 63},
              {33, 16, 0, 63}, {40, 63, 0, 0},   {44, 63, 63, 0},  {48, 0, 63, 0},
              {55, 0, 16, 63}, {56, 31, 31, 63}, {57, 39, 31, 63}, {80, 45, 45, 63},
              {104, 0, 0, 28}, {105, 7, 0, 28},  {176, 0, 0, 16},  {247, 11, 12, 16},
              {248, 0, 0, 0},  {255, 0, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(p[row.index].r, row.r);
    EXPECT_EQ(p[row.index].g, row.g);
    EXPECT_EQ(p[row.index].b, row.b);
  }
}

TEST_F(GraphicsTest, FailedOpeningsLeaveGraphicsClosedAndPrintNothing) {
  const auto dir = scratch_dir();
  std::filesystem::create_directories(dir / "missing");
  std::filesystem::create_directories(dir / "malformed");
  write_file(dir / "malformed" / "SUPERVGA.BGI", "0 320 200\n1 640 three-fifty\n");
  // A directory stands where the driver file should be, so the path exists but yields no table.
  std::filesystem::create_directories(dir / "directory" / "SUPERVGA.BGI");
  const struct {
    const char* name;
    std::string path;
    int mode;
    bool registered;
  } rows[] = {
      {"driver file missing", (dir / "missing").string(), 0, true},
      {"driver file malformed", (dir / "malformed").string(), 0, true},
      {"driver file unreadable", (dir / "directory").string(), 0, true},
      {"mode not in the table", ZIN_SOURCE_DIR "/data", 31, true},
      {"negative mode", ZIN_SOURCE_DIR "/data", -1, true},
      {"huge mode", ZIN_SOURCE_DIR "/data", INT_MAX, true},
      {"driver not registered", ZIN_SOURCE_DIR "/data", 0, false},
  };
  for (const auto& row : rows) {
    // Each failure is tried from both states, because a failed opening must also close graphics
    // that were open before it.
    for (const bool open_before : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (open_before ? ", while open" : ""));
      // The reset forgets the last opened mode; without it the 639 of an earlier pass would show
      // up where 0 is expected.
      model().reset();
      model().set_device(&keys);
      keys.out.clear();
      if (open_before) {
        ASSERT_TRUE(open_mode(3));
      }
      // 77 was not returned by installuserdriver, so it stands for a driver number that nobody
      // registered.
      int driver = row.registered ? installuserdriver("SUPERVGA", nullptr) : 77;
      int mode = row.mode;
      ::testing::internal::CaptureStdout();
      initgraph(&driver, &mode, row.path.c_str());
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(keys.out, "");
      EXPECT_FALSE(model().graphics_open());
      EXPECT_EQ(getmaxx(), open_before ? 639 : 0);  // the last mode that did open
    }
  }
}

TEST_F(GraphicsTest, AModeTheMachineCannotHoldFailsTheOpeningWithAMessage) {
  // Modes reach the coordinates' limit; one too big for the memory (here a lowered limit
  // stands for the machine) leaves graphics closed, names the mode and the bytes on standard
  // error and prints nothing of the program's.
  const auto dir = scratch_dir();
  // Mode 7 is as wide and mode 8 as high as a mode may be, yet each needs just 65534 bytes. Mode 9
  // has both sides at the limit and needs 32767 * 32767 = 1073676289.
  write_file(dir / "SUPERVGA.BGI", "3 640 480\n7 32767 2\n8 2 32767\n9 32767 32767\n");
  for (const int mode : {7, 8}) {
    ASSERT_TRUE(open_mode(mode, dir.string().c_str())) << mode;
    // The sum covers both shapes: 32766 + 1 for the wide mode and 1 + 32766 for the high one.
    EXPECT_EQ(getmaxx() + getmaxy(), 32767) << mode;
    putpixel(getmaxx(), getmaxy(), 5);
    EXPECT_EQ(getpixel(getmaxx(), getmaxy()), 5u) << mode;
  }
  for (const bool open_before : {false, true}) {
    SCOPED_TRACE(open_before ? "while open" : "closed");
    model().reset();
    if (open_before) {
      ASSERT_TRUE(open_mode(3, dir.string().c_str()));
    }
    // At one byte per pixel this limit is exactly what mode 3 takes, so 640x480 still opens at the
    // end of the pass while mode 9 is refused. It is lowered after the first opening and has to be
    // set again on each pass, following the reset.
    detail::pc.screen_memory_limit = 640 * 480;
    int driver = installuserdriver("SUPERVGA", nullptr);
    int mode = 9;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    initgraph(&driver, &mode, dir.string().c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zintavor: video mode 9 (32767x32767) needs 1073676289 bytes of memory, which this "
              "machine cannot give\n");
    EXPECT_FALSE(model().graphics_open());
    EXPECT_EQ(getmaxx(), open_before ? 639 : 0);  // the last mode that did open
    mode = 3;
    initgraph(&driver, &mode, dir.string().c_str());  // what fits still opens
    EXPECT_TRUE(model().graphics_open());
  }
}

TEST_F(GraphicsTest, MaximumCoordinatesOutliveTheClose) {
  EXPECT_EQ(getmaxx(), 0);
  EXPECT_EQ(getmaxy(), 0);
  ASSERT_TRUE(open_mode(0));
  EXPECT_EQ(getmaxx(), 319);
  EXPECT_EQ(getmaxy(), 199);
  closegraph();
  EXPECT_EQ(getmaxx(), 319);
  EXPECT_EQ(getmaxy(), 199);
}

TEST_F(GraphicsTest, CloseReturnsToABlankTextScreenAndDoesNothingWhenClosed) {
  con_printf("before");
  closegraph();  // closed: nothing happens
  EXPECT_EQ(text_row(1), "before");
  EXPECT_EQ(keys.mode_changes, 0);
  ASSERT_TRUE(open_mode(0));
  con_printf("x");
  closegraph();
  EXPECT_FALSE(model().graphics_open());
  // Opening and closing each tell the device of one mode change, whereas the close at the start,
  // with graphics already closed, told it of none.
  EXPECT_EQ(keys.mode_changes, 2);
  EXPECT_EQ(text_row(1), "");
  EXPECT_EQ(model().cursor_column(), 1);
  EXPECT_EQ(model().cursor_row(), 1);
}

TEST_F(GraphicsTest, PixelsOffTheScreenReadAsZeroAndAreNotDrawn) {
  ASSERT_TRUE(open_mode(0));
  // Pixels are stored row after row, so without a check on x the point (320, 0) would land on (0,
  // 1). The filled screen makes such a slip visible as a non-zero read or a changed pixel.
  bar(0, 0, 319, 199);  // every pixel 255, so a stray write or read would show
  const std::pair<int, int> outside[] = {{-1, 0},    {0, -1},      {320, 0},     {0, 200},
                                         {349, 229}, {INT_MIN, 0}, {0, INT_MAX}, {-1, -1}};
  for (const auto& [x, y] : outside) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(getpixel(x, y), 0u);
    putpixel(x, y, 7);
  }
  const std::uint8_t* p = model().pixels();
  EXPECT_TRUE(std::all_of(p, p + 320 * 200, [](std::uint8_t v) { return v == 255; }));
  putpixel(319, 199, 7);
  // 256 + 9 = 265 is stored as 9; the colour is masked, not refused.
  putpixel(0, 0, 256 + 9);  // an index keeps its low 8 bits
  EXPECT_EQ(getpixel(319, 199), 7u);
  EXPECT_EQ(getpixel(0, 0), 9u);
}

TEST_F(GraphicsTest, BarFillsBothCornersAndClipsAtTheEdges) {
  ASSERT_TRUE(open_mode(0));
  const struct {
    int l, t, r, b;
    int x0, y0, x1, y1;  // the visible part; x0 > x1 for none
  } rows[] = {
      {10, 20, 12, 21, 10, 20, 12, 21},          // both corners included
      {5, 5, 5, 5, 5, 5, 5, 5},                  // one pixel
      {288, 192, 319, 223, 288, 192, 319, 199},  // a tile past the bottom edge
      {315, 180, 346, 211, 315, 180, 319, 199},  // past right and bottom
      {-5, -5, 2, 3, 0, 0, 2, 3},
      {320, 0, 350, 10, 1, 0, 0, 0},     // wholly off the screen
      {12, 21, 10, 20, 10, 20, 12, 21},  // corners given the other way round
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.l << "," << row.t << "," << row.r << "," << row.b);
    // Opening again clears the pixels, so the check below sees this row's bar alone. It also
    // resets the drawing state, which is why the write mode and fill are set after it.
    open_mode(0);
    setwritemode(XOR_PUT);  // lines only: bar still copies
    setfillstyle(SOLID_FILL, 42);
    bar(row.l, row.t, row.r, row.b);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= row.x0 && x <= row.x1 && y >= row.y0 && y <= row.y1;
        // The comparison fails both ways: for a pixel inside that was not filled, and for one
        // outside that was. A row with x0 > x1 has no inside, so there the whole screen must be
        // free of 42.
        if (inside != (pixel(x, y) == 42)) {
          FAIL() << "pixel " << x << "," << y << " = " << int(pixel(x, y));
        }
      }
    }
  }
  // The last row above left (10, 20) at 42, so reading 0 shows that an empty fill writes colour 0
  // and ignores the colour it was given.
  setfillstyle(EMPTY_FILL, 42);
  bar(10, 20, 12, 21);
  EXPECT_EQ(pixel(10, 20), 0);
}

// Every pixel the four lines of rectangle(l, t, r, b) cross, counted per line.
std::vector<int> crossings(int l, int t, int r, int b, int w, int h) {
  std::vector<int> count(static_cast<std::size_t>(w) * h, 0);
  // Points off the screen are dropped one by one, which gives the expected clipping without
  // repeating how the library does it.
  auto hit = [&](int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h) ++count[y * w + x];
  };
  // Each side runs over its full length including both corners, so a corner is counted by a
  // horizontal and by a vertical side. With l == r the two vertical sides fall on the same pixels
  // and count twice.
  for (int x = std::min(l, r); x <= std::max(l, r); ++x) hit(x, t);
  for (int y = std::min(t, b); y <= std::max(t, b); ++y) hit(r, y);
  for (int x = std::min(l, r); x <= std::max(l, r); ++x) hit(x, b);
  for (int y = std::min(t, b); y <= std::max(t, b); ++y) hit(l, y);
  return count;
}

TEST_F(GraphicsTest, XorRectangleCrossesCornersTwiceAndDrawnAgainLeavesNoTrace) {
  const struct {
    const char* name;
    int l, t, r, b;
  } rows[] = {
      {"inside", 106, 66, 212, 132},
      {"partly off right and bottom", 300, 150, 400, 260},
      {"partly off left and top", -20, -10, 30, 40},
      {"zero width", 50, 10, 50, 40},
      {"zero height", 10, 50, 60, 50},
      {"a single point", 7, 7, 7, 7},
      {"corners the other way round", 60, 40, 20, 10},
      {"wholly off the screen", 400, 300, 500, 400},
      {"larger than the screen", -100, -100, 1000, 1000},
      {"far coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(open_mode(0));
    for (int y = 0; y < 200; ++y) {
      // The background varies from 1 to 251 and has no zero, so a side that overwrote pixels
      // instead of combining with them would be noticed.
      for (int x = 0; x < 320; ++x) putpixel(x, y, (x * 7 + y * 13) % 251 + 1);
    }
    const std::vector<std::uint8_t> before(model().pixels(), model().pixels() + 320 * 200);
    setwritemode(XOR_PUT);
    setcolor(0x5A);
    rectangle(row.l, row.t, row.r, row.b);
    // Counting the far coordinates pixel by pixel would step through the whole int range and
    // overflow at INT_MAX. For that row the check that drawing twice restores the screen has to
    // do.
    if (row.l != INT_MIN) {
      const auto count = crossings(row.l, row.t, row.r, row.b, 320, 200);
      for (int i = 0; i < 320 * 200; ++i) {
        // Two XORs with the same colour cancel, so only an odd number of crossings changes a
        // pixel. A corner crossed twice keeps its old value.
        const std::uint8_t want = count[i] % 2 != 0 ? before[i] ^ 0x5A : before[i];
        if (model().pixels()[i] != want) FAIL() << "pixel " << i % 320 << "," << i / 320;
      }
    }
    rectangle(row.l, row.t, row.r, row.b);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), model().pixels()));
  }
}

TEST_F(GraphicsTest, XorRectangleOnABlankScreenLeavesItsCornersUntouched) {
  ASSERT_TRUE(open_mode(0));
  setwritemode(XOR_PUT);
  rectangle(10, 10, 20, 15);
  EXPECT_EQ(pixel(15, 10), 255);
  EXPECT_EQ(pixel(20, 12), 255);
  // The corner lies on two sides: 0 ^ 255 ^ 255 = 0.
  EXPECT_EQ(pixel(10, 10), 0);
  EXPECT_EQ(pixel(20, 15), 0);
  rectangle(30, 10, 30, 12);  // zero width: ends crossed three times, middle twice
  EXPECT_EQ(pixel(30, 10), 255);
  EXPECT_EQ(pixel(30, 11), 0);
  EXPECT_EQ(pixel(30, 12), 255);
}

TEST_F(GraphicsTest, CopyRectangleDrawsOnlyTheClippedOutline) {
  ASSERT_TRUE(open_mode(0));
  setcolor(249);
  // The right side at 331 and the bottom at 221 are beyond 319 and 199, so just the top and left
  // sides show. Clipping must not pull the missing sides in to the screen's edge.
  rectangle(300, 190, 331, 221);
  EXPECT_EQ(pixel(300, 190), 249);
  EXPECT_EQ(pixel(319, 190), 249);
  EXPECT_EQ(pixel(300, 199), 249);
  EXPECT_EQ(pixel(301, 191), 0);
  EXPECT_EQ(pixel(319, 199), 0);  // the right and bottom sides lie off the screen
  setcolor(256 + 3);
  rectangle(0, 0, 1, 1);
  EXPECT_EQ(pixel(0, 0), 3);
}

TEST_F(GraphicsTest, PaletteEntriesKeepTheLowSixBitsOfEachComponent) {
  ASSERT_TRUE(open_mode(0));
  const struct {
    int r, g, b;
    std::uint8_t er, eg, eb;
  } rows[] = {{33, 33, 63, 33, 33, 63},
              {0, 1, 2, 0, 1, 2},
              {64, 65, 127, 0, 1, 63},
              {-1, -64, -63, 63, 0, 1},
              {255 >> 2, 256 >> 2, -4 >> 2, 63, 0, 63}};
  // Masking with 63 turns 64 into 0, 65 into 1 and 127 into 63. Negative values follow their two's
  // complement bits, so -1 gives 63 and -63 gives 1.
  for (const auto& row : rows) {
    const std::uint32_t generation = model().palette_generation();
    setrgbpalette(200, row.r, row.g, row.b);
    // A change of the generation lets a reader of the palette notice new colours without comparing
    // the entries.
    EXPECT_NE(model().palette_generation(), generation);
    EXPECT_EQ(model().palette()[200].r, row.er);
    EXPECT_EQ(model().palette()[200].g, row.eg);
    EXPECT_EQ(model().palette()[200].b, row.eb);
  }
  // auto drops the reference and takes a copy; a reference would compare the palette with itself
  // below.
  const auto palette = model().palette();
  // An index out of range is ignored, unlike a pixel colour, which is masked. Were 256 masked to
  // 0, black would become (1, 1, 1) and the comparison would fail.
  setrgbpalette(256, 1, 1, 1);
  setrgbpalette(-1, 1, 1, 1);
  EXPECT_EQ(std::memcmp(&model().palette(), &palette, sizeof palette), 0);
}

TEST_F(GraphicsTest, WorkersDrawDistinctPixelsAtTheSameTime) {
  ASSERT_TRUE(open_mode(3));
  // The fill style is shared by all threads, so it is set before they start and left alone while
  // they draw.
  setfillstyle(SOLID_FILL, 200);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([w] {
      // Each worker owns a strip of 160 columns and draws even columns pixel by pixel and odd ones
      // with bar. Neighbouring threads thus touch different bytes and need no lock.
      for (int x = w * 160; x < (w + 1) * 160; x += 2) {
        for (int y = 0; y < 480; ++y) {
          if (getpixel(x, y) == 0) putpixel(x, y, w + 1);
        }
        bar(x + 1, 0, x + 1, 479);
      }
    });
  }
  for (auto& t : workers) t.join();
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(pixel(w * 160, 100), w + 1);
    EXPECT_EQ(pixel(w * 160 + 1, 479), 200);
  }
}

// The call is a plain function pointer, so the lambdas in the list below can capture nothing and
// must bring their arguments as constants.
struct DrawingCall {
  const char* name;
  void (*call)();
};
// GoogleTest finds this overload through the namespace of DrawingCall and prints the name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const DrawingCall& c, std::ostream* os) { *os << c.name; }

class ClosedGraphicsTest : public GraphicsTest,
                           public ::testing::WithParamInterface<DrawingCall> {};

TEST_P(ClosedGraphicsTest, EndsTheProgramWithStatus255) {
  ASSERT_TRUE(open_mode(0));
  closegraph();
  // The message goes to standard output; the headless runner test checks its bytes.
  EXPECT_EXIT(GetParam().call(), ::testing::ExitedWithCode(255), "");
}

// The last argument turns the name into part of the test's name, so names here must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryDrawingCall, ClosedGraphicsTest,
    ::testing::Values(DrawingCall{"getpixel", [] { getpixel(0, 0); }},
                      DrawingCall{"putpixel", [] { putpixel(0, 0, 1); }},
                      DrawingCall{"setcolor", [] { setcolor(1); }},
                      DrawingCall{"rectangle", [] { rectangle(0, 0, 1, 1); }},
                      DrawingCall{"setfillstyle", [] { setfillstyle(SOLID_FILL, 1); }},
                      DrawingCall{"bar", [] { bar(0, 0, 1, 1); }},
                      DrawingCall{"setwritemode", [] { setwritemode(XOR_PUT); }},
                      DrawingCall{"setrgbpalette", [] { setrgbpalette(0, 1, 2, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zin::test

namespace zin::test {
namespace {

// What the devices read of a drawing for saved pictures and the mouse: a mode added for the
// run over the driver file's, and the zoom box as the last XOR rectangle.
TEST_F(GraphicsTest, ARunModeOpensOverTheDriverFileAndTheXorRectangleIsKept) {
  // One past the largest side is refused, and the mode is not added.
  EXPECT_FALSE(model().add_run_mode(7, ScreenModel::max_mode_side() + 1, 10));
  ASSERT_TRUE(model().add_run_mode(3, 1280, 720));
  ASSERT_TRUE(open_mode(3));
  EXPECT_EQ(getmaxx(), 1279);
  EXPECT_EQ(getmaxy(), 719);
  // Opening has drawn no box yet, so drawn is false and the coordinates carry no meaning.
  EXPECT_FALSE(model().xor_rectangle().drawn);
  rectangle(1, 2, 30, 40);  // copied, as a boxdraw picture draws: not a zoom box
  EXPECT_FALSE(model().xor_rectangle().drawn);
  setwritemode(XOR_PUT);
  rectangle(5, 6, 70, 80);
  const XorRectangle box = model().xor_rectangle();
  EXPECT_TRUE(box.drawn && box.left == 5 && box.top == 6 && box.right == 70 && box.bottom == 80);
  ASSERT_TRUE(open_mode(0));  // a new opening: no box, and the run mode stays only for 3
  EXPECT_FALSE(model().xor_rectangle().drawn);
  EXPECT_EQ(getmaxx(), 319);
  // The reset also detaches what SetUp arranged, so the device is set again before the next
  // opening.
  model().reset();
  model().set_device(&keys);
  ASSERT_TRUE(open_mode(3));
  EXPECT_EQ(getmaxx(), 639);  // reset forgets the run's mode
}

}  // namespace
}  // namespace zin::test
