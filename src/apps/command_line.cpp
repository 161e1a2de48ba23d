/*
 * Turns argv into a CommandLine for either program, or into an exit status when the run must end
 * at once. parse_command_line registers one program's options with CLI11, binds them to the fields
 * of the caller's CommandLine, then parses and checks what the library lets through. Help and
 * version go to standard output with status 0; refusals go through refuse to standard error with
 * status 2. The string constants make up the footers of the help text, so a change to keys, script
 * syntax or statuses elsewhere has to be repeated in them.
 */
#include "apps/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#ifndef ZIN_VERSION
#define ZIN_VERSION "unknown"
#endif

namespace zin {
namespace {

constexpr int kBadCommandLine = 2;

int refuse(Program program, const std::string& what) {
  const char* name = program_name(program);
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name, what.c_str(), name);
  return kBadCommandLine;
}

const char* kFilesNote =
    "SUPERVGA.BGI and the palettes are looked for in the current folder, then in\n"
    "$XDG_DATA_HOME/zintavor (~/.local/share/zintavor), each $XDG_DATA_DIRS folder's\n"
    "zintavor, and last the install's own share/zintavor.\n";

// The keys in brief; zintavor(6) has them all.
const char* kWindowKeys =
    "Keys (the setup screens take lower-case letters only):\n"
    "  Parameter Setup  b i p: type a value, then Enter;  c q o: toggle;  v: video\n"
    "                   mode;  r: reset;  Enter: draw the picture;  x: exit\n"
    "  Typed entries    Backspace: take back a character;  Escape: clear the line\n"
    "  Zoom box         + -: shrink, grow;  4 6 8 2: move;  Enter: accept;\n"
    "                   x: accept and draw at once;  Escape: discard\n"
    "  Window           F1: these keys;  Print Screen: save the screen;  F12: save\n"
    "                   the picture;  F11, Alt+Enter: full screen\n"
    "  Mouse            in the zoom box, drag: size and move it;  wheel: + -;\n"
    "                   double click: Enter;  a picture dropped on the window opens it\n";

// One status a line, as the man pages and the README list them.
const char* kWindowStatuses =
    "Exit status:\n"
    "  0    the program ended (x on the setup screen, or the window was closed)\n"
    "  1    no window could be opened (no display)\n"
    "  2    a bad command line\n"
    "  5    the program waited for a key with no keyboard attached\n"
    "  6    standard output could not be written (it takes the place of 0)\n"
    "  7    the display was lost (its X server ended, or the window was destroyed)\n"
    "  255  graphics could not be opened: the driver file is missing or unusable, or\n"
    "       it lacks the chosen mode\n";

// Backslashes are doubled for C++: the reader of the help sees \r for Enter and two backslashes
// for a literal one.
const char* kScriptFormat =
    "Script: each character is a key as typed, except \\r Enter, \\e Escape, \\t Tab,\n"
    "\\\\ a backslash, \\xHH the code HH; line ends are ignored. {shot FILE} writes the\n"
    "screen, {picture FILE} the last finished picture, {pending N} makes the next key\n"
    "pending during drawing. Example, drawing and saving a picture:\n"
    "  printf '%s' '\\r{shot p.png}\\ex' | zintavor-headless -\n";

const char* kHeadlessStatuses =
    "Exit status:\n"
    "  0    the program ended\n"
    "  2    a bad command line, or a script that cannot be read or parsed\n"
    "  3    the script ended while the program waited for a key\n"
    "  4    a shot could not be written\n"
    "  5    the program waited for a key with no keyboard attached\n"
    "  6    standard output could not be written (in place of 0, 3 or 4)\n"
    "  255  graphics could not be opened: the driver file is missing or unusable, or\n"
    "       it lacks the chosen mode\n";

// The options hold references into out, so it must stay alive and in place until the parse is
// over.
void describe_window(CLI::App& app, CommandLine& out) {
  app.description("Zintavor: an interactive 256-colour fractal explorer in a window.");
  // As with most GNU tools, an option given twice takes its last value.
  app.add_option("--record", out.record, "write every key the program reads to FILE, as a script")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--replay", out.replay, "type the keys of the script FILE, then hand over")
      ->type_name("FILE")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--fullscreen", out.fullscreen, "start in full screen");
  app.add_option("--geometry", out.geometry,
                 "the window's size and place; otherwise where it stood last time")
      ->type_name("WxH[+X+Y]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--echo", out.echo, "copy all the program's output to standard output");
  // Pictures and the session journal.
  app.add_option("FILE", out.picture, "a saved picture (PNG) to open: its session is replayed")
      ->type_name("");
  app.add_flag("--no-journal", out.no_journal, "keep no journal of this session");
  app.add_flag("--save-in-pictures", out.save_in_pictures,
               "save pictures and screenshots in the pictures folder's Zintavor, not the "
               "current folder (the desktop entry gives it)");
  // The FILE is optional, so a bare --resume leaves resume_file empty, just as if the option were
  // absent; parse_command_line sets out.resume from the count to tell the two apart.
  app.add_option("--resume", out.resume_file,
                 "replay the newest journal (or FILE) but its last key, then hand over")
      ->type_name("[=FILE]")
      ->expected(0, 1);
  app.footer(std::string(kFilesNote) + "\n" + kWindowKeys + "\n" + kWindowStatuses +
             "\nSee zintavor(6) for the keys and files, zintavor-headless(6) for scripts.\n");
}

void describe_headless(CLI::App& app, CommandLine& out) {
  app.description(
      "Runs Zintavor without a window: the keys come from SCRIPT, and {shot FILE} in it\n"
      "writes the screen to FILE.");
  // Operands fill in the order they are added here, SCRIPT before OUT: --poster 640x480 a.png
  // b.png gives script a.png and poster_out b.png.
  app.add_option("SCRIPT", out.script,
                 "the keys to type (below), - to read them from standard input, or a saved "
                 "picture (PNG) whose session is replayed")
      ->type_name("")
      ->required();
  app.add_flag("--raw", out.raw, "write the program's code page 437 bytes, not UTF-8 rows");
  // Pictures and posters.
  app.add_option("OUT", out.poster_out, "with --poster: the poster's file")->type_name("");
  app.add_option("--then", out.then, "after a picture's session, the keys of SCRIPT")
      ->type_name("SCRIPT");
  app.add_option(
         "--poster", out.poster,
         "draw the picture FILE.png at WIDTHxHEIGHT (up to 32767 each), in its proportions, "
         "into OUT.png; WIDTHx or xHEIGHT take the other side from them")
      ->type_name("WIDTHxHEIGHT");
  app.footer(std::string(kFilesNote) + "\n" + kScriptFormat + "\n" + kHeadlessStatuses +
             "\nSee zintavor-headless(6) for scripts, zintavor(6) for the keys they type.\n");
}

}  // namespace

const char* program_name(Program program) {
  return program == Program::kHeadless ? "zintavor-headless" : "zintavor";
}

const char* program_version() { return ZIN_VERSION; }

std::optional<int> parse_command_line(Program program, int argc, char** argv, CommandLine& out) {
  // Clears values from an earlier use of out; the checks after the parse take an empty string to
  // mean not given.
  out = CommandLine{};
  CLI::App app{"", program_name(program)};
  // Unknown words are collected, not thrown, so the first of them can be named plainly.
  app.allow_extras();
  // Otherwise a word beginning with a slash, such as the path /tmp/a.png, could be taken for an
  // option.
  app.allow_windows_style_options(false);
  app.set_help_flag("-h,--help", "print this help, then exit");
  app.set_version_flag("--version", std::string(program_name(program)) + " " + ZIN_VERSION,
                       "print the name and version, then exit");
  // Only the chosen program's options exist in app, so zintavor --raw is refused as unknown.
  if (program == Program::kHeadless) {
    describe_headless(app, out);
  } else {
    describe_window(app, out);
  }

  // An unknown word is named before anything else the line lacks: it is the likelier typo.
  auto first_extra = [&app]() -> std::optional<std::string> {
    for (const std::string& word : app.remaining()) {
      if (word == "--") continue;  // the parser keeps the end-of-options mark among extras
      // A lone - is an operand, not an option: it reads "unexpected argument -", where --bogus
      // reads "unknown option --bogus".
      const bool option = word.size() > 1 && word[0] == '-';
      return (option ? "unknown option " : "unexpected argument ") + word;
    }
    return std::nullopt;
  };
  // Help and version requests derive from ParseError in CLI11, so their handlers come first; after
  // the general one, --help would end as a bad command line with status 2.
  try {
    app.parse(argc > 0 ? argc : 0, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    // A line may fail for a missing operand while it also holds an unknown word: zintavor-headless
    // --bogus has no SCRIPT, yet the message names --bogus. Without leftover words the library's
    // own text is used.
    return refuse(program, first_extra().value_or(error.what()));
  }
  // With extras allowed, a parse succeeds despite unknown words, so they are refused here.
  if (auto extra = first_extra()) return refuse(program, *extra);
  // An empty value, as in --record '', would look like an option not given. The program is tested
  // first because CLI11 throws when asked for an option that was never added, and the headless
  // program adds neither.
  for (const char* name : {"--record", "--replay"}) {
    if (program == Program::kWindow && app.count(name) > 0 &&
        app.get_option(name)->as<std::string>().empty())
      return refuse(program, std::string(name) + " needs a FILE");
  }
  // The required() mark catches a SCRIPT left out; this catches one given as an empty string.
  if (program == Program::kHeadless && out.script.empty())
    return refuse(program, "SCRIPT is empty");
  out.resume = program == Program::kWindow && app.count("--resume") > 0;
  if (program == Program::kHeadless && !out.poster.empty() && out.poster_out.empty())
    return refuse(program, "--poster needs FILE.png and OUT.png");
  // OUT is registered whether or not --poster is given, so a second operand parses: a.txt b.txt
  // without --poster is refused here, naming b.txt.
  if (program == Program::kHeadless && out.poster.empty() && !out.poster_out.empty())
    return refuse(program, "unexpected argument " + out.poster_out);
  return std::nullopt;
}

}  // namespace zin
