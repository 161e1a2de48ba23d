/*
 * Names, creates, lists and prunes journal files, and trims a recorded session for resuming.
 * journal_name and is_journal_name must agree on one fixed-width form, because journals tells a
 * journal from other regular files by its name and its age by plain string order. start_journal
 * removes old files only once the new one is open, so a failed start deletes nothing.
 */
#include "session/journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "host/system.h"

namespace zin {
namespace fs = std::filesystem;
namespace {

constexpr char kSuffix[] = ".script";
// "2026-12-25T23-22-10.123-00.script": the start time to the millisecond, and a number for
// sessions started in the same millisecond.
constexpr std::size_t kNameLength = 26 + sizeof kSuffix - 1;

// Zero padding keeps the fields at a fixed width, so names sort by time and then by n; n must stay
// below 100.
std::string journal_name(std::chrono::system_clock::time_point when, int n) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02dT%02d-%02d-%02d.%03d-%02d%s", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()), n, kSuffix);
  return name;
}

bool is_journal_name(const std::string& name) {
  if (name.size() != kNameLength || !name.ends_with(kSuffix)) return false;
  for (std::size_t i = 0; i < 26; ++i) {
    const char c = name[i];
    const bool digit = c >= '0' && c <= '9';
    const bool mark = i == 10   ? c == 'T'
                      : i == 19 ? c == '.'
                                : (i == 4 || i == 7 || i == 13 || i == 16 || i == 23) && c == '-';
    if (!digit && !mark) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> journal_folder() {
  const auto state = host::user_state_folder("zintavor");
  if (!state) return std::nullopt;
  return *state / "sessions";
}

std::vector<fs::path> journals(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // A folder that cannot be opened gives an empty list; an error while stepping on ends the
  // listing with what was found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // A link or a folder of a journal's name is not ours to read or remove.
    if (it->symlink_status(error).type() != fs::file_type::regular) continue;
    if (is_journal_name(it->path().filename().string())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::unique_ptr<SessionRecorder> start_journal(const fs::path& folder, fs::path* path,
                                               std::string* error) {
  std::error_code made;
  // True only when the folder was created just now, so an existing folder keeps the permissions it
  // has.
  if (fs::create_directories(folder, made))
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, made);
  const auto now = std::chrono::system_clock::now();
  std::unique_ptr<SessionRecorder> journal;
  // The time is taken once, so tries differ only in n: -00, then -01. Failures other than a taken
  // name end the search at once.
  for (int n = 0; n < 100 && !journal; ++n) {
    *path = folder / journal_name(now, n);
    journal = SessionRecorder::open(path->string(), false, error);
    if (!journal && !error->starts_with("the file exists")) return nullptr;
  }
  if (!journal) return nullptr;
  const std::vector<fs::path> all = journals(folder);
  // Adding on the left avoids unsigned wrap below 50 files. With 52 files, i takes 0 and 1: the
  // two oldest go.
  for (std::size_t i = 0; i + kJournalsKept < all.size(); ++i) {
    std::error_code ignored;
    fs::remove(all[i], ignored);
  }
  return journal;
}

std::vector<ScriptItem> all_but_last_key(std::vector<ScriptItem> items) {
  // Filtering comes first, or a trailing shot would be popped instead of the key: a{pending
  // 5}b{shot f} becomes a.
  std::erase_if(items, [](const ScriptItem& item) {
    return item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture;
  });
  if (!items.empty()) items.pop_back();  // the reader ends every script on a key
  if (!items.empty() && items.back().kind == ScriptItem::kPending) items.pop_back();
  return items;
}

}  // namespace zin
