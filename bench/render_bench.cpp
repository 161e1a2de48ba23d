// The kernel against a bare extended-precision orbit loop, and the block renderer against
// evaluating every pixel, measured side by side; the ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "main/parameters.h"
#include "platform/graphics.h"
#include "platform/screen_model.h"
#include "render/block_renderer.h"
#include "render/escape_time.h"

namespace {

constexpr int kDetailedMode = 5;  // 1024 x 768

// The deep view: seahorse valley (centre 0.743643887 - 0.131825904i, 0.003 wide at
// 1024 x 768) at 2000 iterations. Plain double arithmetic changes about 500 of its pixels.
void set_seahorse_view() {
  Parameters.x_start = 0x1.7bfa48p-1f;
  Parameters.y_start = -0x1.10489p-3f;
  Parameters.x_step = 0x1.8999b2p-19f;
  Parameters.y_step = 0x1.89ba8ap-19f;
  Parameters.max_iterations = 2000;
}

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

template <void (*SetView)(), bool kBlocks>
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
    if (kBlocks) {
      render_picture();
    } else {
      for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x)
          evaluate_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    }
    iterated += screen_pixels_iterated() - before;
  }
  const double pixels = static_cast<double>(getmaxx() + 1) * (getmaxy() + 1);
  state.counters["iterated share"] =
      static_cast<double>(iterated) / pixels / static_cast<double>(state.iterations());
}

BENCHMARK(BM_BaselineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture<set_standard_view, true>)
    ->Name("BM_RenderPicture/standard")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture<set_standard_view, false>)
    ->Name("BM_EveryPixel/standard")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture<set_seahorse_view, true>)
    ->Name("BM_RenderPicture/seahorse")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture<set_seahorse_view, false>)
    ->Name("BM_EveryPixel/seahorse")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints the ratios of the runs above, from the times of this one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Repetitions give a mean; take it, else average the single runs.
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type != Run::RT_Iteration && !mean) continue;
      Sum& sum = times_[run.run_name.function_name];
      if (mean && !sum.mean) sum = {0, 0, true};
      if (sum.mean && !mean) continue;
      sum.time += run.GetAdjustedRealTime();
      ++sum.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ratio("kernel / baseline loop (time per iteration, goal <= 1.15)", "BM_Kernel",
          "BM_BaselineLoop");
    ratio("render_picture / every pixel, standard view, 1024x768", "BM_RenderPicture/standard",
          "BM_EveryPixel/standard");
    ratio("render_picture / every pixel, seahorse view, 1024x768", "BM_RenderPicture/seahorse",
          "BM_EveryPixel/seahorse");
    ConsoleReporter::Finalize();
  }

 private:
  struct Sum {
    double time = 0;
    int count = 0;
    bool mean = false;
  };
  void ratio(const char* what, const std::string& a, const std::string& b) {
    const auto x = times_.find(a), y = times_.find(b);
    if (x == times_.end() || y == times_.end()) return;
    std::printf("%-64s %.3f\n", what,
                (x->second.time / x->second.count) / (y->second.time / y->second.count));
  }
  std::map<std::string, Sum> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
