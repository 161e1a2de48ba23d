// Bytes packed for a while come back exactly, and only at the size they were packed at.
#include "host/deflate.h"

#include <gtest/gtest.h>

namespace zin {
namespace {

TEST(DeflateBytes, ComeBackExactlyAtTheirOwnSize) {
  std::vector<std::uint8_t> bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i < 600000 ? 249 : (i * 2654435761u) >> 24);
  std::vector<std::uint8_t> packed;
  ASSERT_TRUE(deflate_bytes(bytes, packed));
  EXPECT_LT(packed.size(), bytes.size());
  std::vector<std::uint8_t> back(bytes.size());
  ASSERT_TRUE(inflate_bytes(packed, back));
  EXPECT_EQ(back, bytes);
  std::vector<std::uint8_t> short_of(bytes.size() - 1), past(bytes.size() + 1);
  EXPECT_FALSE(inflate_bytes(packed, short_of));
  EXPECT_FALSE(inflate_bytes(packed, past));
  packed[packed.size() / 2] ^= 0x55;
  EXPECT_FALSE(inflate_bytes(packed, back));
}

}  // namespace
}  // namespace zin
