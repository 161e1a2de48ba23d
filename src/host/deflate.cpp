#include "host/deflate.h"

#include <zlib.h>

#include <memory>

namespace zin {

bool deflate_bytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& packed) {
  // Left uninitialised, the pages of the bound that are never written cost no memory; the
  // result is copied out at its own size.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  const std::unique_ptr<Bytef[]> out(new Bytef[size]);
  if (compress2(out.get(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK)
    return false;
  packed.assign(out.get(), out.get() + size);
  return true;
}

bool inflate_bytes(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& bytes) {
  uLongf size = static_cast<uLongf>(bytes.size());
  return uncompress(bytes.data(), &size, packed.data(), static_cast<uLong>(packed.size())) ==
             Z_OK &&
         size == bytes.size();
}

}  // namespace zin
