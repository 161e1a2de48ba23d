#pragma once
// apps/: the three programs' main()s, their runners and the command line.
// The command lines of zintavor and zintavor-headless: one parser, GNU-style options.
#include <optional>
#include <string>

namespace zin {

struct CommandLine {
  std::string script;       // zintavor-headless: the SCRIPT operand
  std::string record;       // --record FILE (window)
  std::string replay;       // --replay FILE (window)
  bool fullscreen = false;  // --fullscreen (window)
  std::string geometry;     // --geometry WxH+X+Y (window)
  bool echo = false;        // --echo (window)
  bool raw = false;         // --raw (headless): the output as code page 437 bytes
  // Saved pictures, sessions and posters.
  std::string picture;      // zintavor: the FILE.png operand, opened as --replay opens it
  std::string then;         // zintavor-headless --then SCRIPT: keys after a picture's session
  std::string poster;       // zintavor-headless --poster WIDTHxHEIGHT
  std::string poster_out;   // zintavor-headless: OUT.png after FILE.png with --poster
  bool no_journal = false;  // zintavor --no-journal
  bool resume = false;      // zintavor --resume[=FILE]
  std::string resume_file;  // its FILE; empty for the newest journal
  // zintavor --save-in-pictures, which the desktop entry gives: saves in Pictures/Zintavor.
  bool save_in_pictures = false;
};

enum class Program { kWindow, kHeadless };

// Parses argv. Returns an exit status when the program must end now (--help/--version:
// text on stdout, 0; unknown option / missing argument: one line on stderr naming it,
// then the usage hint, 2); std::nullopt to run with `out` filled in.
std::optional<int> parse_command_line(Program program, int argc, char** argv, CommandLine& out);

// "zintavor" or "zintavor-headless", as messages name the program.
const char* program_name(Program program);

// The version the build gives, e.g. "0.1.0".
const char* program_version();

}  // namespace zin
