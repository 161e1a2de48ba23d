// What showing the picture while it is drawn costs the renderer: render_picture with no
// device, and with the window polled once per block and presenting as it draws, side by
// side; the ratios are printed after the runs. Needs a display (e.g. under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_screen.h"
#include "devices/sdl/sdl_window.h"
#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "program/render/block_renderer.h"
#include "program/render/parallel_renderer.h"
#include "program/render/pixel_counts.h"
#include "ratio_reporter.h"
#include "seahorse_view.h"

namespace {

zin::SdlWindow* window() {
  static std::unique_ptr<zin::SdlWindow> w = [] {
    std::string error;
    auto opened = zin::SdlWindow::open(screen_pixels_iterated, {}, &error);
    if (!opened) std::fprintf(stderr, "no window: %s\n", error.c_str());
    return opened;
  }();
  return w.get();
}

// Counts the renderer's questions for a key, to show how often the window is polled.
class CountingDevice final : public zin::Device {
 public:
  void wait_for_key() override {}
  void poll() override { ++polls; }
  long polls = 0;
};

void standard_view() {}
enum class Shown { kNothing, kCounted, kWindow };

// render_picture (on every core), and the sequential renderer that one core runs.
template <void (*Render)(), void (*SetView)(), Shown kShown>
void BM_Render(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  CountingDevice counter;
  zin::Device* device = nullptr;
  if (kShown == Shown::kCounted) device = &counter;
  if (kShown == Shown::kWindow && !(device = window())) {
    state.SkipWithError("no display");
    return;
  }
  zin::ScreenModel::instance().set_device(device);
  double first_frame = 0, longest_gap = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, mode, SetView)) break;
    state.ResumeTiming();
    Render();
    if (kShown == Shown::kWindow) {
      const auto pacing = window()->pacing();
      first_frame = std::max(first_frame, pacing.first_frame_ms);
      longest_gap = std::max(longest_gap, pacing.longest_gap_ms);
      frames += pacing.frames;
    }
  }
  zin::ScreenModel::instance().set_device(nullptr);
  if (kShown == Shown::kWindow) {
    // The worst of the runs: the new screen's first frame after the mode change, and the
    // longest time between frames while the picture was drawn.
    state.counters["first_frame_ms"] = first_frame;
    state.counters["longest_gap_ms"] = longest_gap;
    state.counters["frames/picture"] = frames / static_cast<double>(state.iterations());
  }
  if (kShown == Shown::kCounted)
    state.counters["polls/picture"] =
        static_cast<double>(counter.polls) / static_cast<double>(state.iterations());
}

// The window with the standard picture drawn in `mode`, or null with the benchmark
// skipped and why.
zin::SdlWindow* window_with_picture(benchmark::State& state, int mode) {
  zin::SdlWindow* w = window();
  if (!w) {
    state.SkipWithError("no display");
    return nullptr;
  }
  if (!bench::start_picture(state, mode, [] {})) return nullptr;
  render_picture();
  return w;
}

void BM_Present(benchmark::State& state) {
  zin::SdlWindow* w = window_with_picture(state, static_cast<int>(state.range(0)));
  if (!w) return;
  for (auto _ : state) w->show();
}

// Showing what changed: one 32-pixel block of a new colour, as a drawing changes the screen.
void BM_PresentBlock(benchmark::State& state) {
  zin::SdlWindow* w = window_with_picture(state, static_cast<int>(state.range(0)));
  if (!w) return;
  w->show();
  int colour = 1, x = 0;
  for (auto _ : state) {
    setfillstyle(SOLID_FILL, colour = colour % 255 + 1);
    x = (x + 32) % 512;
    bar(x, 64, x + 31, 95);
    w->show(false);
  }
}

// A zoom-box key: the box drawn away and again 2 pixels on, as the program moves it. Where
// the window shows the screen smaller than it is, the box is drawn again at its own pixels.
void BM_PresentBoxMove(benchmark::State& state) {
  zin::SdlWindow* w = window_with_picture(state, static_cast<int>(state.range(0)));
  if (!w) return;
  setwritemode(XOR_PUT);
  setcolor(15);
  const int width = getmaxx() / 3, height = getmaxy() / 3;
  int x = getmaxx() / 2 - width / 2, step = 2;
  const int y = getmaxy() / 2 - height / 2;
  rectangle(x, y, x + width, y + height);
  w->show();
  for (auto _ : state) {
    rectangle(x, y, x + width, y + height);
    if (x + step < 0 || x + step + width > getmaxx()) step = -step;
    x += step;
    rectangle(x, y, x + width, y + height);
    w->show(false);
  }
  setwritemode(COPY_PUT);
}

// The idle text screen's cursor blink: the same screen, the cursor's cell changed.
void BM_CursorBlink(benchmark::State& state) {
  zin::SdlWindow* w = window();
  if (!w) {
    state.SkipWithError("no display");
    return;
  }
  closegraph();
  gotoxy(40, 12);
  w->show();
  for (auto _ : state) w->show(false);
}

#define ZIN_RENDER(render, view, shown, name) \
  BENCHMARK(BM_Render<render, view, shown>)   \
      ->Name(name)                            \
      ->Arg(5)                                \
      ->Unit(benchmark::kMillisecond)         \
      ->UseRealTime()

void sequential() { render_picture_sequential(); }

ZIN_RENDER(render_picture, standard_view, Shown::kNothing, "BM_Render/standard/no_device");
ZIN_RENDER(render_picture, standard_view, Shown::kCounted, "BM_Render/standard/counted");
ZIN_RENDER(render_picture, standard_view, Shown::kWindow, "BM_Render/standard/window");
ZIN_RENDER(render_picture, set_seahorse_view, Shown::kNothing, "BM_Render/seahorse/no_device");
ZIN_RENDER(render_picture, set_seahorse_view, Shown::kCounted, "BM_Render/seahorse/counted");
ZIN_RENDER(render_picture, set_seahorse_view, Shown::kWindow, "BM_Render/seahorse/window");
ZIN_RENDER(sequential, standard_view, Shown::kNothing, "BM_Sequential/standard/no_device");
ZIN_RENDER(sequential, standard_view, Shown::kWindow, "BM_Sequential/standard/window");
ZIN_RENDER(sequential, set_seahorse_view, Shown::kNothing, "BM_Sequential/seahorse/no_device");
ZIN_RENDER(sequential, set_seahorse_view, Shown::kWindow, "BM_Sequential/seahorse/window");

// One poll while a picture is drawn, with its share of the frames and event checks: times
// the polls of a picture (counted above), it is what the window adds to drawing it.
void BM_PollWhileDrawing(benchmark::State& state) {
  zin::SdlWindow* w = window_with_picture(state, 5);
  if (!w) return;
  w->mode_changed();  // a fresh picture: the window starts its clock at the first poll
  for (auto _ : state) w->poll();
}

BENCHMARK(BM_PollWhileDrawing)->MinTime(3.0);
BENCHMARK(BM_Present)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentBlock)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PresentBoxMove)->Arg(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CursorBlink)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Ratios : public RatioReporter {
 public:
  Ratios() : RatioReporter("median") {}

 protected:
  void print_ratios() override {
    ratio("window / no device, standard view, 1024x768 (goal <= 1.05)", "BM_Render/standard/window",
          "BM_Render/standard/no_device");
    ratio("window / no device, seahorse view, 1024x768 (goal <= 1.05)", "BM_Render/seahorse/window",
          "BM_Render/seahorse/no_device");
    ratio("window / no device, one core, standard view (goal <= 1.05)",
          "BM_Sequential/standard/window", "BM_Sequential/standard/no_device");
    ratio("window / no device, one core, seahorse view (goal <= 1.05)",
          "BM_Sequential/seahorse/window", "BM_Sequential/seahorse/no_device");
  }
};

}  // namespace

int main(int argc, char** argv) {
  Ratios ratios;
  return run_benchmarks(argc, argv, ratios);
}
