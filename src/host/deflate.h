#pragma once
// Bytes held in memory compressed with zlib for a while (a kept picture while another screen
// is drawn): quick to pack, and only what is in use is touched.
#include <cstdint>
#include <vector>

namespace zin {

// False (and `packed` unusable) when zlib fails; std::bad_alloc when memory is short.
bool deflate_bytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& packed);
// `bytes` comes sized to what was packed; false unless exactly that many come back.
bool inflate_bytes(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& bytes);

}  // namespace zin
