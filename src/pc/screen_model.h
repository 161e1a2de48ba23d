#pragma once
// pc/: the emulated PC; graphics.h and console.h are what the program calls.
// One PC screen in memory: the graphics framebuffer and palette, the 80x25 text screen, the
// keyboard queue. The functions of graphics.h and console.h operate on it; a device (the
// window, or the script runner) shows it and feeds it keys.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/rgb6.h"

namespace zin {

// The VGA's sixteen text colours, the first entries of its start-up palette.
inline constexpr Rgb6 kTextColours[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// What a device does for the screen model.
class Device {
 public:
  virtual ~Device() = default;
  // The program waits for a key and none is queued: push at least one with
  // ScreenModel::push_key, or end the process.
  virtual void wait_for_key() = 0;
  // The program asks whether a key is pending (kbhit, once per block while drawing): may
  // push keys; must stay cheap.
  virtual void poll() = 0;
  // Graphics were opened or closed.
  virtual void mode_changed() {}
  // True while a key is due after a given number of kbhit calls (a replayed session): the
  // drawing must then ask for keys exactly as the one-thread renderer does.
  virtual bool counts_key_polls() const { return false; }
  // Bytes the program wrote to standard output, as formatted.
  virtual void output(std::string_view /*bytes*/) {}
  // getch gave the program this code.
  virtual void key_read(int /*code*/) {}
  // Something of the PC's the user should see now, where the device shows notices (a
  // palette not found: the picture is grey). Standard error has said it already.
  virtual void notice(const std::string& /*text*/) {}
  // The program ends now with this status, on an error (the graphics library's fatal
  // message): the device may show the final screen until the user has seen it.
  virtual void program_ending(int /*status*/) {}
};

// Listens to the keyboard as the program uses it, whatever the device: a session's log.
class KeyObserver {
 public:
  virtual ~KeyObserver() = default;
  // One kbhit call; `arrived` when a key came in during it, `code` being the oldest queued.
  virtual void polled(bool arrived, int code) = 0;
  // getch gave the program this code.
  virtual void key_read(int code) = 0;
};

// A rectangle as the program drew it, corners included.
struct XorRectangle {
  bool drawn = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Named texts about a picture (how it was made), as PNG text chunks carry them.
using PictureText = std::vector<std::pair<std::string, std::string>>;

// The screen as it stood when a drawing ended or was stopped: before any zoom box, read-out
// or palette change drawn over it.
struct KeptPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<Rgb6, 256> palette{};
  PictureText text;  // from the describer, at that moment
};

class ScreenModel {
 public:
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 25;

  static ScreenModel& instance();

  // Back to the state of a freshly loaded program (for tests): closed, no drivers, no
  // keys, blank text screen, no device.
  void reset();

  void set_device(Device* device);
  Device* device() const;
  // Not owned; null for none. Kept by reset().
  void set_key_observer(KeyObserver* observer);
  // A mode every driver file has for this run, over its own entry of that number (a
  // poster's size); the files are not touched. Cleared by reset(). False for a size past
  // what a driver file may give (max_mode_side() in each direction).
  bool add_run_mode(int number, int width, int height);
  static int max_mode_side();

  // Graphics.
  bool graphics_open() const;
  int width() const;  // of the open (or last) mode; 0 before any opening
  int height() const;
  const std::uint8_t* pixels() const;  // width() * height() palette indices, row by row
  // The pixels as they are now, safe to call while worker threads draw.
  void copy_pixels(std::vector<std::uint8_t>& out) const;
  const std::array<Rgb6, 256>& palette() const;
  // Changes on every palette write, so a device knows when to rebuild its colour table.
  std::uint32_t palette_generation() const;
  int text_cell_height() const;  // of text drawn in the open graphics mode: 8, 14 or 16

  // Text mode: 80 x 25 code page 437 bytes, row by row.
  const std::uint8_t* text() const;
  int cursor_column() const;  // 1-based
  int cursor_row() const;
  // Changes whenever the program places the cursor (gotoxy, clrscr) rather than writing on.
  std::uint32_t cursor_placements() const;
  // A line is being typed (a number or a name): letters go into it, not to a command.
  bool typing_line() const;

  // The last rectangle drawn in XOR mode since graphics were opened, while XOR mode is on:
  // in a zoom box, the box as the screen shows it. `drawn` false otherwise.
  XorRectangle xor_rectangle() const;

  // Keys.
  void push_key(int code);
  bool key_queued() const;
  // The oldest queued key, left queued; false when none is.
  bool peek_key(int& code) const;
  // Takes the oldest queued key into `code`; false when none is queued.
  bool pop_key(int& code);

  // A drawing is the run of kbhit calls in graphics mode; the first call of any other kind
  // (a write mode, a palette entry, text, a key read, closing or opening) ends it, and the
  // screen is kept as the last finished picture. Null before the first, and while graphics
  // are open on a screen no drawing has begun on (a mode one pixel wide, where the renderer
  // draws no block): the picture before is not the one shown.
  const KeptPicture* last_picture() const;
  // True when that hides a picture kept before the mode was opened.
  bool mode_undrawn() const;
  // Why last_picture() is null, for a message: "no picture drawn yet", or none in this mode.
  std::string no_picture_reason() const;
  // Counts the drawings started, so a device sees a new one at its first kbhit.
  std::uint32_t drawings_started() const;
  // The program's entry names what makes a picture (its view, limits, palette file); the
  // platform cannot know it. Called when a picture is kept and for screenshots.
  using Describer = PictureText (*)();
  void set_describer(Describer describer);
  // Holds a large kept picture compressed while another screen is drawn, so that a mode
  // opened again needs no more memory than its first drawing. The PC links no compressor:
  // the program's entry gives one (or none: the picture stays whole). Not owned; kept by
  // reset().
  struct PicturePacker {
    bool (*pack)(const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& packed);
    // `pixels` comes sized to the picture.
    bool (*unpack)(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& pixels);
  };
  void set_picture_packer(const PicturePacker* packer);
  PictureText describe() const;  // empty without a describer

 private:
  ScreenModel() = default;
};

}  // namespace zin
