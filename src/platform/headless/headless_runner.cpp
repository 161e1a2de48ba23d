#include "platform/headless/headless_runner.h"

#include <cstdio>
#include <string>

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
  const char* self = argc > 0 && argv[0] != nullptr ? argv[0] : "zintavor-headless";
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCRIPT\n", self);
    return 2;
  }
  std::string text;
  if (!read_script(argv[1], text)) {
    std::fprintf(stderr, "%s: cannot read script %s\n", self, argv[1]);
    return 2;
  }
  std::vector<ScriptItem> script;
  std::string error;
  if (!parse_script(text, script, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", self, argv[1], error.c_str());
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
