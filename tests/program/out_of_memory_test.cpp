// Own executable: it replaces the global operator new to make one allocation fail.
#include <cstdlib>
#include <new>

#include "program/open_graphics.h"
#include "program/open_graphics_fixture.h"

namespace {
bool fail_next_allocation = false;
}

// Out of line like the deletes below: GCC -O3 inlines it and takes its malloc for a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (fail_next_allocation) {
    fail_next_allocation = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Out of line, or GCC takes the free for a mismatch with an inlined new.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zin::test {
namespace {

TEST_F(OpenGraphicsTest, NoMemoryForTheFileStreamGivesTheGreyRamp) {
  write_file("TEST.MAP", "4 8 12\n16 20 24\n");
  open_mode_0();
  fail_next_allocation = true;
  load_palette();
  EXPECT_FALSE(fail_next_allocation) << "the stream allocated nothing";
  EXPECT_EQ(palette(), grey_ramp());

  load_palette();
  Palette expected = grey_ramp();
  expected[0] = {1, 2, 3};
  expected[1] = {4, 5, 6};
  EXPECT_EQ(palette(), expected);
}

}  // namespace
}  // namespace zin::test
