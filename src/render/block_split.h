#pragma once
// How a block that is not uniform splits into four children: their size and offset.
#include <cstdint>
#include <optional>

struct BlockSplit {
  std::int16_t child;
  std::int16_t offset;
};

// Only the sizes 31, 15, 7 and 3 split; any other block is left as it is.
constexpr std::optional<BlockSplit> block_split(std::int16_t s) {
  switch (s) {
    case 31:
      return BlockSplit{15, 16};
    case 15:
      return BlockSplit{7, 8};
    case 7:
      return BlockSplit{3, 4};
    case 3:
      return BlockSplit{1, 2};
    default:
      return std::nullopt;
  }
}
