/*
 * Turns the command line into window options, opens one window and runs the program entry in it
 * until the entry returns. The options come first: an optional int holds the exit status when the
 * program must stop and is empty when it may go on, so a refusal comes before a window exists. A
 * session to replay comes from a picture, a script or a journal, at most one of them, and moves
 * into the window with the other options. The screen model holds the window as its device while
 * the entry runs.
 */
#include "apps/window_runner.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/command_line.h"
#include "devices/sdl/sdl_window.h"
#include "host/input_file.h"
#include "host/messages.h"
#include "host/system.h"
#include "pc/cp437.h"
#include "session/journal.h"
#include "session/picture_session.h"
#include "session/script.h"
#include "session/session_log.h"

namespace zin {
namespace {

constexpr int kBadCommandLine = 2;

// Returns the status so that a caller can report and leave in one statement; where the caller
// returns an optional, the int becomes a filled one.
int refuse(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_name(Program::kWindow), what.c_str());
  return kBadCommandLine;
}

// The journal `file`, checked whole, replayed as it is read without the last key (the one
// that ended its session); a status when it cannot be.
std::optional<int> resume_from(const std::filesystem::path& file, WindowOptions& options) {
  std::string error;
  bool unreadable = false;
  auto replay = std::make_unique<ScriptFile>();
  if (!replay->open(file.string().c_str(), error, unreadable))
    return refuse(unreadable ? "cannot read " + file.string() + ": " + error
                             : file.string() + ": " + error);
  replay->reader().keep(ScriptKeep::kAllButLastKey);
  // Handed over only after open succeeded: a refused journal leaves options.replay as it was.
  options.replay = std::move(replay);
  options.replay_name = file.string();
  return std::nullopt;
}

// The window's options from the command line; a status when the program must end now.
std::optional<int> window_options(const CommandLine& line, WindowOptions& options) {
  options.fullscreen = line.fullscreen;
  if (!line.geometry.empty()) {
    options.geometry = parse_geometry(line.geometry);
    if (!options.geometry)
      return refuse("--geometry: expected WIDTHxHEIGHT or WIDTHxHEIGHT+X+Y (at least " +
                    std::to_string(kWindowMinWidth) + "x" + std::to_string(kWindowMinHeight) +
                    "), not " + line.geometry);
  }
  options.place_file = window_place_file();
  options.echo = line.echo;
  // Each bool counts as 0 or 1: a picture with --resume gives 2 and is refused, while none at all
  // gives 0 and passes.
  if (int(!line.picture.empty()) + int(!line.replay.empty()) + int(line.resume) > 1)
    return refuse("a picture, --replay and --resume are each a session: give one");
  const auto folder = journal_folder();
  if (line.resume) {
    std::filesystem::path file = line.resume_file;
    if (file.empty()) {
      // value_or falls back to the still empty path, so the next test catches both a missing
      // folder and a folder without journals.
      if (folder) file = newest_journal(*folder).value_or(file);
      if (file.empty())
        return refuse("--resume: no session journal in " +
                      (folder ? folder->string() : std::string("the state folder")));
    }
    if (auto status = resume_from(file, options)) return status;
  }
  // --replay may name a picture too, and then takes the same path as a picture given as the
  // argument.
  const std::string& picture = !line.picture.empty() ? line.picture : line.replay;
  if (is_picture_name(picture)) {
    OpenedPicture opened;
    std::string error;
    if (!open_picture(picture, opened, &error, true)) return refuse(error);
    options.replay = std::move(opened.session);
    options.replay_name = picture;
    options.opened = std::move(opened.png);
    options.opened_name = picture;
  } else if (!line.picture.empty()) {
    return refuse(line.picture + " is not a picture (PNG); a script is replayed with --replay");
  } else if (!line.replay.empty()) {
    std::string error;
    bool unreadable = false;
    options.replay = std::make_unique<ScriptFile>();
    options.replay_name = line.replay;
    if (!options.replay->open(line.replay.c_str(), error, unreadable))
      return refuse(unreadable ? "cannot read " + line.replay + ": " + error
                               : line.replay + ": " + error);
  }
  if (!line.record.empty()) {
    // With an error code, equivalent returns false instead of throwing when a file is missing, so
    // a new recording file counts as a different one. The test of options.opened keeps a replayed
    // picture from being continued as a script.
    std::error_code ec;
    // Recording into the file being replayed continues it; any other file must be new.
    options.record_continues_replay = !line.replay.empty() && !options.opened &&
                                      std::filesystem::equivalent(line.record, line.replay, ec);
    std::string error;
    options.record = SessionRecorder::open(line.record, options.record_continues_replay, &error);
    if (!options.record) return refuse("cannot record to " + line.record + ": " + error);
  }
  options.keep_journal = !line.no_journal;
  if (line.save_in_pictures) {
    std::string why;
    // Not fatal: without the folder, save_folder stays unset and the start goes on after the
    // message.
    if (const auto pictures = host::user_pictures_folder(&why))
      options.save_folder = *pictures / "Zintavor";
    else
      std::fprintf(stderr, "%s: no pictures folder (%s): saving in the current folder\n",
                   program_name(Program::kWindow), why.c_str());
  }
  return std::nullopt;
}

}  // namespace

int run_window(int argc, char** argv, int (*entry)(), PixelCounter pixels_iterated) {
  set_message_name(program_name(Program::kWindow));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kWindow, argc, argv, command_line)) return *status;
  WindowOptions options;
  if (auto status = window_options(command_line, options)) return *status;
  std::string error;
  auto window = SdlWindow::open(pixels_iterated, std::move(options), &error);
  if (!window) {
    std::fprintf(stderr,
                 "zintavor: cannot open a window, no display (%s); zintavor-headless SCRIPT "
                 "runs scripted sessions without one.\n",
                 error.c_str());
    return 1;
  }
  ScreenModel& model = ScreenModel::instance();
  model.set_device(window.get());
  int status = 0;
  // Goes round only on Reopen, which unwinds out of the entry before status is assigned; a normal
  // return ends the loop.
  for (;;) {
    try {
      status = entry();
      break;
    } catch (const SdlWindow::Reopen&) {
      // A picture was dropped on the window: the program starts again, as a new run would.
      model.reset();
      SessionLog::instance().clear();
      model.set_device(window.get());
    }
  }
  window->program_ended();
  // Detached before the window is destroyed, so that the model is not left pointing at a dead
  // device.
  ScreenModel::instance().set_device(nullptr);
  window.reset();
  return output_status(status);
}

}  // namespace zin
