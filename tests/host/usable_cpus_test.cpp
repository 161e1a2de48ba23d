#include "host/usable_cpus.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

TEST(UsableCpusTest, FollowsTheAffinityMask) {
  EXPECT_GE(zin::usable_cpus(), 1u);
#if defined(__linux__)
  // Confined to one CPU, as taskset -c N does: the count follows, whatever the machine has.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(zin::usable_cpus(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(zin::usable_cpus(), static_cast<unsigned>(CPU_COUNT(&saved)));
#endif
}

}  // namespace
