// Feeds arbitrary bytes to the driver-table parser. A table it accepts must hold only modes
// and sizes within the documented limits, and must read back the same when written out in
// the format's plainest form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/private/driver_table.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "driver table fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = zin::parse_driver_table(text);
  if (!table) return 0;
  if (table->empty()) fail("an empty table accepted");
  if (size > zin::kMaxDriverFileBytes) fail("a table past the size limit accepted");
  std::string plain = "# written back\n";
  for (const auto& [mode, mode_size] : *table) {
    if (mode < 0 || mode > zin::kMaxModeNumber) fail("mode out of range");
    if (mode_size.width < 1 || mode_size.width > zin::kMaxModeSide || mode_size.height < 1 ||
        mode_size.height > zin::kMaxModeSide) {
      fail("size out of range");
    }
    plain += std::to_string(mode) + " " + std::to_string(mode_size.width) + "\t" +
             std::to_string(mode_size.height) + "\r\n";
  }
  const auto again = zin::parse_driver_table(plain);
  if (!again || again->size() != table->size()) fail("written back, the table reads otherwise");
  for (const auto& [mode, mode_size] : *table) {
    const auto found = again->find(mode);
    if (found == again->end() || found->second.width != mode_size.width ||
        found->second.height != mode_size.height) {
      fail("written back, a mode reads otherwise");
    }
  }
  return 0;
}
