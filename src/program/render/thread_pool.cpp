#include "program/render/thread_pool.h"

#include <algorithm>

namespace zin {

ThreadPool::ThreadPool(unsigned threads) {
  threads_.reserve(threads);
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
  static ThreadPool* const pool = new ThreadPool(std::max(1u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace zin
