// The kernel on each SIMD target against the old kernel's four x87 orbits interleaved; the
// block renderer against evaluating every pixel, and on all cores against one; measured side
// by side, the ratios printed after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_screen.h"
#include "host/png_writer.h"
#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/parameters.h"
#include "program/render/block_renderer.h"
#include "program/render/colour_value.h"
#include "program/render/escape_time.h"
#include "program/render/orbit.h"
#include "program/render/parallel_renderer.h"
#include "program/render/pixel_counts.h"
#include "ratio_reporter.h"
#include "seahorse_view.h"
#include "x87_baseline.h"

namespace {

constexpr int kDetailedMode = 5;  // 1024 x 768

void set_standard_view() { reset_parameters(); }

// A middle row of the deep view: orbits of a few hundred to 2001 iterations.
struct Orbits {
  std::vector<Complex> points, constants;
  std::uint64_t iterations = 0;
};

const Orbits& seahorse_row() {
  static const Orbits orbits = [] {
    Orbits o;
    Parameters.bailout = 4;
    Parameters.argument_coloring = 0;
    set_seahorse_view();
    const OrbitSettings settings = current_orbit_settings();
    for (std::int16_t x = 0; x < 1024; ++x) {
      const Complex p{plane_x(x), plane_y(384)};
      o.points.push_back(p);
      o.constants.push_back({-p.re, -p.im});
      const ColourValue v = orbit_value(p, o.constants.back(), settings);
      o.iterations += v.kind == ColourValue::Kind::kZero ? 2001 : v.iterations;
    }
    return o;
  }();
  return orbits;
}

void count_iterations(benchmark::State& state, const Orbits& orbits) {
  state.counters["iterations/s"] = benchmark::Counter(
      static_cast<double>(orbits.iterations * state.iterations()), benchmark::Counter::kIsRate);
}

#ifdef ZIN_BENCH_X87
// The old kernel: four orbits at a time on the x87.
void BM_X87Orbits(benchmark::State& state) {
  const Orbits& orbits = seahorse_row();
  Parameters.max_iterations = 2000;
  std::vector<long double> values(orbits.points.size());
  for (auto _ : state) {
    for (std::size_t k = 0; k < orbits.points.size(); k += 4) {
      const auto n = static_cast<int>(std::min<std::size_t>(4, orbits.points.size() - k));
      x87::escape_values(&orbits.points[k], n, &values[k]);
    }
    benchmark::DoNotOptimize(values.data());
  }
  count_iterations(state, orbits);
}
BENCHMARK(BM_X87Orbits)->Unit(benchmark::kMillisecond);
#endif

// The exact kernel one orbit at a time, in scalar code.
void BM_OneOrbitAtATime(benchmark::State& state) {
  const Orbits& orbits = seahorse_row();
  Parameters.max_iterations = 2000;
  const OrbitSettings settings = current_orbit_settings();
  for (auto _ : state) {
    for (std::size_t k = 0; k < orbits.points.size(); ++k)
      benchmark::DoNotOptimize(orbit_value(orbits.points[k], orbits.constants[k], settings));
  }
  count_iterations(state, orbits);
}
BENCHMARK(BM_OneOrbitAtATime)->Unit(benchmark::kMillisecond);

// The exact kernel across the lanes of one target, the whole row in one batch.
void orbits_on(benchmark::State& state, std::int64_t target) {
  const Orbits& orbits = seahorse_row();
  Parameters.max_iterations = 2000;
  const OrbitSettings settings = current_orbit_settings();
  use_orbit_lanes_target(target);
  std::vector<ColourValue> values(orbits.points.size());
  for (auto _ : state) {
    orbit_values(orbits.points.data(), orbits.constants.data(),
                 static_cast<int>(orbits.points.size()), values.data(), settings);
    benchmark::DoNotOptimize(values.data());
  }
  use_orbit_lanes_target(0);
  count_iterations(state, orbits);
}

// The machine's own ceiling for this work: every worker running the lanes on its own copy of
// the row at once, against one doing it alone (same total per thread). No sharing at all.
void run_independent_copies(unsigned threads) {
  const Orbits& orbits = seahorse_row();
  Parameters.max_iterations = 2000;
  const OrbitSettings settings = current_orbit_settings();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<ColourValue> values(orbits.points.size());
      for (int r = 0; r < 16; ++r)
        orbit_values(orbits.points.data(), orbits.constants.data(),
                     static_cast<int>(orbits.points.size()), values.data(), settings);
    });
  }
  for (std::thread& t : pool) t.join();
}
void BM_IndependentCopies(benchmark::State& state) {
  seahorse_row();  // made before the timing
  for (auto _ : state) run_independent_copies(static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_IndependentCopies)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndependentCopies)
    ->Arg(static_cast<int>(render_threads()))
    ->Name("BM_IndependentCopies/all")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

enum class Drawing { kEveryPixel, kSequential, kParallel, kOneWorker, kX87 };

// The heavy pictures of mode 5: seahorse valley at 30000 iterations, and in argument
// colouring at 5000.
void set_heavy_count_view() { set_seahorse_view_at(30000); }
void set_heavy_argument_view() {
  set_seahorse_view_at(5000);
  Parameters.argument_coloring = 1;
}
// Argument colouring at 5000 iterations in mode 3, where the inside of the set, whose
// colours leave no block uniform, costs the most: the main cardioid around its centre (from
// -0.15 to 0.55 on the real axis), and the standard view.
void set_interior_argument_view() {
  Parameters.x_start = -0.15f;
  Parameters.y_start = -0.2625f;
  Parameters.x_step = 0.7f / 639;
  Parameters.y_step = 0.525f / 479;
  Parameters.max_iterations = 5000;
  Parameters.argument_coloring = 1;
}
void set_standard_argument_view() {
  Parameters.max_iterations = 5000;
  Parameters.argument_coloring = 1;
}
constexpr int kInteriorMode = 3;  // 640 x 480
// The standard view at 30000 iterations in mode 5, whose edge of the set costs the most.
void set_standard_deep_view() { Parameters.max_iterations = 30000; }

// Each drawing of a view must give the same picture: the first one's hash is the reference.
std::map<std::string, std::uint64_t>& picture_hashes() {
  static std::map<std::string, std::uint64_t> hashes;
  return hashes;
}
std::uint64_t picture_hash() {
  const zin::ScreenModel& screen = zin::ScreenModel::instance();
  const std::uint8_t* p = screen.pixels();
  std::uint64_t h = 1469598103934665603ull;
  for (int k = 0; k < screen.width() * screen.height(); ++k) h = (h ^ p[k]) * 1099511628211ull;
  return h;
}

void draw(Drawing drawing) {
  switch (drawing) {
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
    case Drawing::kX87:
#ifdef ZIN_BENCH_X87
      x87::render_picture();
#endif
      break;
  }
}

void draw_picture(benchmark::State& state, int mode, void (*set_view)(), const std::string& view,
                  Drawing drawing, std::int64_t target) {
  use_orbit_lanes_target(target);
  const std::uint64_t slow_before = zin::argument_slow_paths();
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, mode, set_view)) break;
    state.ResumeTiming();
    draw(drawing);
    state.PauseTiming();
    const std::uint64_t hash = picture_hash();
    const auto [it, fresh] = picture_hashes().emplace(view, hash);
    if (!fresh && it->second != hash) state.SkipWithError("a different picture");
    state.ResumeTiming();
  }
  // Argument colours decided in double-double, per picture.
  state.counters["slow colours"] = static_cast<double>(zin::argument_slow_paths() - slow_before) /
                                   static_cast<double>(state.iterations());
  use_orbit_lanes_target(0);
}

template <void (*SetView)(), Drawing kDrawing>
void BM_Picture(benchmark::State& state) {
  std::uint64_t iterated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, kDetailedMode, SetView)) break;
    const std::uint64_t before = screen_pixels_iterated();
    state.ResumeTiming();
    draw(kDrawing);
    iterated += screen_pixels_iterated() - before;
  }
  const double pixels = static_cast<double>(getmaxx() + 1) * (getmaxy() + 1);
  state.counters["iterated share"] =
      static_cast<double>(iterated) / pixels / static_cast<double>(state.iterations());
  if (kDrawing == Drawing::kParallel) state.counters["threads"] = render_threads();
}

#define ZIN_PICTURE(view, drawing, name)            \
  BENCHMARK(BM_Picture<set_##view##_view, drawing>) \
      ->Name(name "/" #view)                        \
      ->Unit(benchmark::kMillisecond)               \
      ->UseRealTime()

ZIN_PICTURE(standard, Drawing::kSequential, "BM_Sequential");
ZIN_PICTURE(standard, Drawing::kEveryPixel, "BM_EveryPixel");
ZIN_PICTURE(standard, Drawing::kOneWorker, "BM_ParallelOneWorker");
ZIN_PICTURE(standard, Drawing::kParallel, "BM_Parallel");
ZIN_PICTURE(seahorse, Drawing::kSequential, "BM_Sequential");
ZIN_PICTURE(seahorse, Drawing::kEveryPixel, "BM_EveryPixel");
ZIN_PICTURE(seahorse, Drawing::kOneWorker, "BM_ParallelOneWorker");
ZIN_PICTURE(seahorse, Drawing::kParallel, "BM_Parallel");

// --- The renderer around the kernel: recorded drawing, the cost per pixel, stopping, threads.

// A recording's device: it counts the asks for a key (so the drawing asks none of its own
// while it waits) and never has a key.
class CountingDevice : public zin::Device {
 public:
  void wait_for_key() override { zin::ScreenModel::instance().push_key(27); }
  void poll() override { ++polls_; }
  bool counts_key_polls() const override { return true; }

 private:
  std::uint64_t polls_ = 0;
};

// The heavy count picture drawn as an unrecorded session draws it, or as a recorded one.
void BM_HeavyPicture(benchmark::State& state, bool recorded) {
  CountingDevice device;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, kDetailedMode, set_heavy_count_view)) break;
    if (recorded) zin::ScreenModel::instance().set_device(&device);
    state.ResumeTiming();
    render_picture();
    state.PauseTiming();
    zin::ScreenModel::instance().set_device(nullptr);
    const auto [it, fresh] = picture_hashes().emplace("heavy_count", picture_hash());
    if (!fresh && it->second != picture_hash()) state.SkipWithError("a different picture");
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_HeavyPicture, unrecorded, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_HeavyPicture, recorded, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The orbits the standard picture of mode 5 computes (on the screen), for the kernel alone.
struct PictureOrbits {
  std::vector<Complex> points, constants;
};
const PictureOrbits& standard_picture_orbits() {
  static const PictureOrbits orbits = [] {
    PictureOrbits o;
    if (!bench::open_screen(kDetailedMode)) return o;
    reset_parameters();
    struct Recording {
      PictureOrbits& o;
      void evaluate(int x, int y) {
        const bool on_screen = x <= getmaxx() && y <= getmaxy();
        if (on_screen && getpixel(x, y) == 0) {
          const Complex p{zin::float_of_extended_sum(Parameters.x_start, x, Parameters.x_step),
                          zin::float_of_extended_sum(Parameters.y_start, y, Parameters.y_step)};
          o.points.push_back(p);
          o.constants.push_back({-p.re, -p.im});
        }
        evaluate_pixel_at(x, y);
      }
      unsigned get(int x, int y) { return getpixel(x, y); }
    } recording{o};
    render_tiles([&](int x, int y, int size) { render_block_with(recording, x, y, size); });
    return o;
  }();
  return orbits;
}

// On one thread: the whole standard picture, and the kernel alone on the orbits it computes,
// one after the other in each iteration, so that a busy machine slows both alike. The median
// of their differences over the pixels computed is what a pixel costs outside the kernel.
void BM_PixelCost(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const PictureOrbits& orbits = standard_picture_orbits();
  std::vector<ColourValue> values(orbits.points.size());
  std::vector<double> outside;
  for (auto _ : state) {
    if (!bench::start_picture(state, kDetailedMode, set_standard_view)) break;
    const Clock::time_point start = Clock::now();
    orbit_values(orbits.points.data(), orbits.constants.data(),
                 static_cast<int>(orbits.points.size()), values.data(), current_orbit_settings());
    benchmark::DoNotOptimize(values.data());
    const Clock::time_point kernel = Clock::now();
    render_picture_parallel(1);
    const Clock::time_point picture = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(picture - kernel).count());
    outside.push_back(
        std::chrono::duration<double, std::nano>((picture - kernel) - (kernel - start)).count() /
        static_cast<double>(orbits.points.size()));
  }
  if (outside.empty()) return;
  std::nth_element(outside.begin(), outside.begin() + outside.size() / 2, outside.end());
  state.counters["pixels computed"] = static_cast<double>(orbits.points.size());
  state.counters["ns/pixel outside kernel"] = outside[outside.size() / 2];
}
BENCHMARK(BM_PixelCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The heavy count picture on one thread and on all of them, against independent copies of the
// kernel's work (BM_IndependentCopies): the parallel efficiency.
void BM_Threads(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, kDetailedMode, set_heavy_count_view)) break;
    state.ResumeTiming();
    render_picture_parallel(threads);
  }
  state.counters["threads"] = threads;
}
BENCHMARK(BM_Threads)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Threads)
    ->Arg(static_cast<int>(render_threads()))
    ->Name("BM_Threads/all")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The parallel efficiency, each iteration timing side by side the heavy picture on one thread
// and on all, and the kernel's seahorse row on one thread and as independent copies on all at
// once (the machine's own ceiling): the median of (picture speed-up) / (copies' speed-up).
void BM_ParallelEfficiency(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  seahorse_row();
  const unsigned threads = render_threads();
  auto copies = [&](unsigned n) {
    const Clock::time_point start = Clock::now();
    run_independent_copies(n);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto picture = [&](unsigned n) {
    if (!bench::start_picture(state, kDetailedMode, set_heavy_count_view)) return 0.0;
    const Clock::time_point start = Clock::now();
    render_picture_parallel(n);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> efficiency;
  for (auto _ : state) {
    const double one = picture(1), all = picture(threads);
    const double copy = copies(1), copies_all = copies(threads);
    if (all <= 0 || copies_all <= 0) break;
    state.SetIterationTime(all);
    efficiency.push_back((one / all) / (threads * copy / copies_all));
  }
  if (efficiency.empty()) return;
  std::nth_element(efficiency.begin(), efficiency.begin() + efficiency.size() / 2,
                   efficiency.end());
  state.counters["threads"] = threads;
  state.counters["efficiency"] = efficiency[efficiency.size() / 2];
}
BENCHMARK(BM_ParallelEfficiency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// A key pressed (from another thread, as a window's events arrive) 5 ms into the heavy
// picture: the time from the key to the drawing's end is the latency the user sees.
void stop_on_key(benchmark::State& state, bool recorded) {
  CountingDevice device;
  for (auto _ : state) {
    if (!bench::start_picture(state, kDetailedMode, set_heavy_count_view)) break;
    if (recorded) zin::ScreenModel::instance().set_device(&device);
    std::chrono::steady_clock::time_point pressed{};
    std::thread key([&pressed] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pressed = std::chrono::steady_clock::now();
      zin::ScreenModel::instance().push_key('k');
    });
    render_picture();
    const auto stopped = std::chrono::steady_clock::now();
    key.join();
    zin::ScreenModel::instance().set_device(nullptr);
    while (zin::ScreenModel::instance().key_queued()) getch();
    if (stopped < pressed) {
      state.SkipWithError("the picture ended before the key");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(stopped - pressed).count());
  }
}
void BM_StopOnKey(benchmark::State& state) { stop_on_key(state, false); }
void BM_StopOnKeyRecorded(benchmark::State& state) { stop_on_key(state, true); }
BENCHMARK(BM_StopOnKey)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_StopOnKeyRecorded)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// Cycle detection's saving on whole pictures, drawn on all cores: the steps the kernel made
// against the iterations its orbits counted (their cost without it).

std::map<std::string, double>& step_shares() {
  static std::map<std::string, double> shares;
  return shares;
}

void iterations_saved(benchmark::State& state, int mode, void (*set_view)(),
                      const std::string& view) {
  OrbitWork work;
  for (auto _ : state) {
    state.PauseTiming();
    if (!bench::start_picture(state, mode, set_view)) break;
    const OrbitWork before = orbit_work();
    state.ResumeTiming();
    render_picture_parallel();
    const OrbitWork after = orbit_work();
    work.steps += after.steps - before.steps;
    work.iterations += after.iterations - before.iterations;
  }
  const double pictures = static_cast<double>(state.iterations());
  state.counters["steps"] = static_cast<double>(work.steps) / pictures;
  state.counters["iterations"] = static_cast<double>(work.iterations) / pictures;
  if (work.iterations > 0)
    step_shares()[view] = static_cast<double>(work.steps) / static_cast<double>(work.iterations);
}

void register_iterations_saved() {
  struct View {
    const char* name;
    int mode;
    void (*set)();
  } views[] = {{"standard_30000", kDetailedMode, set_standard_deep_view},
               {"seahorse_30000", kDetailedMode, set_heavy_count_view},
               {"interior_argument", kInteriorMode, set_interior_argument_view},
               {"standard_argument", kInteriorMode, set_standard_argument_view}};
  for (const View& v : views) {
    benchmark::RegisterBenchmark(("BM_IterationsSaved/" + std::string(v.name)).c_str(),
                                 iterations_saved, v.mode, v.set, std::string(v.name))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
}

void print_iterations_saved() {
  for (const auto& [view, share] : step_shares()) {
    std::printf("%-64s %.3f\n", ("steps made / iterations counted, " + view).c_str(), share);
  }
}

// Saving a poster's picture: seahorse valley at 30000 iterations at 4096x3072, drawn once,
// packed into a PNG on one thread and on all.
const std::vector<std::uint8_t>& poster_pixels() {
  static const std::vector<std::uint8_t> pixels = [] {
    constexpr int kMode = 32767, kW = 4096, kH = 3072;
    zin::ScreenModel& screen = zin::ScreenModel::instance();
    screen.add_run_mode(kMode, kW, kH);
    if (!bench::open_screen(kMode)) return std::vector<std::uint8_t>();
    reset_parameters();
    set_seahorse_view_at(30000);
    Parameters.x_step /= 4;  // the same region, four times finer
    Parameters.y_step /= 4;
    render_picture_parallel();
    return std::vector<std::uint8_t>(screen.pixels(), screen.pixels() + kW * kH);
  }();
  return pixels;
}

void BM_PngEncode(benchmark::State& state) {
  const std::vector<std::uint8_t>& pixels = poster_pixels();
  if (pixels.empty()) {
    state.SkipWithError("SUPERVGA.BGI not found");
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  const std::array<zin::Rgb6, 256> palette = zin::ScreenModel::instance().palette();
  for (auto _ : state) {
    std::rewind(file.get());
    if (!zin::encode_indexed_png(file.get(), 4096, 3072, pixels.data(), palette, {},
                                 static_cast<unsigned>(state.range(0)))) {
      state.SkipWithError("encoding failed");
    }
  }
  state.counters["bytes"] = static_cast<double>(std::ftell(file.get()));
}
BENCHMARK(BM_PngEncode)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode)
    ->Arg(0)
    ->Name("BM_PngEncode/all")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Prints the ratios of the runs above, from the times of this one run.
class Ratios : public RatioReporter {
 public:
  Ratios() : RatioReporter("mean") {}
  std::vector<std::string> targets;

 protected:
  void print_ratios() override {
    std::printf("SIMD targets, best first:");
    for (const std::string& t : targets) std::printf(" %s", t.c_str());
    std::printf("\n");
    for (const std::string& t : targets) {
      ratio(("kernel speed-up over the x87 four orbits, seahorse row, " + t).c_str(),
            "BM_X87Orbits", "BM_Orbits/" + t);
      for (const char* view : {"heavy_count", "heavy_argument", "interior_argument",
                               "standard_argument", "standard_30000"}) {
        const std::string v = view;
        const std::map<std::string, std::string> goals = {{"heavy_count", " (goal >= 6)"},
                                                          {"heavy_argument", " (goal >= 2)"},
                                                          {"interior_argument", " (goal >= 20)"}};
        const auto goal = goals.find(v);
        ratio(("one-core picture speed-up over the x87, " + v + ", " + t +
               (goal != goals.end() ? goal->second : ""))
                  .c_str(),
              "BM_X87Picture/" + v, "BM_OneWorker/" + v + "/" + t);
      }
    }
    // SSE4 computes as the web page does (two doubles a vector, products split): the best
    // target over it is as close as the page's kernel can come to the native program's.
    ratio(("one-core picture, SSE4 over " + targets.front() + ", heavy_count (the page's floor)")
              .c_str(),
          "BM_OneWorker/heavy_count/SSE4", "BM_OneWorker/heavy_count/" + targets.front());
    ratio("one orbit at a time in scalar code over the x87 four orbits", "BM_X87Orbits",
          "BM_OneOrbitAtATime");
    for (const char* view : {"heavy_count", "heavy_argument", "interior_argument",
                             "standard_argument", "standard_30000"}) {
      const std::string v = view;
      ratio(("parallel speed-up over one worker, " + v).c_str(),
            "BM_OneWorker/" + v + "/" + targets.front(), "BM_Parallel/" + v);
    }
    ratio("independent copies: time of all at once over one (ceiling = threads / this)",
          "BM_IndependentCopies/all", "BM_IndependentCopies");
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
    print_iterations_saved();
    ratio("recorded over unrecorded, heavy count picture (goal <= 1.5)", "BM_HeavyPicture/recorded",
          "BM_HeavyPicture/unrecorded");
    ratio("heavy picture: one thread over all (the speed-up)", "BM_Threads", "BM_Threads/all");
    ratio("PNG of a 4096x3072 poster: one thread over all (the speed-up)", "BM_PngEncode",
          "BM_PngEncode/all");
  }
};

}  // namespace

int main(int argc, char** argv) {
  Ratios ratios;
  use_orbit_lanes_target(0);
  for (std::int64_t target : orbit_lanes_targets()) {
    use_orbit_lanes_target(target);
    const std::string name = orbit_lanes_target();
    ratios.targets.push_back(name);
    benchmark::RegisterBenchmark(("BM_Orbits/" + name).c_str(), orbits_on, target)
        ->Unit(benchmark::kMillisecond);
  }
  use_orbit_lanes_target(0);
  const std::int64_t best = orbit_lanes_targets().front();
  struct View {
    const char* name;
    void (*set)();
    int mode;
  } views[] = {{"heavy_count", set_heavy_count_view, kDetailedMode},
               {"heavy_argument", set_heavy_argument_view, kDetailedMode},
               {"interior_argument", set_interior_argument_view, kInteriorMode},
               {"standard_argument", set_standard_argument_view, kInteriorMode},
               {"standard_30000", set_standard_deep_view, kDetailedMode}};
  for (const View& v : views) {
    const std::string view = v.name;
#ifdef ZIN_BENCH_X87
    benchmark::RegisterBenchmark(("BM_X87Picture/" + view).c_str(), draw_picture, v.mode, v.set,
                                 view, Drawing::kX87, best)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
#endif
    std::size_t k = 0;
    for (std::int64_t target : orbit_lanes_targets()) {
      benchmark::RegisterBenchmark(("BM_OneWorker/" + view + "/" + ratios.targets[k++]).c_str(),
                                   draw_picture, v.mode, v.set, view, Drawing::kOneWorker, target)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(3);
    }
    benchmark::RegisterBenchmark(("BM_Parallel/" + view).c_str(), draw_picture, v.mode, v.set, view,
                                 Drawing::kParallel, best)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
  }
  register_iterations_saved();
  return run_benchmarks(argc, argv, ratios);
}
