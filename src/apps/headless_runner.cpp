#include "apps/headless_runner.h"

#include <cstdio>
#include <string>

#include "apps/command_line.h"
#include "devices/headless/headless_device.h"
#include "host/input_file.h"
#include "host/messages.h"

namespace zin {
namespace {

// A script kept in memory must have a bound: a stream without end would take it all.
constexpr std::size_t kMaxStreamedScript = 16u << 20;

bool read_whole(std::FILE* stream, std::string& text) {
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
    if (text.size() + n > kMaxStreamedScript) return false;
    text.append(buffer, n);
  }
  return !std::ferror(stream);
}

}  // namespace

int run_headless(int argc, char** argv, int (*entry)()) {
  set_message_name(program_name(Program::kHeadless));
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const char* path = command_line.script.c_str();
  const bool from_input = command_line.script == "-";
  const char* shown = from_input ? "standard input" : path;
  std::string error;
  // Opened once, whatever it is: a pipe's writer may be waiting for this very opening.
  bool regular = false;
  InputFile named = from_input ? nullptr : open_stream_file(path, &regular, &error);
  if (!from_input && !named) {
    std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, path, error.c_str());
    return kBadScriptStatus;
  }
  // A pipe or a terminal (or standard input) is read whole first: it cannot be read twice.
  InputFile file = regular ? std::move(named) : nullptr;
  std::string text;
  if (!regular) {
    std::FILE* stream = from_input ? stdin : named.get();
    if (!read_whole(stream, text)) {
      std::fprintf(stderr, "%s: cannot read script %s: %s\n", self, shown,
                   std::ferror(stream) ? "read error" : "longer than 16 MiB");
      return kBadScriptStatus;
    }
  }
  // Checked whole first, so a bad script runs nothing; then read again as the program runs,
  // an item at a time.
  ScriptItem item;
  ScriptReader check = file ? ScriptReader(file.get()) : ScriptReader(text);
  while (check.next(item)) {
  }
  if (!check.error().empty() || (file && std::fseek(file.get(), 0, SEEK_SET) != 0)) {
    std::fprintf(stderr, "%s: %s: %s\n", self, shown,
                 check.error().empty() ? "cannot read the script again" : check.error().c_str());
    return kBadScriptStatus;
  }
  ScriptReader reader = file ? ScriptReader(file.get()) : ScriptReader(text);
  HeadlessDevice device(reader, shown, command_line.raw);
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  model.set_device(nullptr);
  device.end_output();
  return status;
}

}  // namespace zin
