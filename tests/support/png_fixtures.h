#pragma once
// PNGs as other tools and hostile files make them, for the tests of what reads them back.
#include <string>

namespace zin::test {

// A chunk of `type` with `data`, its length and checksum made.
std::string png_chunk(const std::string& type, const std::string& data);

// `text` deflated in one zlib stream.
std::string deflated(const std::string& text);

// A copy of the 8-bit indexed PNG `from`, interlaced, with its palette and text chunks, as
// another tool would write it; false when either file cannot be opened.
bool write_interlaced(const std::string& from, const std::string& to);

}  // namespace zin::test
