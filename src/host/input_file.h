#pragma once
// Opening the files the program reads (palette maps, the driver file, scripts) so that no
// kind of file can stall it: a FIFO, a device or a folder is refused at once instead of
// being waited on or read without end.
#include <cstdio>
#include <memory>
#include <string>

namespace zin {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading in binary if it is a regular file. Otherwise null, with `missing`
// true when there is no such file and `error` saying why it cannot be read ("not a regular
// file" or the strerror text).
InputFile open_input_file(const char* path, bool* missing = nullptr, std::string* error = nullptr);

// Opens `path`, named on purpose to be read to its end, whatever kind of file it is: a pipe
// or a terminal is waited on as the user asked; a folder is refused ("not a regular file").
// `regular` says whether it is a regular file, which can be read again from its start.
InputFile open_stream_file(const char* path, bool* regular, std::string* error = nullptr);

}  // namespace zin
