#include "platform/session_recorder.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zin {

std::string script_key(int code) {
  switch (code) {
    case 13:
      return "\\r\n";
    case 27:
      return "\\e";
    case 9:
      return "\\t";
    case '\\':
      return "\\\\";
    case '{':
      break;
    default:
      if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  }
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", code & 0xFF);
  return escaped;
}

std::unique_ptr<SessionRecorder> SessionRecorder::open(const std::string& path, bool continue_file,
                                                       std::string* error) {
#ifdef _WIN32
  // _wopen would follow a link (a reparse point); a new file cannot be one, as _O_EXCL
  // refuses any name that exists, a dangling link included.
  const std::filesystem::path name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (continue_file && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    *error = "the file is a link, which is not followed";
    return nullptr;
  }
  const int flags =
      _O_WRONLY | _O_BINARY | _O_NOINHERIT | (continue_file ? _O_APPEND : _O_CREAT | _O_EXCL);
  const int fd = _wopen(name.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
  const int flags =
      O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (continue_file ? O_APPEND : O_CREAT | O_EXCL);
  const int fd = ::open(path.c_str(), flags, 0644);
#endif
  if (fd < 0) {
    *error = errno == EEXIST ? "the file exists (a recording continues only the file it replays)"
                             : std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<SessionRecorder>(new SessionRecorder(fd));
}

#ifdef _WIN32
SessionRecorder::~SessionRecorder() { _close(fd_); }
#else
SessionRecorder::~SessionRecorder() { ::close(fd_); }
#endif

void SessionRecorder::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
#ifdef _WIN32
    const int n = _write(fd_, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the rest of the recording, not the session
    done += static_cast<std::size_t>(n);
  }
}

void SessionRecorder::polled(bool key_arrived) {
  if (key_arrived && pending_ < 0) {
    pending_ = polls_;
    polls_ = 0;
  } else {
    ++polls_;
  }
}

void SessionRecorder::key_read(int code, bool write_it) {
  std::string text;
  if (pending_ >= 0) {
    text = "{pending " + std::to_string(pending_) + "}";
    pending_ = -1;
  } else {
    // The replay gives a key the program waits for when it waits, and counts afresh.
    polls_ = 0;
  }
  text += script_key(code) + deferred_;
  deferred_.clear();
  if (write_it) write(text);
}

void SessionRecorder::saved(std::string_view kind, std::string_view file, bool waiting) {
  // Appended piece by piece: "{" + std::string(...) trips GCC 12's -Wrestrict at -O3.
  std::string line = "{";
  line.append(kind).append(" ").append(file).append("}\n");
  if (waiting) {
    write(line);
  } else {
    deferred_ += line;
  }
}

}  // namespace zin
