#include "program/open_graphics.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "pc/console.h"
#include "pc/graphics.h"
#include "program/parameters.h"

namespace {

// A name field that fills its buffer without a terminator must not be read past its end.
template <std::size_t N>
struct FieldText {
  explicit FieldText(const char (&field)[N]) {
    const std::size_t length = strnlen(field, N);
    std::memcpy(text, field, length);
    text[length] = '\0';
  }
  char text[N + 1];
};

}  // namespace

void open_graphics() {
  const FieldText driver_name(Parameters.driver_name);
  Parameters.graph_driver = static_cast<std::int16_t>(installuserdriver(driver_name.text, nullptr));
  // The library takes int pointers to what are 16-bit fields here, and may write through them.
  int graph_driver = Parameters.graph_driver;
  int video_mode = Parameters.video_mode;
  initgraph(&graph_driver, &video_mode, "");
  Parameters.graph_driver = static_cast<std::int16_t>(graph_driver);
  Parameters.video_mode = static_cast<std::int16_t>(video_mode);
  load_palette();
}

void load_palette() {
  const FieldText map_filename(Parameters.map_filename);
  // Memory running out while the stream is made counts as a file that cannot be opened.
  std::optional<TextInputFile> map;
  try {
    map.emplace(map_filename.text);
  } catch (const std::bad_alloc&) {
  }
  for (int i = 0; i < 256; ++i) {
    std::int16_t red = 0, green = 0, blue = 0;
    if (map) *map >> red >> green >> blue;
    // A value outside 0..255 shifts to outside 0..63, and the palette keeps the low 6 bits as
    // the DAC does: -1 gives 63, 256 gives 0, 300 gives 11.
    if (map && map->good()) {
      setrgbpalette(i, red >> 2, green >> 2, blue >> 2);
    } else {
      setrgbpalette(i, i >> 2, i >> 2, i >> 2);
    }
  }
}
