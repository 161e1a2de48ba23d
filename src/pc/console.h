#pragma once
// The DOS console's keys and cursor, as the program talks to them: formatted output at the
// cursor, line-buffered formatted input, and a text input file stream.
#include <cstddef>
#include <cstdint>
#include <memory>

// Key codes the program tests for.
constexpr int kEnter = 13;
constexpr int kEscape = 27;

// Exit status when the program waits for a key and no device is there to give one.
constexpr int kNoKeyboardStatus = 5;

void clrscr();
// 1-based column and row; a position off the screen is ignored.
void gotoxy(int column, int row);
// Waits for a key; a key without a character code arrives as 0 and then its scan code.
// With no device to wait on, a message and exit status kNoKeyboardStatus.
int getch();
// Non-zero while a key waits; the key stays for the next getch.
int kbhit();
// True while a key is due after a given number of kbhit calls (a replayed session): a
// drawing must then ask kbhit exactly as the one-thread renderer does.
bool key_polls_counted();

// printf to standard output at the cursor; returns the count of characters formatted.
// The bytes also go to Device::output. In graphics mode the text is drawn into the
// framebuffer on a grid of width/8 by height/cell characters, glyphs in index 255 on 0.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// With nothing buffered, formatted input reads one typed line (at most 127 characters),
// echoed at the cursor but not copied to Device::output: Backspace takes back a character,
// Escape the line, Enter ends it; a Tab is kept in the line and echoed as blanks to the next
// column that is a multiple of 8 (counted from 0); keys without a character code and other
// control keys are ignored.

// scanf("%d"): stores the low 16 bits of the number; returns 1 if assigned, else 0.
int con_scanf_int(std::int16_t* value);
// scanf("%s") into a buffer of `size` bytes (word and terminator); returns 1 if assigned.
// A longer word keeps its first size - 1 characters; the rest of it is dropped.
int con_scanf_word(char* buffer, std::size_t size);

// Read-only text stream with C++-style integer extraction (base from the prefix).
// A Ctrl-Z ends the file, as DOS reads text files. Only a regular file is read, and only its
// first kMaxBytes: a FIFO, a device or a folder is a file that cannot be opened (with a line
// on standard error, as for a file that exists but cannot be read), and what lies past the
// limit reads as the end of the file.
class TextInputFile {
 public:
  // A palette of 256 triples takes a few kilobytes.
  static constexpr long kMaxBytes = 1L << 20;

  explicit TextInputFile(const char* name);
  ~TextInputFile();
  TextInputFile(const TextInputFile&) = delete;
  TextInputFile& operator=(const TextInputFile&) = delete;

  TextInputFile& operator>>(std::int16_t& value);
  bool good() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
