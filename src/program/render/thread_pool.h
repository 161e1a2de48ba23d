#pragma once
// A fixed set of worker threads that run one job at a time, each worker calling it once.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zin {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }
  // Runs job(k) on every worker k in 0..size()-1 and returns at once; one job at a time.
  void start(std::function<void(unsigned)> job);
  // Waits until every worker has returned from the job.
  void join();

  // The renderer's pool of render_thread_count() workers, made on first use and kept for the
  // process.
  static ThreadPool& shared();

 private:
  void work(unsigned k);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::function<void(unsigned)> job_;
  std::uint64_t generation_ = 0;
  unsigned running_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;
};

// The threads a picture is computed on: ZINTAVOR_THREADS when it is a positive integer up to
// kMaxRenderThreads, else one per CPU this process may run on. A bad value is said once on
// standard error and ignored.
inline constexpr unsigned kMaxRenderThreads = 256;
unsigned render_thread_count();
// The count a ZINTAVOR_THREADS value asks for, or nothing and why not.
std::optional<unsigned> parse_thread_count(const char* text, std::string* reason);

}  // namespace zin
