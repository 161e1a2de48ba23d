#pragma once
#include <string>

// The name that messages on standard error start with: the running program's own, as its
// runner sets it, so that zintavor-headless's say zintavor-headless.
namespace zin {

// `name` must outlive every message; "zintavor" until set.
void set_message_name(const char* name);
const char* message_name();

// Writes "NAME: " and the formatted text, and a line end, to standard error, and keeps the
// text: a window can show the last one when the program ends on an error.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void report(const char* format, ...);
std::string last_report();

}  // namespace zin
