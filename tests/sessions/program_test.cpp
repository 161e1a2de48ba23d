// Recorded sessions: the whole program run by zintavor-headless on scripts, checked by its
// text screens, its pictures and its standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "sessions/session.h"
#include "support/process.h"

namespace zin::test {
namespace {

constexpr int kScriptEnded = 3;

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One read-out of the zoom box: the bounds as printed, real part first.
struct Readout {
  std::string im, re;  // "[left, right]" and "[top, bottom]"
  double left, right, top, bottom;
};

std::vector<Readout> readouts(const std::string& out) {
  static const std::regex pattern(
      R"(im= \[(-?[0-9.inf]+), (-?[0-9.inf]+)\]\n?re= \[(-?[0-9.inf]+), (-?[0-9.inf]+)\])");
  // Appended, not "[" + ...: that trips GCC 12's -Wrestrict at -O3.
  const auto interval = [](const std::string& low, const std::string& high) {
    std::string text = "[";
    text.append(low).append(", ").append(high).append("]");
    return text;
  };
  std::vector<Readout> found;
  for (std::sregex_iterator it(out.begin(), out.end(), pattern), end; it != end; ++it) {
    const auto& m = *it;
    found.push_back({interval(m[1].str(), m[2].str()), interval(m[3].str(), m[4].str()),
                     std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                     std::stod(m[4].str())});
  }
  return found;
}

struct Box {
  int l, t, r, b;
  bool on_outline(int x, int y) const {
    const bool in_x = x >= l && x <= r, in_y = y >= t && y <= b;
    return ((y == t || y == b) && in_x) || ((x == l || x == r) && in_y);
  }
};

// Two shots of one picture with the XOR box at different places: they differ exactly on the
// two outlines (below the read-out rows), and the middle of each side not shared shows the
// picture's colour exclusive-or the drawing colour 255.
void expect_boxes(const Picture& a, const Box& box_a, const Picture& b, const Box& box_b,
                  int first_row) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  int stray = 0;
  for (int y = first_row; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y) && !box_a.on_outline(x, y) && !box_b.on_outline(x, y)) ++stray;
  EXPECT_EQ(stray, 0) << "pixels changed off both outlines";
  auto sides = [](const Box& k) {
    const int mx = (k.l + k.r) / 2, my = (k.t + k.b) / 2;
    return std::vector<std::pair<int, int>>{{mx, k.t}, {k.r, my}, {mx, k.b}, {k.l, my}};
  };
  auto visible = [&a](int x, int y) { return x >= 0 && y >= 0 && x < a.width && y < a.height; };
  for (auto [x, y] : sides(box_a)) {
    if (visible(x, y) && !box_b.on_outline(x, y)) {
      EXPECT_EQ(a.at(x, y), b.at(x, y) ^ 255) << x << "," << y;
    }
  }
  for (auto [x, y] : sides(box_b)) {
    if (visible(x, y) && !box_a.on_outline(x, y)) {
      EXPECT_EQ(b.at(x, y), a.at(x, y) ^ 255) << x << "," << y;
    }
  }
}

void expect_palette_entry_0_light_blue(const Picture& p) {
  EXPECT_EQ(p.palette[0], (std::array<int, 3>{33, 33, 63}));
}

// ---------------------------------------------------------------------------------------
// Text screens: each script ends on the setup screen with "x".

struct TextCase {
  const char* name;
  std::string script;
  std::vector<std::pair<std::string, std::string>> shots;  // shot file, golden file
  int setup_screens;  // times the Parameter Setup title was written; 0: not checked
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextScreens : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextScreens, MatchGoldenScreens) {
  const TextCase& c = GetParam();
  Session s;
  s.run(c.script);
  EXPECT_EQ(s.status(), 0);
  EXPECT_TRUE(ends_with(s.out(), "Bye!\n"));
  for (const auto& [shot, gold] : c.shots) EXPECT_EQ(s.text(shot), golden(gold)) << shot;
  if (c.setup_screens != 0) {
    EXPECT_EQ(count(s.out(), "* Zintavor Parameter Setup *"), c.setup_screens);
  }
  if (HasFailure()) s.keep();
}

INSTANTIATE_TEST_SUITE_P(
    Setup, TextScreens,
    ::testing::Values(
        TextCase{"ExitAtOnce", "{shot a.txt}x", {{"a.txt", "setup_standard.txt"}}, 1},
        // Upper case is another key; Alt+1 (0, then the code of "x") leaves like "x".
        TextCase{
            "CaseAndTwoCodeKey", "X{shot a.txt}\\x00\\x78", {{"a.txt", "setup_standard.txt"}}, 3},
        TextCase{"FlagsToggledTwice",
                 "cqo{shot a.txt}cqo{shot b.txt}x",
                 {{"a.txt", "setup_toggled.txt"}, {"b.txt", "setup_standard.txt"}},
                 7},
        // Typed value shown where the old one stood; empty lines do not end an entry; the
        // second number of a line feeds the next entry; a word blocks "%d" until "p" takes it.
        TextCase{"NumberAndWordEntries",
                 "b12{shot typing.txt}\\r"
                 "b\\r\\r5 250\\ri{shot a.txt}"
                 "bfoo\\ri{shot b.txt}"
                 "p{shot c.txt}x",
                 {{"typing.txt", "setup_typing.txt"},
                  {"a.txt", "setup_entries.txt"},
                  {"b.txt", "setup_entries.txt"},
                  {"c.txt", "setup_word_taken.txt"}},
                 0},
        // A word longer than the 29 characters of map_filename keeps what fits; the rest is
        // not left over for the next entry.
        TextCase{"LongMapFileNameKeepsWhatFits",
                 "pABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn\\rb7\\r{shot a.txt}x",
                 {{"a.txt", "setup_long_map_name.txt"}},
                 0},
        TextCase{"VideoSetup",
                 "v3{shot v.txt}\\r{shot a.txt}x",
                 {{"v.txt", "video_setup_typed.txt"}, {"a.txt", "setup_standard.txt"}},
                 2},
        TextCase{"ResetKeepsMapFile",
                 "b7\\rcqopX.MAP\\rr{shot a.txt}x",
                 {{"a.txt", "setup_reset_keeps_map.txt"}},
                 0},
        // The negative bound survives until a zoom is accepted, then becomes 10; the pending
        // Escape and Enter cut the slow pictures short.
        TextCase{"NegativeIterationsResetOnAcceptedZoom",
                 "i-5\\r\\r{pending 0}\\e{shot a.txt}"
                 "\\r{pending 0}\\r{shot b.txt}"
                 "\\r\\e{shot c.txt}x",
                 {{"a.txt", "setup_iterations_negative.txt"},
                  {"b.txt", "setup_iterations_negative.txt"},
                  {"c.txt", "setup_iterations_reset.txt"}},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Pictures, recorded after a look at each: indices hashed, the XOR box included.

struct PictureCase {
  const char* name;
  std::string script;  // ends the first zoom box with a shot
  int width, height;
  std::uint64_t hash;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, MatchRecordedHash) {
  const PictureCase& c = GetParam();
  Session s;
  s.run(c.script + "{shot p.png}\\ex");
  EXPECT_EQ(s.status(), 0);
  const Picture p = s.picture("p.png");
  EXPECT_EQ(p.width, c.width);
  EXPECT_EQ(p.height, c.height);
  EXPECT_EQ(p.hash(), c.hash) << std::hex << p.hash();
  if (HasFailure()) s.keep();
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, Pictures,
    ::testing::Values(
        PictureCase{"StandardModeZero", "\\r", 320, 200, 0xfbd3d7da804f4566},
        PictureCase{"ZoomedModeZero", "\\r\\r\\r", 320, 200, 0x58914ba6fc3ffe6d},
        PictureCase{"ModeThreeKeepsModeZeroSteps", "v3\\r\\r", 640, 480, 0xad337a51036e8b7c},
        PictureCase{"ModeThreeAfterReset", "v3\\rr\\r", 640, 480, 0xecc64de6724b8118},
        PictureCase{"Boxdraw", "o\\r", 320, 200, 0x3e01be7d0f505b0a},
        PictureCase{"ArgumentColoringNoQuickdraw", "cq\\r", 320, 200, 0xc696f12cb64733dc}),
    [](const auto& info) { return std::string(info.param.name); });

// The first tile of the standard picture is one colour, 249, filled by one bar.
TEST(Pictures, StandardFirstTileIsColour249) {
  Session s;
  s.run("\\r{shot p.png}\\ex");
  const Picture p = s.picture("p.png");
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(p.at(x, y), 249) << x << "," << y;
}

// Boxdraw leaves 26,178 pixels undrawn; the zoom box then draws in the colour of the last block
// outlined, a block wholly past the screen edge read as 0, so it leaves the picture unchanged.
TEST(Pictures, BoxdrawLeavesInsidesUndrawnAndTheBoxInvisible) {
  Session s;
  s.run("o\\r{shot a.png}6{shot b.png}\\ex");
  const Picture a = s.picture("a.png"), b = s.picture("b.png");
  int undrawn = 0;
  for (std::uint8_t p : a.pixels) undrawn += p == 0;
  EXPECT_EQ(undrawn, 26178);
  for (int y = 32; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------------------
// The zoom box in mode 0 (319 x 199): the first box (106, 66)-(212, 132).

TEST(ZoomBox, ModeZeroBoxAndReadouts) {
  Session s;
  s.run("\\r{shot a.png}5{shot b.png}+{shot c.png}\\ex");
  EXPECT_EQ(s.status(), 0);
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].im, "[0.050658, 0.901317]");
  EXPECT_EQ(r[0].re, "[-0.505025, 0.489950]");
  EXPECT_EQ(r[1].im, "[0.050658, 0.821066]");
  EXPECT_EQ(r[1].re, "[-0.505025, 0.399498]");
  EXPECT_EQ(r[2].im, r[1].im);  // Escape changes nothing
  EXPECT_EQ(r[2].re, r[1].re);

  const Picture a = s.picture("a.png"), b = s.picture("b.png"), c = s.picture("c.png");
  ASSERT_EQ(a.width, 320);
  ASSERT_EQ(a.height, 200);
  expect_palette_entry_0_light_blue(a);
  // The read-out stays over the picture, in its two text rows only.
  EXPECT_NE(a.pixels, b.pixels);
  expect_boxes(a, {106, 66, 212, 132}, b, {106, 66, 212, 132}, 32);
  expect_boxes(a, {106, 66, 212, 132}, c, {106, 66, 202, 126}, 32);
  if (HasFailure()) s.keep();
}

TEST(ZoomBox, MovesByTwoPixels) {
  Session s;
  // The last box reaches past the right edge: only its visible part is drawn and erased.
  s.run("\\r{shot a.png}6{shot b.png}2{shot c.png}44{shot d.png}88{shot e.png}" +
        std::string(61, '6') + "{shot f.png}\\ex");
  const Box start{106, 66, 212, 132};
  const Picture a = s.picture("a.png");
  expect_boxes(a, start, s.picture("b.png"), {108, 66, 214, 132}, 32);
  expect_boxes(a, start, s.picture("c.png"), {108, 68, 214, 134}, 32);
  expect_boxes(a, start, s.picture("d.png"), {104, 68, 210, 134}, 32);
  expect_boxes(a, start, s.picture("e.png"), {104, 64, 210, 130}, 32);
  expect_boxes(a, start, s.picture("f.png"), {226, 64, 332, 130}, 32);
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 68u);
  EXPECT_EQ(r[0].im, "[0.066708, 0.917367]");   // -0.8 + 108 (and 214) x 2.56/319
  EXPECT_EQ(r[5].re, "[-0.535176, 0.459799]");  // -1.5 + 64 (and 130) x 3/199
  if (HasFailure()) s.keep();
}

// Enter on the untouched box, then Enter on the setup screen, adopts x_start 0.0506583,
// y_start -0.5050251, x_step 0.00266664, y_step 0.00499987: the next box reads them back.
TEST(ZoomBox, AcceptedRegionBecomesTheView) {
  Session s;
  s.run("\\r5\\r\\r5\\ex");
  EXPECT_EQ(s.status(), 0);
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].im, r[0].im);
  const double x_start = 0.0506583, y_start = -0.5050251, x_step = 0.00266664, y_step = 0.00499987;
  EXPECT_NEAR(r[2].left, x_start + 106 * x_step, 3e-6);
  EXPECT_NEAR(r[2].right, x_start + 212 * x_step, 3e-6);
  EXPECT_NEAR(r[2].top, y_start + 66 * y_step, 3e-6);
  EXPECT_NEAR(r[2].bottom, y_start + 132 * y_step, 3e-6);
  if (HasFailure()) s.keep();
}

TEST(ZoomBox, EscapeDrawsTheSameRegionAgain) {
  Session s;
  s.run("\\r{shot a.png}+6\\e\\r{shot b.png}\\ex");
  const Picture a = s.picture("a.png"), b = s.picture("b.png");
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.palette, b.palette);
  if (HasFailure()) s.keep();
}

// "x" accepts and draws at once; a key pending while drawing is the zoom box's first key.
TEST(ZoomBox, XZoomsAtOnceAndPendingKeyCounts) {
  Session via_setup, at_once, pending;
  via_setup.run("\\r\\r\\r{shot z.png}\\ex");
  at_once.run("\\rx{shot z.png}\\ex");
  pending.run("\\r{pending 5}x{shot z.png}\\ex");
  const Picture zoomed = via_setup.picture("z.png");
  EXPECT_EQ(at_once.picture("z.png").pixels, zoomed.pixels);
  EXPECT_EQ(pending.picture("z.png").pixels, zoomed.pixels);
  EXPECT_EQ(count(at_once.out(), "* Zintavor Parameter Setup *"), 2);
  EXPECT_EQ(count(pending.out(), "* Zintavor Parameter Setup *"), 2);
  ASSERT_FALSE(readouts(pending.out()).empty());
  EXPECT_EQ(readouts(pending.out())[0].im, "[0.050658, 0.901317]");
  for (Session* s : {&via_setup, &at_once, &pending}) {
    EXPECT_EQ(s->status(), 0);
    if (HasFailure()) s->keep();
  }
}

TEST(ZoomBox, InterruptedPictureKeepsUndrawnPixels) {
  Session s;
  s.run("\\r{pending 3}+{shot a.png}\\ex");
  const Picture a = s.picture("a.png");
  int undrawn = 0;
  for (int y = 32; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) undrawn += a.at(x, y) == 0;
  EXPECT_GT(undrawn, 30000);
  expect_palette_entry_0_light_blue(a);
  const auto r = readouts(s.out());
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].im, "[0.050658, 0.821066]");  // the pending "+" was the first key
  if (HasFailure()) s.keep();
}

// A key timed by kbhit calls stops a replayed picture exactly where the one-thread renderer
// stops: the fourth ask sees the "+", after the first tile alone was filled (colour 249).
TEST(ZoomBox, KeyTimedByPollsStopsAtTheSameBlockEveryRun) {
  const Box box{106, 66, 202, 126};  // the box after the pending "+"
  for (int run = 0; run < 3; ++run) {
    Session s;
    s.run("\\r{pending 3}+{shot a.png}\\ex");
    const Picture a = s.picture("a.png");
    int wrong = 0;
    for (int y = 16; y < a.height; ++y) {  // below the two read-out rows
      for (int x = 0; x < a.width; ++x) {
        const bool corner = (x == box.l || x == box.r) && (y == box.t || y == box.b);
        const int expected = x < 32 && y < 32 ? 249 : box.on_outline(x, y) && !corner ? 255 : 0;
        wrong += a.at(x, y) != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << "run " << run;
    if (HasFailure()) {
      s.keep();
      break;
    }
  }
}

// 49 presses of "+" take zoom_divisor past 319: the box is one point, the accepted region has
// no extent, both steps are 0 and the next picture is one colour (under the new box).
TEST(ZoomBox, ShrinksToAPointAndGivesAUniformPicture) {
  Session s;
  s.run("\\r" + std::string(49, '+') + "\\r\\r{shot u.png}\\ex");
  EXPECT_EQ(s.status(), 0);
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 51u);
  EXPECT_EQ(r[47].im, "[0.050658, 0.058683]");  // w = 1 after 48 presses
  EXPECT_EQ(r[48].im, "[0.050658, 0.050658]");
  EXPECT_EQ(r[48].re, "[-0.505025, -0.505025]");
  EXPECT_EQ(r[50].im, "[0.050658, 0.050658]");
  const Picture u = s.picture("u.png");
  const Box box{106, 66, 212, 132};
  const std::uint8_t colour = u.at(0, 0);
  EXPECT_NE(colour, 0);
  for (int y = 0; y < u.height; ++y)
    for (int x = 0; x < u.width; ++x) {
      if (box.on_outline(x, y)) continue;
      ASSERT_EQ(u.at(x, y), colour) << x << "," << y;
    }
  if (HasFailure()) s.keep();
}

// The box's limits: sizes past 16 bits, quotients past every integer range, an infinite
// divisor, positions wrapping at 16 bits. None of them may crash or be undefined.
TEST(ZoomBox, LimitsStayDefined) {
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {
      {"grow past 16 bits and every integer range", std::string(1000, '-')},
      {"divisor past the float range", std::string(1000, '+') + std::string(10, '-')},
      {"position wraps", std::string(17000, '6')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.run("\\r" + c.keys + "\\r\\r{shot z.png}\\ex");
    EXPECT_EQ(s.status(), 0);
    EXPECT_TRUE(ends_with(s.out(), "Bye!\n"));
    EXPECT_EQ(s.picture("z.png").width, 320);
    if (HasFailure()) s.keep();
  }
}

TEST(ZoomBox, LimitReadouts) {
  Session s;
  // 1000 "+": divisor infinite, box a point; "-" cannot bring it back.
  // 17000 "6": bx = 106 + 34000 wraps to -31430.
  s.run("\\r" + std::string(1000, '+') + "-\\e\\r" + std::string(17000, '6') + "\\ex");
  EXPECT_EQ(s.status(), 0);
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 1002u + 17001u);
  EXPECT_EQ(r[1000].im, "[0.050658, 0.050658]");
  EXPECT_NEAR(r[1002 + 16999].left, -0.8 + -31430 * (2.56 / 319), 1e-3);
  if (HasFailure()) s.keep();
}

// ---------------------------------------------------------------------------------------
// Palettes: the picture's indices stay, the colours come from the map file.

TEST(Palette, MissingFileGivesGreysAndAnotherFileItsColours) {
  Session standard, missing, other;
  standard.run("\\r{shot p.png}\\ex");
  missing.run("pnothere.map\\r\\r{shot p.png}\\ex");
  std::string map;
  for (int i = 0; i < 256; ++i)
    map += std::to_string(i) + " " + std::to_string((i * 3) % 256) + " " + std::to_string(255 - i) +
           "\n";
  other.write_file("OTHER.MAP", map);
  other.run("pOTHER.MAP\\r\\r{shot p.png}\\ex");

  const Picture p = standard.picture("p.png"), g = missing.picture("p.png"),
                o = other.picture("p.png");
  EXPECT_EQ(g.pixels, p.pixels);
  EXPECT_EQ(o.pixels, p.pixels);
  for (const Picture* q : {&g, &o}) expect_palette_entry_0_light_blue(*q);
  for (int i = 1; i < 256; ++i) {
    EXPECT_EQ(g.palette[i], (std::array<int, 3>{i >> 2, i >> 2, i >> 2})) << i;
    EXPECT_EQ(o.palette[i], (std::array<int, 3>{i >> 2, ((i * 3) % 256) >> 2, (255 - i) >> 2}))
        << i;
  }
  for (Session* s : {&standard, &missing, &other}) {
    EXPECT_EQ(s->status(), 0);
    if (HasFailure()) s->keep();
  }
}

TEST(Palette, ATypedNameIsLookedForInTheDataFoldersAndAMissingOneSaidOnce) {
  Session s;
  const auto data_home = s.dir() / "data-home";
  std::filesystem::create_directories(data_home / "zintavor");
  std::filesystem::copy_file(std::filesystem::path(ZIN_SOURCE_DIR) / "data" / "FIRE.MAP",
                             data_home / "zintavor" / "MINE.MAP");
  const char* saved = std::getenv(user_data_variable());
  const std::optional<std::string> saved_value =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  set_environment(user_data_variable(), data_home.string());
  // Two pictures with a missing name, then one with the name found in the user's folder.
  s.run("pNONE.MAP\\r\\r\\e\\r\\epMINE.MAP\\r\\r{shot p.png}\\ex");
  set_environment(user_data_variable(), saved_value);

  EXPECT_EQ(s.status(), 0);
#ifdef _WIN32
  // No system folders; the programs' own folder holds the zip's data.
  const std::string after_user =
      " and " +
      (std::filesystem::path(ZIN_HEADLESS).parent_path() / ".").lexically_normal().string();
#else
  const std::string after_user =
      ", " ZIN_TEST_NO_DATA "/zintavor and " ZIN_BINARY_DIR "/src/share/zintavor";
#endif
  EXPECT_EQ(s.err(), "zintavor-headless: palette NONE.MAP not found in " + s.dir().string() + ", " +
                         (data_home / "zintavor").string() + after_user + "; drawing in greys\n");
  Session fire;
  std::filesystem::copy_file(std::filesystem::path(ZIN_SOURCE_DIR) / "data" / "FIRE.MAP",
                             fire.dir() / "GAMMA1.MAP",
                             std::filesystem::copy_options::overwrite_existing);
  fire.run("\\r{shot p.png}\\ex");
  EXPECT_EQ(s.picture("p.png").palette, fire.picture("p.png").palette);
  if (HasFailure()) s.keep();
}

// ---------------------------------------------------------------------------------------
// Mode 3 (639 x 479): the first box (213, 160)-(426, 319).

TEST(VideoMode, ModeThreeBoxAndReset) {
  Session s;
  s.run("v3\\r\\r{shot a.png}+{shot b.png}\\er\\r{shot c.png}5\\ex");
  EXPECT_EQ(s.status(), 0);
  const Picture a = s.picture("a.png"), c = s.picture("c.png");
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(a.height, 480);
  expect_boxes(a, {213, 160, 426, 319}, s.picture("b.png"), {213, 160, 406, 305}, 64);
  ASSERT_EQ(c.width, 640);
  EXPECT_NE(c.pixels, a.pixels);
  // Mode 0's steps kept until "r": then the standard view spans the whole wider screen.
  const auto r = readouts(s.out());
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(r[0].left, -0.8 + 213 * (2.56 / 319), 1e-5);
  EXPECT_NEAR(r[2].left, -0.8 + 213 * (2.56 / 639), 1e-5);
  EXPECT_NEAR(r[2].bottom, -1.5 + 319 * (3.0 / 479), 1e-5);
  if (HasFailure()) s.keep();
}

}  // namespace
}  // namespace zin::test
