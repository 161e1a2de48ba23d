/*
 * Turns script text, from an open file or from memory, into a stream of items, and turns key codes
 * back into such text. Bytes pass from get() to read_item(), which decodes one key or hands a
 * brace to read_command(); next_item() then enforces that a key follows {pending N}, and next()
 * applies the reader's keep_ choice on top. An error goes through fail(), which records the line
 * and ends the reader. ScriptFile runs one reader over the whole script before it makes a second
 * one from the start for its callers.
 */
#include "session/script.h"

#include <utility>

#include "pc/cp437.h"

namespace zin {
namespace {

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_continuation(int c) { return c >= 0x80 && c <= 0xBF; }

}  // namespace

int ScriptReader::get() {
  // -2 marks the one slot as empty, because EOF can itself be pushed back: after a CR that ends
  // the script, read_item() puts EOF here and the next call finds the end.
  if (pushed_ != -2) {
    const int c = pushed_;
    pushed_ = -2;
    return c;
  }
  if (file_ != nullptr) return std::getc(file_);
  // Without the cast a byte past ASCII could come out negative, 0xFF looking like EOF, and would
  // miss the UTF-8 branch of read_item().
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
}

bool ScriptReader::fail(const std::string& what) {
  error_ = "line " + std::to_string(line_) + ": " + what;
  ended_ = true;
  return false;
}

bool ScriptReader::next(ScriptItem& item) {
  if (keep_ == ScriptKeep::kAll) return next_item(item);
  if (keep_ == ScriptKeep::kKeys) return next_kept(item);
  if (given_ < ready_.count) {
    item = std::move(ready_.items[given_++]);
    return true;
  }
  if (!started_) {
    started_ = true;
    if (!next_group(held_)) return false;
  }
  // A group is known not to be the last once another follows it. With a{pending 3}b the first call
  // holds [a], reads [{pending 3}, b] and gives a; the second finds no further group and returns
  // false, so the pair is left out.
  Group group;
  if (!next_group(group)) return false;  // the group held back is the last: left out
  ready_ = std::move(held_);
  held_ = std::move(group);
  given_ = 0;
  item = std::move(ready_.items[given_++]);
  return true;
}

// The pending rule is checked in next_item(), beneath this filter, so a {shot FILE} between
// {pending N} and its key is still an error.
bool ScriptReader::next_kept(ScriptItem& item) {
  while (next_item(item))
    if (item.kind != ScriptItem::kShot && item.kind != ScriptItem::kPicture) return true;
  return false;
}

bool ScriptReader::next_group(Group& group) {
  group.count = 0;
  if (!next_kept(group.items[0])) return false;
  group.count = 1;
  if (group.items[0].kind != ScriptItem::kPending) return true;
  // The reader puts a key after every {pending N}, or stops at an error.
  if (!next_kept(group.items[1])) return false;
  group.count = 2;
  return true;
}

bool ScriptReader::next_item(ScriptItem& item) {
  if (ended_) return false;
  if (!read_item(item)) {
    // {pending N} was the last item of the script. ended_ tells this from an error in read_item(),
    // whose own message must stay.
    if (!ended_ && key_due_) return fail("{pending N} must be followed by a key");
    ended_ = true;
    return false;
  }
  if (key_due_ && item.kind != ScriptItem::kKey) {
    return fail("{pending N} must be followed by a key");
  }
  // read_item() skips comments and line ends, so they may stand between {pending N} and its key.
  key_due_ = item.kind == ScriptItem::kPending;
  return true;
}

// False at the end of the script, or at an error (then ended_ is set).
bool ScriptReader::read_item(ScriptItem& item) {
  for (;;) {
    int c = get();
    if (c == EOF) {
      if (file_ != nullptr && std::ferror(file_)) return fail("cannot read the script");
      return false;
    }
    item = {ScriptItem::kKey, 0, {}, line_};
    if (c == '\n') {
      ++line_;
      continue;
    }
    if (c == '\r') {
      // CR LF is one line end, as editors on other systems write it.
      const int after = get();
      if (after == '\n') {
        ++line_;
        continue;
      }
      // What follows a lone CR belongs to the next item: CR and then x are the keys 13 and 120.
      unget(after);
      item.value = 13;
      return true;
    }
    if (c == '\\') {
      const int e = get();
      if (e == EOF) return fail("a lone backslash at the end");
      int code = -1;
      if (e == 'r') code = 13;
      if (e == 'e') code = 27;
      if (e == 't') code = 9;
      if (e == '\\') code = '\\';
      if (e == 'x') {
        // hex_value() gives -1 for EOF too, and after a bad first digit the second is not read.
        // \x1B gives 1 * 16 + 11 = 27, the same as \e.
        const int high = hex_value(get());
        const int low = high < 0 ? -1 : hex_value(get());
        if (low < 0) return fail("\\x needs two hex digits");
        code = high * 16 + low;
      }
      if (code < 0) return fail("unknown escape (use \\r \\e \\t \\\\ \\xHH)");
      item.value = code;
      return true;
    }
    if (c == '{') {
      if (!read_command(item)) return false;
      if (!std::exchange(comment_, false)) return true;
      continue;
    }
    if (c < 0x80) {
      item.value = c;
      return true;
    }
    std::string bytes(1, static_cast<char>(c));
    while (bytes.size() < 4 && is_continuation(c = get())) bytes += static_cast<char>(c);
    // With four bytes the loop stopped before reading another, so there is nothing to give back.
    // Otherwise c is EOF or the first byte that does not continue the character.
    if (bytes.size() < 4) unget(c);
    std::size_t pos = 0;
    const auto decoded = decode_utf8(bytes, pos);
    if (!decoded || pos != bytes.size()) return fail("not UTF-8");
    const auto code = unicode_to_cp437(*decoded);
    if (!code) return fail("a character code page 437 does not have");
    item.value = *code;
    return true;
  }
}

bool ScriptReader::read_command(ScriptItem& item) {
  std::string command;
  for (int c; (c = get()) != '}';) {
    if (c == EOF || c == '\n') return fail("unclosed {");
    if (command.size() == kMaxScriptCommand) return fail("a command longer than 4096 bytes");
    command += static_cast<char>(c);
  }
  const std::string_view text = command;
  if (text.starts_with('#')) {
    comment_ = true;
    return true;
  }
  if (text.starts_with("shot ") && text.size() > 5) {
    item.kind = ScriptItem::kShot;
    item.file = command.substr(5);
    return true;
  }
  if (text.starts_with("picture ") && text.size() > 8) {
    item.kind = ScriptItem::kPicture;
    item.file = command.substr(8);
    return true;
  }
  if (text == "pending" || text.starts_with("pending ")) {
    // A bare "pending" has 7 characters, so min() keeps the start within the text, where substr(8)
    // would throw. The empty number then fails below.
    const std::string_view number = text.substr(std::min<std::size_t>(text.size(), 8));
    // Nine digits at most keep n within an int, and n stops growing once digits is false.
    bool digits = !number.empty() && number.size() <= 9;
    int n = 0;
    for (const char c : number) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) n = n * 10 + (c - '0');
    }
    if (!digits) return fail("{pending N} needs a number (0 to 999999999)");
    item.kind = ScriptItem::kPending;
    item.value = n;
    return true;
  }
  return fail("unknown command (use {shot FILE}, {picture FILE} or {pending N})");
}

bool ScriptFile::open(const char* path, std::string& error, bool& unreadable) {
  unreadable = true;
  // The old reader goes first, as it refers to the file_ or text_ that is replaced next.
  reader_.reset();
  text_.clear();
  file_ = open_input_file(path, nullptr, &error);
  if (!file_) return false;
  return check(error, unreadable);
}

bool ScriptFile::open_stream(const char* path, std::string& error, bool& unreadable) {
  unreadable = true;
  reader_.reset();
  text_.clear();
  file_.reset();
  const bool from_input = std::string_view(path) == "-";
  // Opened once, whatever it is: a pipe's writer may be waiting for this very opening.
  bool regular = false;
  InputFile named = from_input ? nullptr : open_stream_file(path, &regular, &error);
  if (!from_input && !named) return false;
  // A regular file can be rewound after the check, so it is read in place. Anything else is
  // gathered in text_, with file_ left null so that check() picks the text.
  if (regular) {
    file_ = std::move(named);
    return check(error, unreadable);
  }
  std::FILE* stream = from_input ? stdin : named.get();
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
    if (text_.size() + n > kMaxStreamedScript) {
      error = "longer than 16 MiB";
      return false;
    }
    text_.append(buffer, n);
  }
  if (std::ferror(stream)) {
    error = "read error";
    return false;
  }
  return check(error, unreadable);
}

bool ScriptFile::open_text(std::string text, std::string& error) {
  reader_.reset();
  file_.reset();
  text_ = std::move(text);
  bool unreadable = false;
  return check(error, unreadable);
}

bool ScriptFile::check(std::string& error, bool& unreadable) {
  ScriptItem item;
  ScriptReader whole = file_ ? ScriptReader(file_.get()) : ScriptReader(text_);
  while (whole.next(item)) {
  }
  if (!whole.error().empty()) {
    unreadable = false;
    error = whole.error();
    return false;
  }
  // Both readers share the one position of file_, so the rewind comes after the first has finished
  // and before the second reads.
  if (file_ && std::fseek(file_.get(), 0, SEEK_SET) != 0) {
    error = "cannot read the script again";
    return false;
  }
  reader_ = file_ ? std::make_unique<ScriptReader>(file_.get())
                  : std::make_unique<ScriptReader>(std::string_view(text_));
  return true;
}

bool parse_script(std::string_view text, std::vector<ScriptItem>& items, std::string& error) {
  items.clear();
  ScriptReader reader(text);
  for (ScriptItem item; reader.next(item);) items.push_back(std::move(item));
  error = reader.error();
  return error.empty();
}

std::string write_script_keys(const std::vector<ScriptItem>& items) {
  std::string text;
  for (const ScriptItem& item : items) {
    if (item.kind == ScriptItem::kPending) text += "{pending " + std::to_string(item.value) + "}";
    if (item.kind == ScriptItem::kKey) append_script_key(text, item.value);
  }
  return text;
}

void append_script_key(std::string& script, int code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The backslash is printable, so its case must come before the range below, which would write it
  // bare.
  if (code == 13) {
    script += "\\r\n";  // the line end is ignored on reading: a recording reads in lines
  } else if (code == 27) {
    script += "\\e";
  } else if (code == 9) {
    script += "\\t";
  } else if (code == '\\') {
    script += "\\\\";
  } else if (code >= 0x20 && code < 0x7F && code != '{' && code != '}') {
    script += static_cast<char>(code);
  } else {
    script += "\\x";
    // 130 gives the digits 8 and 2, hence \x82, which reads back as 8 * 16 + 2 = 130.
    script += kHex[(code >> 4) & 15];
    script += kHex[code & 15];
  }
}

}  // namespace zin
