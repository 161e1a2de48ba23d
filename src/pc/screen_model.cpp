/*
 * Keeps the emulated PC's screen, palette, text, keys and last finished picture in one global,
 * `pc`, which ScreenModel exposes without holding fields of its own. When a drawing ends,
 * end_drawing() copies the framebuffer into the kept picture; pack_picture() can then swap those
 * pixels for a packed form, and last_picture() restores them on demand. So end_drawing() has to
 * run while the drawn screen is still open at its old size, and pack_picture() after it. Keys take
 * a separate path: a mutex guards the queue, and an atomic copy of its length answers the frequent
 * question whether one is waiting.
 */
#include "pc/screen_model.h"

#include <memory>
#include <new>

#include "host/system.h"
#include "pc/private/pc_state.h"

namespace zin {
namespace detail {

// Runs before main, and needs just constant tables, so it does not depend on the order in which
// other globals are built.
PcState::PcState() {
  text.fill(' ');
  palette = default_palette();
}

PcState pc;

// The VGA's own start-up palette in its 256-colour mode: 16 text colours, 16 greys, 216
// entries of hue ramps (3 intensities x 3 saturations x 24 hues), 8 black.
std::array<Rgb6, 256> default_palette() {
  std::array<Rgb6, 256> p{};
  static constexpr std::uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                              28, 32, 36, 40, 45, 50, 56, 63};
  int i = 0;
  for (const Rgb6 c : kTextColours) p[i++] = c;
  for (const auto g : kGreys) p[i++] = {g, g, g};
  // Each ramp walks the hue circle blue, magenta, red, yellow, green, cyan in 24 steps
  // between a floor (less saturation) and a ceiling (intensity).
  struct Ramp {
    int top;
    int floors[3];
  };
  static constexpr Ramp kRamps[3] = {{63, {0, 31, 45}}, {28, {0, 14, 20}}, {16, {0, 8, 11}}};
  for (const Ramp& ramp : kRamps) {
    for (const int low : ramp.floors) {
      // Rounds to nearest in integers and meets both ends exactly: from 0 to 63, k = 0..4 gives 0,
      // 16, 31, 47, 63.
      auto level = [&](int k) {
        return static_cast<std::uint8_t>(low + (2 * (ramp.top - low) * k + 3) / 8);
      };
      for (int h = 0; h < 24; ++h) {
        // Rising over 4 steps, full for 8, falling over 4, empty for 8; shifted per component.
        auto component = [&](int phase) {
          // Adding 24 keeps the remainder non-negative for phase -8. At h = 0 red has s = 0
          // (floor), green s = 16 (floor) and blue s = 8 (full), so the ramp starts at blue; at h
          // = 4 red is full too, giving magenta.
          const int s = (h + phase + 24) % 24;
          if (s < 4) return level(s);
          if (s < 12) return level(4);
          if (s < 16) return level(16 - s);
          return level(0);
        };
        p[i++] = {component(0), component(-8), component(8)};
      }
    }
  }
  return p;  // entries 248..255 stay black
}

void clear_text_screen() {
  pc.text.fill(' ');
  pc.cursor_column = 1;
  pc.cursor_row = 1;
}

void reset_drawing_state() {
  pc.palette = default_palette();
  // Counts on rather than restarting, so a device comparing generations notices this palette
  // change as well.
  ++pc.palette_generation;
  pc.xor_lines = false;
  pc.xor_rectangle = {};
  pc.line_colour = 255;
  pc.fill_empty = false;
  pc.fill_colour = 255;
}

void end_drawing() {
  if (!pc.drawing) return;
  // Cleared first, so further calls do nothing until another drawing starts.
  pc.drawing = false;
  if (!pc.open) return;
  pc.picture.width = pc.width;
  pc.picture.height = pc.height;
  // The picture before is replaced: freed first, so that a larger one never needs both.
  if (pc.picture.pixels.capacity() != pc.pixels.size()) pc.picture.pixels = {};
  // Packed bytes left from the older picture would make unpack_picture() put its pixels over the
  // new ones.
  pc.picture_packed = {};
  try {
    ScreenModel::instance().copy_pixels(pc.picture.pixels);
  } catch (const std::bad_alloc&) {
    // A screen this machine can hold once but not twice: no kept picture, no crash.
    pc.picture = {};
    // Otherwise last_picture() would hand out an empty picture as if it were a real one.
    pc.have_picture = false;
    return;
  }
  pc.picture.palette = pc.palette;
  pc.picture.text = ScreenModel::instance().describe();
  pc.have_picture = true;
}

void pack_picture() {
  std::vector<std::uint8_t>& pixels = pc.picture.pixels;
  // Empty pixels here can mean the picture is packed already; packing again would overwrite its
  // one copy. At the default threshold of 16777216 bytes, 4096 x 4096 is packed and 640 x 480
  // (307200) stays whole.
  if (pc.packer == nullptr || !pc.have_picture || pixels.empty() ||
      pixels.size() < pc.pack_pictures_from)
    return;
  try {
    if (!pc.packer->pack(pixels, pc.picture_packed)) {
      // Partial output must go, since non-empty packed bytes mark the picture as packed; the whole
      // pixels remain in use.
      pc.picture_packed = {};
      return;
    }
  } catch (const std::bad_alloc&) {
    pc.picture_packed = {};
    return;
  }
  // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(pixels);
}

namespace {

// The kept picture's pixels, unpacked if they were packed; false when memory is short.
bool unpack_picture() {
  if (pc.picture_packed.empty()) return true;
  try {
    // Widened before multiplying, so the product is not computed in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pc.picture.width) *
                                     pc.picture.height);
    // On failure the packed bytes stay, so a later call can try again.
    if (pc.packer == nullptr || !pc.packer->unpack(pc.picture_packed, pixels)) return false;
    pc.picture.pixels.swap(pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<std::uint8_t>().swap(pc.picture_packed);
  return true;
}

}  // namespace

}  // namespace detail

using detail::pc;

namespace {
// Whatever the PC writes leaves byte for byte: "\n" is one line feed on every system.
[[maybe_unused]] const bool binary_streams = (host::use_binary_standard_streams(), true);
}  // namespace

ScreenModel& ScreenModel::instance() {
  static ScreenModel model;
  return model;
}

// The key observer, describer and packer survive, and the counters of drawings and cursor
// placements run on.
void ScreenModel::reset() {
  pc.open = false;
  pc.width = 0;
  pc.height = 0;
  pc.pixels.clear();
  pc.pixels.shrink_to_fit();
  detail::reset_drawing_state();
  pc.drivers.clear();
  pc.screen_memory_limit = SIZE_MAX;
  pc.run_modes.clear();
  detail::clear_text_screen();
  {
    std::lock_guard lock(pc.key_mutex);
    pc.keys.clear();
    pc.key_count.store(0, std::memory_order_release);
  }
  pc.line.clear();
  pc.line_pos = 0;
  pc.typing_line = false;
  pc.device = nullptr;
  pc.drawing = false;
  pc.drawn_since_opening = false;
  pc.have_picture = false;
  pc.picture = {};
  pc.picture_packed = {};
  pc.pack_pictures_from = std::size_t{16} << 20;
}

void ScreenModel::set_device(Device* device) { pc.device = device; }
void ScreenModel::set_key_observer(KeyObserver* observer) { pc.key_observer = observer; }
bool ScreenModel::add_run_mode(int number, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxModeSide || height > kMaxModeSide) return false;
  // A number added twice takes the later size.
  pc.run_modes.insert_or_assign(number, ModeSize{width, height});
  return true;
}
int ScreenModel::max_mode_side() { return kMaxModeSide; }
Device* ScreenModel::device() const { return pc.device; }

bool ScreenModel::graphics_open() const { return pc.open; }
int ScreenModel::width() const { return pc.width; }
int ScreenModel::height() const { return pc.height; }
// The pointer holds until the framebuffer is resized or freed. Reads through it are plain, so
// copy_pixels() is the one to use while workers draw.
const std::uint8_t* ScreenModel::pixels() const { return pc.pixels.data(); }

void ScreenModel::copy_pixels(std::vector<std::uint8_t>& out) const {
  // Sized before the pointers are taken, as resizing may move the buffer.
  out.resize(pc.pixels.size());
  // Locals, so the loop need not reload them after every store.
  std::uint8_t* from = pc.pixels.data();
  std::uint8_t* to = out.data();
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) to[i] = detail::load_pixel(from[i]);
}
const std::array<Rgb6, 256>& ScreenModel::palette() const { return pc.palette; }
std::uint32_t ScreenModel::palette_generation() const { return pc.palette_generation; }

// Heights of 200 and 350 give 25 rows of text (200 / 8, 350 / 14); 480 gives 30 rows of 16.
int ScreenModel::text_cell_height() const {
  if (!pc.open) return 16;
  if (pc.height == 200) return 8;
  if (pc.height == 350) return 14;
  return 16;
}

const std::uint8_t* ScreenModel::text() const { return pc.text.data(); }
int ScreenModel::cursor_column() const { return pc.cursor_column; }
int ScreenModel::cursor_row() const { return pc.cursor_row; }
std::uint32_t ScreenModel::cursor_placements() const { return pc.cursor_placements; }

bool ScreenModel::typing_line() const { return pc.typing_line; }

void ScreenModel::push_key(int code) {
  std::lock_guard lock(pc.key_mutex);
  pc.keys.push_back(code);
  // Stored under the lock, so the count cannot be overwritten by an older length from another
  // thread.
  pc.key_count.store(pc.keys.size(), std::memory_order_release);
}

std::uint32_t ScreenModel::drawings_started() const { return pc.drawings; }

// Though const, this may unpack the shared picture. The result points into `pc`, so a later
// end_drawing() or pack_picture() changes what it shows.
const KeptPicture* ScreenModel::last_picture() const {
  if (!pc.have_picture || mode_undrawn()) return nullptr;
  return detail::unpack_picture() ? &pc.picture : nullptr;
}

bool ScreenModel::mode_undrawn() const {
  // False before the first kept picture, even on an undrawn screen; no_picture_reason() then falls
  // through to its general text.
  return pc.have_picture && pc.open && !pc.drawn_since_opening;
}

// Meant for use after last_picture() gave null: with a picture kept and the mode drawn on, failed
// unpacking is the cause that remains.
std::string ScreenModel::no_picture_reason() const {
  if (mode_undrawn()) {
    const std::string size = std::to_string(pc.width) + "x" + std::to_string(pc.height);
    return pc.width == 1 || pc.height == 1
               ? "no picture is drawn in this mode (" + size +
                     "): the program draws none on a screen one pixel wide or high"
               : "no picture is drawn in this mode (" + size + ") yet";
  }
  if (pc.have_picture) return "too little memory to unpack the last picture";
  return "no picture drawn yet";
}

void ScreenModel::set_describer(Describer describer) { pc.describer = describer; }
void ScreenModel::set_picture_packer(const PicturePacker* packer) { pc.packer = packer; }

PictureText ScreenModel::describe() const {
  return pc.describer != nullptr ? pc.describer() : PictureText{};
}

bool ScreenModel::pop_key(int& code) {
  std::lock_guard lock(pc.key_mutex);
  if (pc.keys.empty()) return false;
  code = pc.keys.front();
  pc.keys.pop_front();
  pc.key_count.store(pc.keys.size(), std::memory_order_release);
  return true;
}

XorRectangle ScreenModel::xor_rectangle() const {
  // Turning XOR mode off hides the stored rectangle without erasing it here.
  return pc.open && pc.xor_lines ? pc.xor_rectangle : XorRectangle{};
}

bool ScreenModel::peek_key(int& code) const {
  if (!key_queued()) return false;  // kbhit asks often while drawing: no lock for no key
  std::lock_guard lock(pc.key_mutex);
  // Asked again under the lock, because another thread may have emptied the queue since the
  // unlocked check.
  if (pc.keys.empty()) return false;
  code = pc.keys.front();
  return true;
}

bool ScreenModel::key_queued() const { return pc.key_count.load(std::memory_order_acquire) != 0; }

}  // namespace zin
