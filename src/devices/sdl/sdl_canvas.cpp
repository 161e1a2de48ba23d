/*
 * Shows a captured screen of palette indices in an SDL window, repainting only what changed.
 * present takes a frame, compares it with shown_, converts the changed pixels to colours in argb_
 * and scales those onto canvas_, which is either the window surface's own memory or own_canvas_.
 * Marks, notice and overlay are painted over the picture in that order, and send passes the
 * collected rectangles to the window. argb_ holds none of these layers, so painting from it again
 * removes them. ensure_canvas must succeed before anything is painted; a change of size, mode or
 * graphics palette starts over from a cleared screen.
 */
#include "devices/sdl/sdl_canvas.h"

#include <algorithm>

#include "devices/shared/title_line.h"
#include "pc/cp437.h"
#include "pc/font.h"

namespace zin {
namespace {

constexpr int kBand = 16;  // rows compared and updated together
constexpr auto kNoticeTime = TitleLine::kNoticeTime;

// Edges are half-open: rectangles that only touch do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The destination pixel that shows source pixel `s` along one axis: the last one sampling
// at or before it.
int dest_of(const AxisMap& m, int s) {
  // Needs m.a in ascending order. With a = {0, 2, 4} and s = 3, upper_bound stops at index 2 and
  // the result is 1, the pixel sampling 2. If every pixel samples past s, the result is 0.
  const auto after = std::upper_bound(m.a.begin(), m.a.end(), s);
  return after == m.a.begin() ? 0 : static_cast<int>(after - m.a.begin()) - 1;
}

}  // namespace

// The surface only wraps the pixels of own_canvas_, so it is freed here, before that member is
// destroyed.
SdlCanvas::~SdlCanvas() {
  if (canvas_surface_) SDL_FreeSurface(canvas_surface_);
}

// Forgets the pointers without freeing, so the destructor makes no SDL call afterwards.
void SdlCanvas::detach() {
  window_ = nullptr;
  canvas_surface_ = nullptr;
  canvas_ = nullptr;
}

// Fetches the window surface afresh on each call, since SDL invalidates it when the window is
// resized. A new surface or size rebuilds the canvas and asks for a full repaint, as the old
// pixels are gone.
bool SdlCanvas::ensure_canvas() {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr) return false;
  if (canvas_ != nullptr && target == target_seen_ && canvas_w_ == target->w &&
      canvas_h_ == target->h)
    return true;
  if (canvas_surface_) SDL_FreeSurface(canvas_surface_);
  canvas_surface_ = nullptr;
  canvas_ = nullptr;
  target_seen_ = target;
  canvas_w_ = target->w;
  canvas_h_ = target->h;
  full_repaint_ = true;
  const Uint32 format = target->format->format;
  // Both formats keep red, green and blue where the 0xAARRGGBB values written here put them. The
  // pitch must divide by 4 because canvas_pitch_ counts pixels, not bytes.
  if ((format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
      target->pitch % 4 == 0 && !SDL_MUSTLOCK(target)) {
    // Painted in place: nothing to copy before it is sent.
    canvas_ = static_cast<std::uint32_t*>(target->pixels);
    canvas_pitch_ = target->pitch / 4;
    own_canvas_.clear();
    return true;
  }
  canvas_pitch_ = canvas_w_;
  // This may reallocate the pixels, which is why the surface wrapping the old ones was freed
  // first.
  own_canvas_.assign(static_cast<std::size_t>(canvas_w_) * canvas_h_, 0xFF000000u);
  canvas_ = own_canvas_.data();
  canvas_surface_ = SDL_CreateRGBSurfaceWithFormatFrom(canvas_, canvas_w_, canvas_h_, 32,
                                                       canvas_w_ * 4, SDL_PIXELFORMAT_ARGB8888);
  // Without blending, a blit copies the pixels as they are, whatever their alpha.
  if (canvas_surface_) SDL_SetSurfaceBlendMode(canvas_surface_, SDL_BLENDMODE_NONE);
  // A null canvas_ also fails the early return above, so the next call tries again.
  if (canvas_surface_ == nullptr) canvas_ = nullptr;
  return canvas_ != nullptr;
}

// argb_pending_ is one colour standing for the whole of argb_, so a screen that is merely cleared
// does not fill that buffer. Call this before reading argb_ or writing part of it; otherwise stale
// pixels show, or a later fill wipes the new ones.
void SdlCanvas::settle_argb() {
  if (!argb_pending_) return;
  argb_.assign(static_cast<std::size_t>(src_w_) * src_h_, *argb_pending_);
  argb_pending_.reset();
}

// Paints canvas rectangle `r` (window pixels): margin black, picture from `argb_`.
void SdlCanvas::paint(const Rect& r) {
  // r must lie inside the canvas, as the fill below does not clip.
  settle_argb();
  for (int y = r.y; y < r.y + r.h; ++y)
    std::fill_n(canvas_ + static_cast<std::size_t>(y) * canvas_pitch_ + r.x, r.w, 0xFF000000u);
  // The part of r within the picture, in coordinates relative to the picture's corner;
  // scale_region gets a pointer to that same corner. An r wholly in the margin leaves an empty
  // range and stays black.
  const int x0 = std::max(r.x, picture_.x) - picture_.x;
  const int x1 = std::min(r.x + r.w, picture_.x + picture_.w) - picture_.x;
  const int y0 = std::max(r.y, picture_.y) - picture_.y;
  const int y1 = std::min(r.y + r.h, picture_.y + picture_.h) - picture_.y;
  if (x0 < x1 && y0 < y1) {
    scale_region(argb_.data(), src_w_, x_map_, y_map_, x0, y0, x1, y1,
                 canvas_ + static_cast<std::size_t>(picture_.y) * canvas_pitch_ + picture_.x,
                 canvas_pitch_);
  }
}

// Paints the notice at the bottom left and records its place in notice_rect_, which the overlap
// tests and clear_notice rely on.
void SdlCanvas::paint_notice() {
  if (notice_.empty()) return;
  const BitmapFont& font = vga_font(16);
  // A canvas 1920 by 1080 gives scale 2 and pad 8, hence (1920 - 16) / 16 = 119 columns.
  const int scale = std::max(1, canvas_h_ / 480);
  const int pad = 4 * scale;
  // A notice longer than the window is wide (a palette's folders) wraps at its blanks.
  const std::size_t columns =
      static_cast<std::size_t>(std::max(1, (canvas_w_ - 2 * pad) / (8 * scale)));
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> rest = utf8_to_cp437(notice_);
  std::size_t longest = 0;
  while (!rest.empty()) {
    std::size_t cut = std::min(rest.size(), columns);
    if (cut < rest.size()) {
      // Starts at rest[cut] itself, so a word ending exactly at the edge stays whole: "ab cd ef"
      // at 5 columns gives "ab cd", then "ef". With no blank the word is split at the full width.
      // i > 0 makes each row take at least one character, so the loop ends.
      for (std::size_t i = cut; i > 0; --i)
        if (rest[i] == ' ') {
          cut = i;
          break;
        }
    }
    rows.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut));
    longest = std::max(longest, cut);
    while (cut < rest.size() && rest[cut] == ' ') ++cut;
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  const int lines = static_cast<int>(rows.size());
  Rect r;
  r.w = std::min<int>(canvas_w_, static_cast<int>(longest) * 8 * scale + 2 * pad);
  // If the rows do not fit the window's height, the last ones are cut off.
  r.h = std::min(canvas_h_, lines * 16 * scale + 2 * pad);
  r.x = 0;
  r.y = canvas_h_ - r.h;
  notice_rect_ = r;
  for (int y = 0; y < r.h; ++y) {
    std::uint32_t* row = canvas_ + static_cast<std::size_t>(r.y + y) * canvas_pitch_ + r.x;
    const int gy = (y - pad) / scale;
    // Division truncates toward zero, so rows just above the text would also give gy = 0; the test
    // against pad keeps them out of the first line.
    const int line = y >= pad ? gy / 16 : -1;
    for (int x = 0; x < r.w; ++x) {
      // With scale 2 and pad 8, x = 30 gives gx = 11: character 1, bit 0x80 >> 3 of its glyph row.
      const int gx = (x - pad) / scale;
      bool lit = false;
      if (x >= pad && line >= 0 && line < lines &&
          gx / 8 < static_cast<int>(rows[static_cast<std::size_t>(line)].size()))
        lit = (font.glyph(rows[static_cast<std::size_t>(line)][gx / 8])[gy % 16] &
               (0x80 >> (gx % 8))) != 0;
      row[x] = lit ? 0xFFFFFF55u : 0xFF202040u;
    }
  }
}

void SdlCanvas::paint_overlay() {
  if (overlay_.empty()) return;
  const BitmapFont& font = vga_font(16);
  // The smaller of the two ratios: 1920 by 1080 gives min(3, 2) = 2. Lines are not wrapped here;
  // what exceeds the canvas is cut off.
  const int scale = std::max(1, std::min(canvas_w_ / 640, canvas_h_ / 480));
  std::vector<std::vector<std::uint8_t>> rows;
  std::size_t longest = 0;
  for (const std::string& line : overlay_) {
    rows.push_back(utf8_to_cp437(line));
    longest = std::max(longest, rows.back().size());
  }
  const int pad = 8 * scale;
  Rect r;
  r.w = std::min<int>(canvas_w_, static_cast<int>(longest) * 8 * scale + 2 * pad);
  r.h = std::min<int>(canvas_h_, static_cast<int>(rows.size()) * 16 * scale + 2 * pad);
  r.x = (canvas_w_ - r.w) / 2;
  r.y = overlay_at_bottom_ ? canvas_h_ - r.h : (canvas_h_ - r.h) / 2;
  overlay_rect_ = r;
  for (int y = 0; y < r.h; ++y) {
    std::uint32_t* row = canvas_ + static_cast<std::size_t>(r.y + y) * canvas_pitch_ + r.x;
    const int gy = (y - pad) / scale;
    const int line = y >= pad ? gy / 16 : -1;
    for (int x = 0; x < r.w; ++x) {
      const int gx = (x - pad) / scale;
      bool lit = false;
      if (x >= pad && line >= 0 && line < static_cast<int>(rows.size()) &&
          gx / 8 < static_cast<int>(rows[line].size()))
        lit = (font.glyph(rows[line][gx / 8])[gy % 16] & (0x80 >> (gx % 8))) != 0;
      // The frame is one scaled pixel thick and wins over text.
      const bool edge = x < scale || y < scale || x >= r.w - scale || y >= r.h - scale;
      // The first line is the heading.
      row[x] = edge ? 0xFF8080C0u : lit ? (line == 0 ? 0xFFFFFF55u : 0xFFE0E0E0u) : 0xFF181830u;
    }
  }
}

void SdlCanvas::show_overlay(std::vector<std::string> lines, bool at_bottom) {
  overlay_ = std::move(lines);
  overlay_at_bottom_ = at_bottom;
  // With no canvas or no screen shown yet the lines are just kept, and present paints them with
  // its first full repaint.
  if (!ensure_canvas() || !shown_valid_) return;
  paint_overlay();
  std::vector<SDL_Rect> rects{{overlay_rect_.x, overlay_rect_.y, overlay_rect_.w, overlay_rect_.h}};
  send(rects);
}

// What lay under the overlay is not saved, so the next present repaints everything; until then the
// overlay stays visible.
void SdlCanvas::hide_overlay() {
  overlay_.clear();
  full_repaint_ = true;
}

void SdlCanvas::send(std::vector<SDL_Rect>& rects) {
  if (rects.empty()) return;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr) return;
  if (canvas_surface_ != nullptr) {
    for (SDL_Rect& r : rects) {
      // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it
      // gets a copy and the list stays intact for the update below.
      SDL_Rect d = r;
      SDL_BlitSurface(canvas_surface_, &r, target, &d);
    }
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

bool SdlCanvas::needs_full_repaint(const Rect& box) const {
  const bool text = capture_.text();
  // A new palette changes colours without changing an index, which the comparison in paint_changes
  // would miss.
  return !shown_valid_ || text != shown_text_ || capture_.width() != src_w_ ||
         capture_.height() != src_h_ || box != picture_ ||
         (!text && capture_.palette_id() != shown_palette_);
}

// Starts from a cleared screen (index 0, as every opening leaves it), so that what differs
// from it is painted next: an opened screen costs a fill, a drawn one what is drawn.
void SdlCanvas::clear_to_index_0(const Rect& box, std::vector<SDL_Rect>& rects) {
  const std::uint32_t cleared = capture_.table()[0];
  src_w_ = capture_.width();
  src_h_ = capture_.height();
  picture_ = box;
  x_map_ = sharp_bilinear_axis(src_w_, picture_.w);
  y_map_ = sharp_bilinear_axis(src_h_, picture_.h);
  shown_.assign(static_cast<std::size_t>(src_w_) * src_h_, 0);
  // The fill below wipes the marks from the canvas, so there are none left to undo.
  marks_ = {};
  argb_pending_ = cleared;
  drawn_ = 0;
  for (int y = 0; y < canvas_h_; ++y) {
    std::uint32_t* row = canvas_ + static_cast<std::size_t>(y) * canvas_pitch_;
    std::fill_n(row, canvas_w_, 0xFF000000u);
    if (y >= picture_.y && y < picture_.y + picture_.h)
      std::fill_n(row + picture_.x, picture_.w, cleared);
  }
  // This covers the whole canvas, so the later steps of a full repaint add no rectangles.
  rects.push_back({0, 0, canvas_w_, canvas_h_});
  full_repaint_ = false;
}

bool SdlCanvas::paint_changes(bool everything, std::vector<SDL_Rect>& rects) {
  const int w = capture_.width(), h = capture_.height();
  const std::uint8_t* frame = capture_.indices().data();
  // A full repaint has just wiped the notice, so it must be painted again even if no band changes.
  bool notice_hit = everything && !notice_.empty();
  for (int y0 = 0; y0 < h; y0 += kBand) {
    const int y1 = std::min(h, y0 + kBand);
    // An empty span, lo past hi, which the first differing row replaces through min and max.
    Span changed{w, 0};
    for (int y = y0; y < y1; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      const std::uint8_t* a = frame + row;
      const std::uint8_t* b = shown_.data() + row;
      if (std::equal(a, a + w, b)) continue;
      // The two scans below need no bounds check, because the rows are known to differ somewhere.
      int lo = 0, hi = w;
      while (a[lo] == b[lo]) ++lo;
      while (a[hi - 1] == b[hi - 1]) --hi;
      changed.lo = std::min(changed.lo, lo);
      changed.hi = std::max(changed.hi, hi);
    }
    if (changed.lo >= changed.hi) continue;
    settle_argb();
    const int n = changed.hi - changed.lo;
    for (int y = y0; y < y1; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + changed.lo;
      // drawn_ counts pixels whose index is not 0. The span's old count is taken off before the
      // new one is added, so the total stays right without counting the whole screen.
      drawn_ -=
          static_cast<std::size_t>(n - std::count(shown_.data() + at, shown_.data() + at + n, 0));
      drawn_ += convert_pixels(frame + at, n, 1, capture_.table(), argb_.data() + at, n * 4);
    }
    const auto [dx0, dx1] = x_map_.dest_span(changed.lo, changed.hi);
    const auto [dy0, dy1] = y_map_.dest_span(y0, y1);
    // A shrunken picture may have no pixel for a narrow span. argb_ is already up to date by then,
    // so skipping loses nothing.
    if (dx0 >= dx1 || dy0 >= dy1) continue;
    const Rect r{picture_.x + dx0, picture_.y + dy0, dx1 - dx0, dy1 - dy0};
    paint(r);
    notice_hit |= !notice_.empty() && overlaps(r, notice_rect_);
    if (!everything) rects.push_back({r.x, r.y, r.w, r.h});
  }
  return notice_hit;
}

std::size_t SdlCanvas::present(Clock::time_point now, bool cleared_only) {
  capture_.take(now, kept_);
  if (!ensure_canvas()) return 0;
  const Rect box = letterbox_4x3(canvas_w_, canvas_h_);
  // Only ever sets the flag, since ensure_canvas or hide_overlay may have asked for the repaint
  // already.
  if (needs_full_repaint(box)) full_repaint_ = true;

  std::vector<SDL_Rect> rects;
  // Kept in a local because clear_to_index_0 resets full_repaint_.
  const bool everything = full_repaint_;
  if (everything) clear_to_index_0(box, rects);
  // When only the clearing is wanted, shown_ stays all zeros, so the next present finds and paints
  // whatever differs from it.
  if (!(everything && cleared_only)) {
    bool notice_hit = paint_changes(everything, rects);
    // Must come after paint_changes, which needs the old frame, and before update_marks, which
    // reads the new one from shown_.
    shown_.swap(capture_.indices());
    notice_hit |= update_marks(everything, rects);
    if (notice_hit) {
      paint_notice();
      if (!everything)
        rects.push_back({notice_rect_.x, notice_rect_.y, notice_rect_.w, notice_rect_.h});
    }
  }
  if (!overlay_.empty()) {
    // The overlay is the top layer, so it is painted again whenever something below it was.
    const bool hit = everything || std::any_of(rects.begin(), rects.end(), [&](const SDL_Rect& r) {
                       return overlaps({r.x, r.y, r.w, r.h}, overlay_rect_);
                     });
    if (hit) {
      paint_overlay();
      if (!everything)
        rects.push_back({overlay_rect_.x, overlay_rect_.y, overlay_rect_.w, overlay_rect_.h});
    }
  }
  shown_valid_ = true;
  shown_text_ = capture_.text();
  shown_palette_ = capture_.palette_id();
  send(rects);
  return capture_.text() ? 0 : drawn_;
}

// Compares places, not colours; update_marks notices changed pixels under a mark by the rectangles
// just painted.
bool SdlCanvas::Marks::operator==(const Marks& o) const {
  return rects == o.rects && box.drawn == o.box.drawn && box.left == o.box.left &&
         box.top == o.box.top && box.right == o.box.right && box.bottom == o.box.bottom &&
         readout_w == o.readout_w && readout_h == o.readout_h;
}

SdlCanvas::Marks SdlCanvas::marks_wanted() const {
  Marks m;
  const ScreenModel& model = ScreenModel::instance();
  // Marks are wanted only where the picture is shrunk along some axis, as scaling can then lose
  // lines one pixel wide. The model must still have the captured size, or its box would not fit
  // shown_.
  if (kept_ || capture_.text() || (src_w_ <= picture_.w && src_h_ <= picture_.h) ||
      model.width() != src_w_ || model.height() != src_h_ || src_w_ <= 0 || src_h_ <= 0)
    return m;
  const XorRectangle xor_box = model.xor_rectangle();
  if (!xor_box.drawn) return m;
  // The read-out: the character cells of the top two rows in the text's own two colours.
  const int cell = model.text_cell_height();
  const int rows = std::min(2 * cell, src_h_);
  int columns = 0;
  // Counts whole cells from the left and stops at the first holding an index other than 0 or 255.
  for (; columns < std::min(80, src_w_ / 8); ++columns) {
    bool text = true;
    for (int y = 0; y < rows && text; ++y) {
      const std::uint8_t* p = shown_.data() + static_cast<std::size_t>(y) * src_w_ + columns * 8;
      text = std::all_of(p, p + 8, [](std::uint8_t i) { return i == 0 || i == 255; });
    }
    if (!text) break;
  }
  m.readout_w = std::min(columns * 8, picture_.w);
  m.readout_h = std::min(rows, picture_.h);
  // draw_marks depends on this order: the read-out first, then the top, bottom, left and right
  // edges.
  m.rects.push_back({picture_.x, picture_.y, m.readout_w, m.readout_h});
  // The box as the screen clips it.
  XorRectangle b = xor_box;
  if (b.left > b.right) std::swap(b.left, b.right);
  if (b.top > b.bottom) std::swap(b.top, b.bottom);
  // A box wholly off the screen leaves the read-out as the only mark.
  if (b.right < 0 || b.bottom < 0 || b.left >= src_w_ || b.top >= src_h_) return m;
  b.left = std::max(0, b.left);
  b.top = std::max(0, b.top);
  b.right = std::min(src_w_ - 1, b.right);
  b.bottom = std::min(src_h_ - 1, b.bottom);
  m.box = b;
  const int x0 = picture_.x + dest_of(x_map_, b.left), x1 = picture_.x + dest_of(x_map_, b.right);
  const int y0 = picture_.y + dest_of(y_map_, b.top), y1 = picture_.y + dest_of(y_map_, b.bottom);
  // Both end pixels belong to the edge, hence the + 1.
  m.rects.push_back({x0, y0, x1 - x0 + 1, 1});
  m.rects.push_back({x0, y1, x1 - x0 + 1, 1});
  m.rects.push_back({x0, y0, 1, y1 - y0 + 1});
  m.rects.push_back({x1, y0, 1, y1 - y0 + 1});
  return m;
}

// Each mark's pixels are the screen's own: the read-out one to one, each edge's pixels those
// of the screen's line under them, so the box keeps the colours XOR gave it.
void SdlCanvas::draw_marks() {
  if (marks_.rects.empty()) return;
  settle_argb();
  for (int y = 0; y < marks_.readout_h; ++y)
    std::copy_n(argb_.data() + static_cast<std::size_t>(y) * src_w_, marks_.readout_w,
                canvas_ + static_cast<std::size_t>(picture_.y + y) * canvas_pitch_ + picture_.x);
  if (!marks_.box.drawn) return;
  const XorRectangle& b = marks_.box;
  auto pixel = [&](int sx, int sy) { return argb_[static_cast<std::size_t>(sy) * src_w_ + sx]; };
  auto at = [&](int x, int y) -> std::uint32_t& {
    return canvas_[static_cast<std::size_t>(y) * canvas_pitch_ + x];
  };
  for (std::size_t edge = 1; edge < marks_.rects.size(); ++edge) {
    const Rect& r = marks_.rects[edge];
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        // The pixel chosen for an edge may sample just outside the box; clamping keeps the colours
        // to the box's own lines.
        const int sx = std::clamp(x_map_.a[x - picture_.x], b.left, b.right);
        const int sy = std::clamp(y_map_.a[y - picture_.y], b.top, b.bottom);
        if (edge <= 2)
          at(x, y) = pixel(sx, edge == 1 ? b.top : b.bottom);
        else
          at(x, y) = pixel(edge == 3 ? b.left : b.right, sy);
      }
  }
}

bool SdlCanvas::update_marks(bool everything, std::vector<SDL_Rect>& rects) {
  Marks wanted = marks_wanted();
  auto touched = [&](const Marks& m) {
    return std::any_of(m.rects.begin(), m.rects.end(), [&](const Rect& r) {
      return std::any_of(rects.begin(), rects.end(), [&](const SDL_Rect& c) {
        return overlaps(r, {c.x, c.y, c.w, c.h});
      });
    });
  };
  // Nothing to do if the marks stay in place and no rectangle painted for this frame ran over
  // them.
  if (!everything && wanted == marks_ && !touched(marks_)) return false;
  bool notice_hit = false;
  auto meets_notice = [&](const Rect& r) { return !notice_.empty() && overlaps(r, notice_rect_); };
  // Old marks are painted over with the picture before the new ones are drawn, so the two may
  // overlap. A full repaint has already removed them.
  if (!everything)
    for (const Rect& r : marks_.rects) {
      paint(r);
      rects.push_back({r.x, r.y, r.w, r.h});
      notice_hit |= meets_notice(r);
    }
  marks_ = std::move(wanted);
  draw_marks();
  for (const Rect& r : marks_.rects) {
    if (!everything) rects.push_back({r.x, r.y, r.w, r.h});
    notice_hit |= meets_notice(r);
  }
  return notice_hit;
}

void SdlCanvas::show_notice(std::string text, Clock::time_point now) {
  // Restores the picture first, as the new notice may be smaller than the old one.
  if (!notice_.empty()) clear_notice();
  notice_ = std::move(text);
  notice_until_ = now + kNoticeTime;
  if (!ensure_canvas() || !shown_valid_) return;
  paint_notice();
  std::vector<SDL_Rect> rects{{notice_rect_.x, notice_rect_.y, notice_rect_.w, notice_rect_.h}};
  send(rects);
}

void SdlCanvas::clear_notice() {
  notice_.clear();
  // With a full repaint due, the next present removes the notice anyway. After a resize
  // notice_rect_ still describes the old canvas and could reach outside the new one;
  // ensure_canvas, called first, sets the flag in that case.
  if (!ensure_canvas() || !shown_valid_ || full_repaint_) return;
  paint(notice_rect_);
  std::vector<SDL_Rect> rects{{notice_rect_.x, notice_rect_.y, notice_rect_.w, notice_rect_.h}};
  // Painting the picture back also erased any marks and overlay there, so both are restored, in
  // the order present uses.
  if (std::any_of(marks_.rects.begin(), marks_.rects.end(),
                  [&](const Rect& r) { return overlaps(r, notice_rect_); })) {
    draw_marks();
    for (const Rect& r : marks_.rects) rects.push_back({r.x, r.y, r.w, r.h});
  }
  if (!overlay_.empty() && overlaps(notice_rect_, overlay_rect_)) {
    paint_overlay();
    rects.push_back({overlay_rect_.x, overlay_rect_.y, overlay_rect_.w, overlay_rect_.h});
  }
  send(rects);
}

void SdlCanvas::expire_notice(Clock::time_point now) {
  if (!notice_.empty() && now >= notice_until_) clear_notice();
}

// The time from which expire_notice will clear the notice, or nothing when none is up.
std::optional<SdlCanvas::Clock::time_point> SdlCanvas::notice_until() const {
  if (notice_.empty()) return std::nullopt;
  return notice_until_;
}

}  // namespace zin
