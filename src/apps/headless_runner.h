#pragma once
// The runner of zintavor-headless: `PROGRAM [OPTIONS] SCRIPT` runs the program entry with the
// keys of SCRIPT (format in script.h) and returns the entry's status. --help and --version:
// status 0. Bad arguments or a script that cannot be read or parsed: a message and status 2. The
// program waiting for a key after the script's last: status 3, "script ended". A shot that cannot
// be written: 4. Standard output that could not be written: 6, in place of the others.
namespace zin {

int run_headless(int argc, char** argv, int (*entry)());

}  // namespace zin
