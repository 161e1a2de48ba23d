#pragma once
// A console reporter that also keeps each benchmark's time, so that a benchmark program can
// print ratios of runs measured side by side in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions, the aggregate to take ("mean" or "median"); else single runs averaged.
  explicit RatioReporter(std::string aggregate) : aggregate_(std::move(aggregate)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate && run.aggregate_name == aggregate_;
      if (run.run_type != Run::RT_Iteration && !aggregate) continue;
      Sum& sum = times_[run.run_name.function_name];
      if (aggregate && !sum.aggregate) sum = {0, 0, true};
      if (sum.aggregate && !aggregate) continue;
      sum.time += run.GetAdjustedRealTime();
      ++sum.count;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    print_ratios();
    ConsoleReporter::Finalize();
  }

 protected:
  virtual void print_ratios() = 0;

  // Prints time(a) / time(b), when both ran.
  void ratio(const char* what, const std::string& a, const std::string& b) const {
    const auto x = times_.find(a), y = times_.find(b);
    if (x == times_.end() || y == times_.end()) return;
    std::printf("%-64s %.3f\n", what,
                (x->second.time / x->second.count) / (y->second.time / y->second.count));
  }

 private:
  struct Sum {
    double time = 0;
    int count = 0;
    bool aggregate = false;
  };
  std::string aggregate_;
  std::map<std::string, Sum> times_;
};

// Runs the benchmarks of the command line, reporting through `reporter`.
inline int run_benchmarks(int argc, char** argv, RatioReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
