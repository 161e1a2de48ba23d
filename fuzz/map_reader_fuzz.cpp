// Feeds arbitrary bytes to load_palette as the map file. Every entry must come from the file
// (its triple shifted, low 6 bits) or be the grey ramp from the first failed triple on.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/screen_model.h"
#include "program/open_graphics.h"
#include "program/parameters.h"

namespace {

using Triple = std::array<int, 3>;

std::string map_path;

[[noreturn]] void fail(const char* what, int entry) {
  std::fprintf(stderr, "map reader fuzz: %s at entry %d\n", what, entry);
  std::abort();
}

// The triples the platform's stream yields before its first failure.
std::vector<Triple> stream_triples() {
  std::vector<Triple> triples;
  TextInputFile map(map_path.c_str());
  while (triples.size() < 256) {
    std::int16_t r = 0, g = 0, b = 0;
    map >> r >> g >> b;
    if (!map.good()) break;
    triples.push_back({r, g, b});
  }
  return triples;
}

// The file format's integer rules, written out again, for inputs that stay clear of the
// points the format leaves to the stream ("0x" without a hex digit, the Ctrl-Z end of file).
std::optional<std::vector<Triple>> reference_triples(const std::uint8_t* data, std::size_t size) {
  auto at = [&](std::size_t i) -> int { return i < size ? data[i] : -1; };
  auto space = [](int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  auto hex = [](int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1A) return std::nullopt;
    if (data[i] == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && hex(at(i + 2)) < 0)
      return std::nullopt;
  }
  std::size_t pos = 0;
  auto extract = [&](int& value) {
    while (space(at(pos))) ++pos;
    const bool negative = at(pos) == '-';
    if (at(pos) == '-' || at(pos) == '+') ++pos;
    if (at(pos) < '0' || at(pos) > '9') return false;
    int base = 10;
    if (at(pos) == '0') {
      base = 8;
      if (at(pos + 1) == 'x' || at(pos + 1) == 'X') {
        base = 16;
        pos += 2;
      }
    }
    std::uint16_t low = 0;  // the low 16 bits of the exact number
    for (int d; (d = hex(at(pos))) >= 0 && d < base; ++pos)
      low = static_cast<std::uint16_t>(low * base + d);
    if (negative) low = static_cast<std::uint16_t>(0u - low);
    value = static_cast<std::int16_t>(low);
    return true;
  };
  std::vector<Triple> triples;
  Triple t;
  while (triples.size() < 256 && extract(t[0]) && extract(t[1]) && extract(t[2]))
    triples.push_back(t);
  return triples;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char directory[] = "/tmp/zin-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr) std::abort();
  map_path = std::string(directory) + "/m";  // fits map_filename's 29 characters
  std::snprintf(Parameters.map_filename, sizeof Parameters.map_filename, "%s", map_path.c_str());
  int driver = installuserdriver("SUPERVGA", nullptr);
  int mode = 0;
  initgraph(&driver, &mode, ZIN_DRIVER_DIRECTORY);
  if (!zin::ScreenModel::instance().graphics_open()) std::abort();
  std::atexit([] {
    std::remove(map_path.c_str());
    rmdir(map_path.substr(0, map_path.size() - 2).c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(map_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  for (int i = 0; i < 256; ++i) setrgbpalette(i, 63, 0, 63);
  load_palette();

  const std::vector<Triple> triples = stream_triples();
  if (const auto reference = reference_triples(data, size); reference && *reference != triples)
    fail("stream disagrees with the format", static_cast<int>(reference->size()));

  const auto& palette = zin::ScreenModel::instance().palette();
  for (int i = 0; i < 256; ++i) {
    Triple want{i >> 2, i >> 2, i >> 2};
    if (i < static_cast<int>(triples.size()))
      for (int k = 0; k < 3; ++k) want[k] = (triples[i][k] >> 2) & 63;
    const zin::Rgb6& got = palette[i];
    if (got.r != want[0] || got.g != want[1] || got.b != want[2]) fail("wrong entry", i);
  }
  return 0;
}
