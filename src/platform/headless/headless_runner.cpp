#include "platform/headless/headless_runner.h"

#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/headless/headless_device.h"

namespace zin {
namespace {

bool read_script(const char* path, std::string& text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

int run_headless(int argc, char** argv, int (*entry)()) {
  CommandLine command_line;
  if (auto status = parse_command_line(Program::kHeadless, argc, argv, command_line))
    return *status;
  const char* self = program_name(Program::kHeadless);
  const char* path = command_line.script.c_str();
  std::string text;
  if (!read_script(path, text)) {
    std::fprintf(stderr, "%s: cannot read script %s\n", self, path);
    return 2;
  }
  std::vector<ScriptItem> script;
  std::string error;
  if (!parse_script(text, script, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", self, path, error.c_str());
    return 2;
  }
  HeadlessDevice device(std::move(script));
  ScreenModel& model = ScreenModel::instance();
  model.set_device(&device);
  const int status = entry();
  model.set_device(nullptr);
  std::fflush(stdout);
  return status;
}

}  // namespace zin
