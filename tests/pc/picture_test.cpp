// The last finished picture: the screen as a drawing (a run of kbhit calls in graphics
// mode) left it, kept at the first call of any other kind.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc_fixture.h"
#include "pc/private/pc_state.h"

namespace zin::test {
namespace {

class PictureTest : public PlatformTest {
 protected:
  static PictureText describe_now() {
    ++described;
    return {{"Pixel", std::to_string(getpixel(0, 0))}};
  }
  // A small drawing: a key poll, then pixels.
  static void draw(int colour) {
    kbhit();
    setfillstyle(SOLID_FILL, colour);
    bar(0, 0, 9, 9);
    kbhit();
  }
  static inline int described = 0;
};

TEST_F(PictureTest, KeptWhenTheDrawingGivesWayToAnythingElse) {
  model().set_describer(describe_now);
  described = 0;
  ASSERT_TRUE(open_mode(0));
  setrgbpalette(5, 1, 2, 3);  // before any drawing: no picture
  EXPECT_EQ(model().last_picture(), nullptr);
  // Each call that ends a drawing: the picture is the screen before it acted.
  const struct {
    const char* name;
    void (*after)();
  } rows[] = {
      {"setwritemode", [] { setwritemode(XOR_PUT), rectangle(0, 0, 5, 5); }},
      {"setrgbpalette", [] { setrgbpalette(7, 63, 0, 0); }},
      {"gotoxy", [] { gotoxy(1, 1), con_printf("im="); }},
      {"con_printf", [] { con_printf("x"); }},
      {"closegraph", [] { closegraph(); }},
  };
  int colour = 10;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!model().graphics_open()) {
      ASSERT_TRUE(open_mode(0));
    }
    setwritemode(COPY_PUT);
    draw(++colour);
    const int before = described;
    row.after();
    const KeptPicture* p = model().last_picture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(described, before + 1);
    ASSERT_EQ(p->width, 320);
    ASSERT_EQ(p->height, 200);
    EXPECT_EQ(p->pixels[0], colour);
    EXPECT_EQ(p->pixels[5 * 320 + 5], colour);  // no box, no read-out over it
    EXPECT_EQ(p->pixels[10], 0);
    EXPECT_EQ(p->palette[5].g, 2);
    EXPECT_EQ(p->text, (PictureText{{"Pixel", std::to_string(colour)}}));
  }
  // Kept through text mode and a new opening until the next drawing ends; hidden while
  // the new mode has drawn nothing, as a mode one pixel wide never does: the picture
  // before is not the one shown.
  closegraph();
  ASSERT_NE(model().last_picture(), nullptr);
  ASSERT_TRUE(open_mode(3));
  EXPECT_EQ(model().last_picture(), nullptr);
  EXPECT_TRUE(model().mode_undrawn());
  EXPECT_EQ(model().no_picture_reason(), "no picture is drawn in this mode (640x480) yet");
  kbhit();
  ASSERT_NE(model().last_picture(), nullptr);
  EXPECT_EQ(model().last_picture()->width, 320);
  closegraph();
  EXPECT_EQ(model().last_picture()->width, 640);
}

TEST_F(PictureTest, ALargePictureIsPackedWhileAnotherScreenIsDrawn) {
  // Packed at the next opening (here every picture is large) and given back whole.
  static const ScreenModel::PicturePacker copier{
      [](const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& packed) {
        packed = pixels;
        return true;
      },
      [](const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& pixels) {
        if (packed.size() != pixels.size()) return false;
        pixels = packed;
        return true;
      }};
  model().set_picture_packer(&copier);
  detail::pc.pack_pictures_from = 0;
  ASSERT_TRUE(open_mode(0));
  kbhit();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) putpixel(x, y, 1 + (x * 7 + y * y) % 255);
  closegraph();
  ASSERT_NE(model().last_picture(), nullptr);
  const std::vector<std::uint8_t> before = model().last_picture()->pixels;
  ASSERT_TRUE(open_mode(3));
  EXPECT_TRUE(detail::pc.picture.pixels.empty());
  kbhit();
  const KeptPicture* p = model().last_picture();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 320);
  EXPECT_EQ(p->pixels, before);
  // The next picture replaces it, packed or not.
  closegraph();
  EXPECT_EQ(model().last_picture()->width, 640);
  EXPECT_TRUE(detail::pc.picture_packed.empty());
  model().set_picture_packer(nullptr);
}

TEST_F(PictureTest, DrawingCallsDoNotEndADrawing) {
  ASSERT_TRUE(open_mode(0));
  kbhit();
  setcolor(9);
  rectangle(0, 0, 3, 3);  // boxdraw outlines, copied
  putpixel(5, 5, 4);
  getpixel(5, 5);
  setfillstyle(SOLID_FILL, 2);
  bar(6, 6, 7, 7);
  EXPECT_EQ(model().last_picture(), nullptr);
  keys.type("k");
  EXPECT_EQ(getch(), 'k');
  ASSERT_NE(model().last_picture(), nullptr);
  EXPECT_EQ(model().last_picture()->pixels[5 * 320 + 5], 4);
}

}  // namespace
}  // namespace zin::test
