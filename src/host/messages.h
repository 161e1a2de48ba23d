#pragma once
// What the program says on its standard streams: the name that messages on standard error
// start with (the running program's own, as its runner sets it, so that zintavor-headless's
// say zintavor-headless), and standard output written so that a failure is not lost.
//
// report() keeps the last message too: a window can show it when the program ends on an error.
#include <string>
#include <string_view>

namespace zin {

// `name` must outlive every message; "zintavor" until set.
void set_message_name(const char* name);
const char* message_name();

// Exit status when standard output could not be written (a full disk, a closed pipe).
inline constexpr int kOutputFailedStatus = 6;

// Writes `bytes` to standard output and flushes them; the first failure is kept.
void write_standard_output(std::string_view bytes);

// `status`, or, after a last flush, kOutputFailedStatus with a message on standard error
// when standard output could not be written: what the program printed is lost, which the
// caller must learn.
int output_status(int status);

// Writes "NAME: " and the formatted text, and a line end, to standard error, and keeps the
// text: a window can show the last one when the program ends on an error.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void report(const char* format, ...);
std::string last_report();

}  // namespace zin
