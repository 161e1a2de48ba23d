// The kernel against a bare extended-precision orbit loop and against four orbits
// interleaved; the block renderer against evaluating every pixel, and on all cores against
// one; measured side by side, the ratios printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/parameters.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/screen_model.h"
#include "ratio_reporter.h"
#include "render/block_renderer.h"
#include "render/escape_time.h"
#include "render/parallel_renderer.h"
#include "render/pixel_counts.h"
#include "seahorse_view.h"

namespace {

constexpr int kDetailedMode = 5;  // 1024 x 768

void set_standard_view() { reset_parameters(); }

std::string driver_directory() {
  const auto data = std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  return std::filesystem::exists(data / "SUPERVGA.BGI") ? data.string() : std::string();
}

// Opens (and so clears) the screen; false when the driver file is not found.
bool open_screen(int mode) {
  static const std::string directory = driver_directory();
  int driver = installuserdriver("SUPERVGA", nullptr);
  initgraph(&driver, &mode, directory.c_str());
  return zin::ScreenModel::instance().graphics_open();
}

// The baseline: the kernel's arithmetic and roundings in a bare loop, without parameters,
// colouring or the wide unsigned counter.
__attribute__((noinline)) unsigned baseline_orbit(double re, double im, long double bailout,
                                                  unsigned bound) {
  const double c_re = -re, c_im = -im;
  unsigned i = 0;
  for (;;) {
    ++i;
    const auto square_re =
        static_cast<double>(static_cast<long double>(re) * re - static_cast<long double>(im) * im);
    const auto square_im =
        static_cast<double>(static_cast<long double>(im) * re + static_cast<long double>(re) * im);
    re = static_cast<double>(static_cast<long double>(square_re) + c_re);
    im = static_cast<double>(static_cast<long double>(square_im) + c_im);
    const long double size =
        std::sqrt(static_cast<long double>(re) * re + static_cast<long double>(im) * im);
    if (!(size < bailout) || i > bound) return i;
  }
}

// A middle row of the deep view: orbits of a few hundred to 2001 iterations.
struct Orbits {
  std::vector<Complex> points;
  std::uint64_t iterations = 0;
};

const Orbits& seahorse_row() {
  static const Orbits orbits = [] {
    Orbits o;
    Parameters.bailout = 4;
    Parameters.argument_coloring = 0;
    set_seahorse_view();
    for (std::int16_t x = 0; x < 1024; ++x) {
      const Complex p{plane_x(x), plane_y(384)};
      o.points.push_back(p);
      o.iterations += baseline_orbit(p.re, p.im, 4, 2000);
    }
    return o;
  }();
  return orbits;
}

void BM_BaselineLoop(benchmark::State& state) {
  const Orbits& orbits = seahorse_row();
  for (auto _ : state) {
    for (const Complex& p : orbits.points)
      benchmark::DoNotOptimize(baseline_orbit(p.re, p.im, 4, 2000));
  }
  state.counters["iterations/s"] = benchmark::Counter(
      static_cast<double>(orbits.iterations * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Kernel(benchmark::State& state) {
  const Orbits& orbits = seahorse_row();
  Parameters.bailout = 4;
  Parameters.argument_coloring = 0;
  Parameters.max_iterations = 2000;
  std::uint64_t iterations = 0;
  for (const Complex& p : orbits.points) {  // the same orbits as the baseline's
    iteration_constant = {-p.re, -p.im};
    const long double v = escape_value(p);
    iterations += v == 0 ? 2001 : static_cast<std::uint64_t>(std::lround(v * 2000));
  }
  if (iterations != orbits.iterations) state.SkipWithError("kernel and baseline disagree");
  for (auto _ : state) {
    for (const Complex& p : orbits.points) {
      iteration_constant = {-p.re, -p.im};
      benchmark::DoNotOptimize(escape_value(p));
    }
  }
  state.counters["iterations/s"] = benchmark::Counter(
      static_cast<double>(orbits.iterations * state.iterations()), benchmark::Counter::kIsRate);
}

// The same orbits four at a time, as the parallel renderer evaluates block corners.
void BM_InterleavedKernel(benchmark::State& state) {
  const Orbits& orbits = seahorse_row();
  Parameters.bailout = 4;
  Parameters.argument_coloring = 0;
  Parameters.max_iterations = 2000;
  const std::size_t n = orbits.points.size();
  std::vector<Complex> constants;
  for (const Complex& p : orbits.points) constants.push_back({-p.re, -p.im});
  std::vector<long double> values(n);
  auto run = [&] {
    for (std::size_t k = 0; k < n; k += 4) {
      escape_values(&orbits.points[k], &constants[k],
                    static_cast<int>(std::min<std::size_t>(4, n - k)), &values[k]);
    }
  };
  run();
  for (std::size_t k = 0; k < n; ++k) {
    iteration_constant = constants[k];
    if (values[k] != escape_value(orbits.points[k])) {
      state.SkipWithError("interleaved and one-orbit kernels disagree");
      return;
    }
  }
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["iterations/s"] = benchmark::Counter(
      static_cast<double>(orbits.iterations * state.iterations()), benchmark::Counter::kIsRate);
}

enum class Drawing { kEveryPixel, kSequential, kParallel, kOneWorker };

template <void (*SetView)(), Drawing kDrawing>
void BM_Picture(benchmark::State& state) {
  std::uint64_t iterated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!open_screen(kDetailedMode)) {
      state.SkipWithError("SUPERVGA.BGI not found");
      break;
    }
    reset_parameters();
    SetView();
    const std::uint64_t before = screen_pixels_iterated();
    state.ResumeTiming();
    switch (kDrawing) {
      case Drawing::kEveryPixel:
        for (int y = 0; y <= getmaxy(); ++y)
          for (int x = 0; x <= getmaxx(); ++x)
            evaluate_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        break;
      case Drawing::kSequential:
        render_picture_sequential();
        break;
      case Drawing::kParallel:
        render_picture_parallel();
        break;
      case Drawing::kOneWorker:
        render_picture_parallel(1);
        break;
    }
    iterated += screen_pixels_iterated() - before;
  }
  const double pixels = static_cast<double>(getmaxx() + 1) * (getmaxy() + 1);
  state.counters["iterated share"] =
      static_cast<double>(iterated) / pixels / static_cast<double>(state.iterations());
  if (kDrawing == Drawing::kParallel) state.counters["threads"] = render_threads();
}

// A key pressed some asks into the deep view's parallel drawing: the time from the key to
// the drawing's end is the latency the user sees.
class KeyLater : public zin::Device {
 public:
  void wait_for_key() override { zin::ScreenModel::instance().push_key(27); }
  void poll() override {
    if (++polls_ != 40) return;
    pressed_ = std::chrono::steady_clock::now();
    zin::ScreenModel::instance().push_key('k');
  }
  std::chrono::steady_clock::time_point pressed() const { return pressed_; }

 private:
  int polls_ = 0;
  std::chrono::steady_clock::time_point pressed_{};
};

void BM_StopOnKey(benchmark::State& state) {
  for (auto _ : state) {
    if (!open_screen(kDetailedMode)) {
      state.SkipWithError("SUPERVGA.BGI not found");
      break;
    }
    reset_parameters();
    set_seahorse_view();
    KeyLater device;
    zin::ScreenModel::instance().set_device(&device);
    render_picture_parallel();
    const auto stopped = std::chrono::steady_clock::now();
    zin::ScreenModel::instance().set_device(nullptr);
    while (kbhit()) getch();
    if (device.pressed() == std::chrono::steady_clock::time_point{}) {
      state.SkipWithError("the picture ended before the key");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(stopped - device.pressed()).count());
  }
}

#define ZIN_PICTURE(view, drawing, name)            \
  BENCHMARK(BM_Picture<set_##view##_view, drawing>) \
      ->Name(name "/" #view)                        \
      ->Unit(benchmark::kMillisecond)               \
      ->UseRealTime()

BENCHMARK(BM_BaselineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterleavedKernel)->Unit(benchmark::kMillisecond);
ZIN_PICTURE(standard, Drawing::kSequential, "BM_Sequential");
ZIN_PICTURE(standard, Drawing::kEveryPixel, "BM_EveryPixel");
ZIN_PICTURE(standard, Drawing::kOneWorker, "BM_ParallelOneWorker");
ZIN_PICTURE(standard, Drawing::kParallel, "BM_Parallel");
ZIN_PICTURE(seahorse, Drawing::kSequential, "BM_Sequential");
ZIN_PICTURE(seahorse, Drawing::kEveryPixel, "BM_EveryPixel");
ZIN_PICTURE(seahorse, Drawing::kOneWorker, "BM_ParallelOneWorker");
ZIN_PICTURE(seahorse, Drawing::kParallel, "BM_Parallel");
BENCHMARK(BM_StopOnKey)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// Prints the ratios of the runs above, from the times of this one run.
class Ratios : public RatioReporter {
 public:
  Ratios() : RatioReporter("mean") {}

 protected:
  void print_ratios() override {
    ratio("kernel / baseline loop (time per iteration, goal <= 1.15)", "BM_Kernel",
          "BM_BaselineLoop");
    ratio("interleaved kernel speed-up over one orbit (goal >= 2)", "BM_Kernel",
          "BM_InterleavedKernel");
    for (const char* view : {"standard", "seahorse"}) {
      const std::string v = view;
      ratio(("sequential / every pixel, " + v + " view, 1024x768").c_str(), "BM_Sequential/" + v,
            "BM_EveryPixel/" + v);
      ratio(("parallel speed-up over sequential, " + v + " view").c_str(), "BM_Sequential/" + v,
            "BM_Parallel/" + v);
      ratio(("  of which one worker over sequential, " + v + " view").c_str(), "BM_Sequential/" + v,
            "BM_ParallelOneWorker/" + v);
      ratio(("  and all workers over one, " + v + " view").c_str(), "BM_ParallelOneWorker/" + v,
            "BM_Parallel/" + v);
    }
    std::printf("%-64s %u (goal: seahorse speed-up >= %.1f)\n", "worker threads (one per core)",
                render_threads(), 0.8 * render_threads());
  }
};

}  // namespace

int main(int argc, char** argv) {
  Ratios ratios;
  return run_benchmarks(argc, argv, ratios);
}
