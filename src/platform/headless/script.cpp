/*
 * Turns the text of a key script into a flat list of items in one pass from left to right.
 * parse_script branches on the current character and hands the inside of braces to parse_command,
 * while a running line count serves the error messages. A second pass over the finished list
 * checks the one rule that spans two items. After a failure the items parsed so far stay in the
 * list, so it is usable only when the result is true.
 */
#include "platform/headless/script.h"

#include "platform/cp437.h"

namespace zin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leaves item untouched when it returns false.
bool parse_command(std::string_view command, ScriptItem& item) {
  if (command.starts_with("shot ") && command.size() > 5) {
    item = {ScriptItem::kShot, 0, std::string(command.substr(5))};
    return true;
  }
  // At most nine digits, so the largest N, 999999999, fits an int.
  if (command.starts_with("pending ") && command.size() > 8 && command.size() <= 8 + 9) {
    int n = 0;
    for (const char c : command.substr(8)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    item = {ScriptItem::kPending, n, {}};
    return true;
  }
  return false;
}

}  // namespace

bool parse_script(std::string_view text, std::vector<ScriptItem>& items, std::string& error) {
  items.clear();
  int line = 1;
  auto fail = [&](const char* what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\n') {
      ++line;
      ++pos;
    } else if (c == '\\') {
      if (pos + 1 >= text.size()) return fail("a lone backslash at the end");
      const char e = text[pos + 1];
      int code = -1;
      if (e == 'r') code = 13;
      if (e == 'e') code = 27;
      if (e == 't') code = 9;
      if (e == '\\') code = '\\';
      pos += 2;
      if (e == 'x') {
        // pos is now on the first digit. Both digits must exist before either is read, so a script
        // ending in \x4 fails here; \x1B gives 1 * 16 + 11 = 27.
        if (pos + 2 > text.size() || hex_value(text[pos]) < 0 || hex_value(text[pos + 1]) < 0) {
          return fail("\\x needs two hex digits");
        }
        code = hex_value(text[pos]) * 16 + hex_value(text[pos + 1]);
        pos += 2;
      }
      if (code < 0) return fail("unknown escape (use \\r \\e \\t \\\\ \\xHH)");
      items.push_back({ScriptItem::kKey, code, {}});
    } else if (c == '{') {
      // Stopping at a line feed too keeps a command on one line; a forgotten brace would otherwise
      // run on to the next } further down.
      const std::size_t end = text.find_first_of("}\n", pos);
      if (end == std::string_view::npos || text[end] != '}') return fail("unclosed {");
      ScriptItem item{ScriptItem::kKey, 0, {}};
      if (!parse_command(text.substr(pos + 1, end - pos - 1), item)) {
        return fail("unknown command (use {shot FILE} or {pending N})");
      }
      items.push_back(std::move(item));
      pos = end + 1;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      items.push_back({ScriptItem::kKey, static_cast<unsigned char>(c), {}});
      ++pos;
    } else {
      const auto decoded = decode_utf8(text, pos);
      if (!decoded) return fail("not UTF-8");
      const auto code = unicode_to_cp437(*decoded);
      if (!code) return fail("a character code page 437 does not have");
      items.push_back({ScriptItem::kKey, *code, {}});
    }
  }
  // Has to wait until all items exist. Line feeds make no items, so the key may stand on the line
  // after {pending N}.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == ScriptItem::kPending &&
        (i + 1 == items.size() || items[i + 1].kind != ScriptItem::kKey)) {
      error = "{pending N} must be followed by a key";
      return false;
    }
  }
  return true;
}

}  // namespace zin
