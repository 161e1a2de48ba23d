// Feeds arbitrary bytes to the PNG reader as the window opens a saved picture (its Session
// chunk and its pixels), then a session it finds to the script reader as it is typed:
// every input is read within its bounds or refused with a reason, never in part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/png_reader.h"
#include "host/png_writer.h"
#include "session/script.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "png session fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  const zin::PngRequest request{{{zin::kSessionKeyword, zin::kMaxStreamedScript}}, true};
  zin::PngContents png;
  std::string error;
  const bool read = zin::read_png(file, request, png, &error);
  std::fclose(file);
  if (!read) {
    if (error.empty()) fail("refused without a reason");
    if (!png.pixels.empty() || !png.text.empty()) fail("refused, yet read in part");
    return 0;
  }
  if (png.width < 1 || png.height < 1 || png.width > zin::kMaxPngSide ||
      png.height > zin::kMaxPngSide)
    fail("a size beyond the bounds");
  if (png.indexed != !png.pixels.empty() ||
      (png.indexed && png.pixels.size() != static_cast<std::size_t>(png.width) * png.height))
    fail("pixels that do not fill the image");
  if (png.text.size() > 1) fail("text not asked for");
  const auto session = png.find(zin::kSessionKeyword);
  if (!session) return 0;
  if (session->size() > zin::kMaxStreamedScript) fail("a session over its bound");
  zin::ScriptFile script;
  if (!script.open_text(*session, error)) return 0;
  script.reader().keep(zin::ScriptKeep::kKeys);
  for (zin::ScriptItem item; script.reader().next(item);)
    if (item.kind == zin::ScriptItem::kShot || item.kind == zin::ScriptItem::kPicture)
      fail("a session that writes files");
  if (!script.reader().error().empty()) fail("a checked session that breaks when read again");
  return 0;
}
