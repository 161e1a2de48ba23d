#pragma once
// A device that makes a key pending at the n-th kbhit (never for 0), counts the asks and
// notes those from threads other than the one that made it. `counted`: it says it counts the
// asks, as a replay of {pending N} does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pc/screen_model.h"

class KeyAtPoll : public zin::Device {
 public:
  explicit KeyAtPoll(int n, bool counted = false) : n_(n), counted_(counted) {}
  void wait_for_key() override {
    ADD_FAILURE() << "the renderer waited for a key";
    zin::ScreenModel::instance().push_key(27);
  }
  void poll() override {
    if (std::this_thread::get_id() != owner_) ++foreign_polls_;
    if (++polls_ == n_) zin::ScreenModel::instance().push_key('k');
  }
  bool counts_key_polls() const override { return counted_; }
  int polls() const { return polls_; }
  int foreign_polls() const { return foreign_polls_; }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
  int n_;
  bool counted_;
  std::atomic<int> polls_{0};
  std::atomic<int> foreign_polls_{0};
};
