#pragma once
// The key script of the headless device. Every character is one key, its code page 437
// code (UTF-8 in the script is mapped to code page 437), except:
//   \r Enter, \e Escape, \t Tab, \\ a backslash, \xHH the code HH;
//   a line feed, which is ignored, so scripts can be laid out in lines;
//   {shot FILE}  write the screen when the program next waits for a key;
//   {picture FILE}  write the last finished picture (no zoom box, no read-out) then;
//   {pending N}  the key that follows becomes pending once the program has asked kbhit N
//                more times (the next kbhit after those N sees it), instead of when the
//                program waits for it.
#include <string>
#include <string_view>
#include <vector>

namespace zin {

struct ScriptItem {
  enum Kind { kKey, kShot, kPicture, kPending } kind;
  int value = 0;     // the key code, or N of {pending N}
  std::string file;  // of {shot FILE} and {picture FILE}
};

// False, with `error` naming the line, for a script that breaks these rules.
bool parse_script(std::string_view text, std::vector<ScriptItem>& items, std::string& error);

}  // namespace zin
