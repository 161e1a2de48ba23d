/*
 * Runs one job at a time on a fixed set of threads, their number taken from the environment or the
 * usable CPUs. start() publishes the job and a new generation number under the mutex. Each worker
 * wakes on that number, calls the job unlocked and counts itself out, and the last one wakes
 * whoever waits in start() or join().
 */
#include "program/render/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/messages.h"
#include "host/usable_cpus.h"

namespace zin {

ThreadPool::ThreadPool(unsigned threads) {
  threads_.reserve(threads);
  // Workers may run before the constructor ends; threads_ is declared last, so the mutex and state
  // they use already exist.
  for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this, k] { work(k); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::start(std::function<void(unsigned)> job) {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    job_ = std::move(job);
    running_ = size();
    // A worker that finishes early finds the number it has already seen and sleeps, so it never
    // repeats a job.
    ++generation_;
  }
  wake_.notify_all();
}

void ThreadPool::join() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
}

void ThreadPool::work(unsigned k) {
  std::uint64_t seen = 0;
  for (;;) {
    std::function<void(unsigned)>* job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      // Quitting wins over a job not yet picked up, which this worker then skips.
      if (quit_) return;
      seen = generation_;
      job = &job_;
    }
    (*job)(k);  // job_ changes only once every worker has finished with it
    {
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }
  }
}

ThreadPool& ThreadPool::shared() {
  // Never destroyed: a worker may still be parked when the process exits.
  static ThreadPool* const pool = new ThreadPool(render_thread_count());
  return *pool;
}

std::optional<unsigned> parse_thread_count(const char* text, std::string* reason) {
  unsigned long value = 0;
  const char* p = text;
  // Stopping once past the limit keeps value from overflowing: "9999" stops at 999 with a digit
  // left and is refused.
  for (; *p >= '0' && *p <= '9' && value <= kMaxRenderThreads; ++p) value = value * 10 + (*p - '0');
  if (p == text || *p != '\0' || value == 0 || value > kMaxRenderThreads) {
    if (reason != nullptr) {
      *reason = "not a whole number from 1 to " + std::to_string(kMaxRenderThreads);
    }
    return std::nullopt;
  }
  return static_cast<unsigned>(value);
}

unsigned render_thread_count() {
  static const unsigned count = [] {
    const unsigned cpus = std::min(usable_cpus(), kMaxRenderThreads);
    const char* setting = std::getenv("ZINTAVOR_THREADS");
    if (setting == nullptr) return cpus;
    std::string reason;
    if (const auto n = parse_thread_count(setting, &reason)) return *n;
    std::fprintf(stderr, "%s: ZINTAVOR_THREADS=%s is %s; using %u threads\n", message_name(),
                 setting, reason.c_str(), cpus);
    return cpus;
  }();
  return count;
}

}  // namespace zin
