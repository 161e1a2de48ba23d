/*
 * Creates scratch folders, changes environment variables and runs child processes, with one
 * implementation of run_process for Windows and one for POSIX. Both merge the caller's environment
 * with the overrides, redirect the three standard streams, start the child in the given folder and
 * wait for it, killing it when the limit passes. Both reduce the outcome to one number, where -1
 * is kept apart from the exit statuses. Variables changed through set_environment reach children
 * started later, because the merge reads the environment at each call.
 */
#include "support/process.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>

#include "program_command.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
extern char** environ;
#endif

namespace zin::test {
namespace fs = std::filesystem;

fs::path make_scratch_folder(std::string_view prefix) {
  // Seeded once per process; later calls continue the same sequence, so they try new names.
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / (std::string(prefix) + std::to_string(random() % 100000000000ull));
    // create_directory claims the name atomically: false if it exists already.
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("no free scratch folder name in " + base.string());
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable, as the C runtime defines it.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // The final 1 makes setenv replace an existing value.
  value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
#endif
}

const char* user_data_variable() {
#ifdef _WIN32
  return "APPDATA";
#else
  return "XDG_DATA_HOME";
#endif
}

#ifdef _WIN32
namespace {

// One argument as the C runtime splits a command line: quoted, with the backslashes
// before a quote doubled.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // Always quoting keeps an empty argument or one with spaces as a single word.
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows their meaning. Before a quote, n of
    // them become 2n + 1, the extra one escaping the quote, so one backslash and a quote become
    // three and a quote. Before other characters they stay as they are.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

HANDLE open_for_child(const wchar_t* name, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use it as a standard stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The caller's environment block with `environment` set, names compared without case.
std::wstring environment_block(const Environment& environment) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings ended by an empty one, so each step skips a
    // string and its terminator.
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) entries.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : environment) {
    // The equals sign is part of the compared prefix, so setting PATH leaves PATHEXT alone.
    const std::wstring wide = fs::path(name).wstring() + L'=';
    std::erase_if(entries, [&](const std::wstring& e) {
      return e.size() >= wide.size() && _wcsnicmp(e.c_str(), wide.c_str(), wide.size()) == 0;
    });
    entries.push_back(wide + fs::path(value).wstring());
  }
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  return block + L'\0';
}

}  // namespace

int run_process(const fs::path& program, const std::vector<std::string>& args,
                const fs::path& folder, const fs::path& out, const fs::path& err,
                const Environment& environment, int time_limit_seconds) {
  std::wstring block = environment_block(environment);
  // Kept in a modifiable string because CreateProcessW may write to its command line buffer.
  std::wstring line;
  append_quoted(line, program.wstring());
  for (const std::string& a : args) {
    line += L' ';
    append_quoted(line, fs::path(a).wstring());
  }
  HANDLE in = open_for_child(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out_file = open_for_child(out.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err_file = err.empty() ? GetStdHandle(STD_ERROR_HANDLE)
                                : open_for_child(err.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_file;
  startup.hStdError = err_file;
  PROCESS_INFORMATION child{};
  const bool started =
      in != INVALID_HANDLE_VALUE && out_file != INVALID_HANDLE_VALUE &&
      err_file != INVALID_HANDLE_VALUE &&
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, block.data(), folder.c_str(), &startup, &child);
  // The child has its own inherited copies by now, so the parent's can go whether or not the start
  // worked.
  for (HANDLE h : {in, out_file}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // With an empty err the handle is the caller's own standard error, which must stay open.
  if (!err.empty() && err_file != INVALID_HANDLE_VALUE) CloseHandle(err_file);
  if (!started) return -1;
  const DWORD limit =
      time_limit_seconds > 0 ? static_cast<DWORD>(time_limit_seconds) * 1000 : INFINITE;
  if (WaitForSingleObject(child.hProcess, limit) == WAIT_TIMEOUT) {
    TerminateProcess(child.hProcess, 128 + 9);  // as a SIGKILL would be reported
    // Termination is asynchronous; this second wait makes sure the process has ended before its
    // exit code is read.
    WaitForSingleObject(child.hProcess, INFINITE);
  }
  // Masking to one byte keeps the result within 0 to 255, so it cannot be mistaken for the -1 of a
  // failed start; 137 passes through unchanged.
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // Exit statuses are one byte on the systems the program came from.
  return static_cast<int>(code & 0xFF);
}
#else
int run_process(const fs::path& program, const std::vector<std::string>& args,
                const fs::path& folder, const fs::path& out, const fs::path& err,
                const Environment& environment, int time_limit_seconds) {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    // A variable is dropped only if the name matches and an equals sign follows, so overriding
    // HOME does not remove HOMEPAGE. The index is in range because the whole name has already
    // matched.
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& v) {
      return std::strncmp(*e, v.first.c_str(), v.first.size()) == 0 && (*e)[v.first.size()] == '=';
    });
    if (!replaced) variables.emplace_back(*e);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  // Pointers are taken only once variables is complete, since growing it could move the strings
  // and leave them dangling. The same order holds for words and argv below.
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the child in the order added, so relative out and err paths are resolved inside
  // folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = command_for(program.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // spawnp: an emulator's name is looked up in PATH.
  const int error =
      posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  // With a limit, the child is polled about once a millisecond: 60 seconds means a kill at count
  // 60000. The equality sends the signal once, and a later poll collects the status. Without a
  // limit waitpid blocks, so the kill is not reached while the child runs.
  for (long waited_ms = 0;; ++waited_ms) {
    const pid_t done = waitpid(pid, &status, time_limit_seconds > 0 ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0) return -1;
    if (waited_ms == time_limit_seconds * 1000L) kill(pid, SIGKILL);
    usleep(1000);
  }
  // An exit with 3 gives 3; a child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

}  // namespace zin::test
