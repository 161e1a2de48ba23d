// Feeds arbitrary bytes to the script reader, from memory and as a file stream: both must
// give the same items and the same error, and a script that reads must read the same again
// when its items are written out in escaped form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/script.h"

namespace {

using zin::ScriptItem;
using zin::ScriptReader;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "script fuzz: %s\n", what);
  std::abort();
}

// Reads until the reader stops, whether at the end or at an error; the caller tells the two apart
// by the reader's error(), which is meaningful for this purpose only afterwards.
std::vector<ScriptItem> read_all(ScriptReader& reader) {
  std::vector<ScriptItem> items;
  for (ScriptItem item; reader.next(item);) {
    items.push_back(item);
    if (item.line < 1) fail("an item without a line");
  }
  return items;
}

// With lines false the line numbers are left out of the comparison, because rewritten text breaks
// its lines in other places.
bool same(const std::vector<ScriptItem>& a, const std::vector<ScriptItem>& b, bool lines) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].value != b[i].value || a[i].file != b[i].file ||
        (lines && a[i].line != b[i].line)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ScriptReader from_memory(text);
  const std::vector<ScriptItem> items = read_all(from_memory);

  // fmemopen may refuse a size of zero, so empty input is read from memory only.
  if (size == 0) return 0;
  // Mode "r" opens the buffer for reading only, so the const_cast leads to no writes.
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (file == nullptr) std::abort();
  ScriptReader from_file(file);
  const std::vector<ScriptItem> streamed = read_all(from_file);
  std::fclose(file);
  if (!same(items, streamed, true) || from_memory.error() != from_file.error())
    fail("a file and memory read differently");
  if (!from_memory.error().starts_with("line ") && !from_memory.error().empty())
    fail("an error that names no line");
  // A failed script may have yielded items before its error, but only a complete one is written
  // back.
  if (!from_memory.error().empty()) return 0;

  std::string written;
  for (const ScriptItem& item : items) {
    if (item.kind == ScriptItem::kKey) {
      // The range must hold before formatting: 256 would print as \x100, which reads back as the
      // key \x10 followed by the character 0.
      if (item.value < 0 || item.value > 255) fail("a key out of range");
      char escaped[8];
      // Even printable keys are escaped, so a brace or backslash cannot be taken for syntax; key
      // 13 becomes \x0D.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", item.value);
      written += escaped;
    } else if (item.kind == ScriptItem::kShot) {
      written += "{shot " + item.file + "}\r\n";
    } else if (item.kind == ScriptItem::kPicture) {
      written += "{picture " + item.file + "}\r\n";
    } else {
      written += "{pending " + std::to_string(item.value) + "}\n";
    }
  }
  ScriptReader again(written);
  // The error is looked at after read_all has run, an order that || guarantees.
  if (!same(items, read_all(again), false) || !again.error().empty())
    fail("written back, the script reads otherwise");
  return 0;
}
