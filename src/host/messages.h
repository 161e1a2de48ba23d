#pragma once
// The name that messages on standard error start with: the running program's own, as its
// runner sets it, so that zintavor-headless's say zintavor-headless.
namespace zin {

// `name` must outlive every message; "zintavor" until set.
void set_message_name(const char* name);
const char* message_name();

}  // namespace zin
