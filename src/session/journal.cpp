/*
 * Names, lists, prunes and picks the journal files of past sessions. start_session_journal finds
 * the folder and passes it to start_journal, which opens a new file under an unused name and only
 * then prunes the older ones. Both the pruning and newest_journal walk the oldest-first list from
 * journals backwards, and both read one byte more than kJournalMark to tell a journal that holds
 * something from one with the mark alone.
 */
#include "session/journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

#include "host/file_writer.h"
#include "host/input_file.h"
#include "host/messages.h"
#include "host/system.h"

namespace zin {
namespace fs = std::filesystem;
namespace {

constexpr char kSuffix[] = ".script";
// "2026-12-25T23-22-10.123-00.script": the start time to the millisecond, and a number for
// sessions started in the same millisecond.
constexpr std::size_t kNameLength = 26 + sizeof kSuffix - 1;

std::string journal_name(std::chrono::system_clock::time_point when, int n) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  // Broken down in UTC, so a change of time zone or daylight saving between sessions does not
  // disturb the order of the names.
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
    // The places are those of the sample name above: 4 and 7 in the date, 10 the T, 13 and 16 in
    // the time, 19 before the milliseconds, 23 before the number.
    const bool mark = i == 10   ? c == 'T'
                      : i == 19 ? c == '.'
                                : (i == 4 || i == 7 || i == 13 || i == 16 || i == 23) && c == '-';
    if (!digit && !mark) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> journal_folder(std::string* why) {
  const auto state = host::user_state_folder("zintavor", why);
  if (!state) return std::nullopt;
  return *state / "sessions";
}

std::vector<fs::path> journals(const fs::path& folder) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code error;
  // A folder that is missing or cannot be read gives an empty list; an error part way ends the
  // loop with what was found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // A link or a folder of a journal's name is not ours to read or remove.
    std::error_code ignored;
    if (it->symlink_status(ignored).type() != fs::file_type::regular) continue;
    if (!is_journal_name(it->path().filename().string())) continue;
    const fs::file_time_type written = it->last_write_time(ignored);
    // A file whose time cannot be read, such as one removed since it was listed, is left out.
    if (!ignored) found.emplace_back(written, it->path());
  }
  // Pairs compare by time first, then by path, so files with equal times still come in a fixed
  // order.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (auto& [written, path] : found) paths.push_back(std::move(path));
  return paths;
}

std::optional<fs::path> newest_journal(const fs::path& folder) {
  const std::vector<fs::path> all = journals(folder);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const InputFile file = open_input_file(it->string().c_str(), nullptr, nullptr);
    if (!file) continue;
    // With a mark of 29 bytes this asks for 30: a marked journal that yields only 29 holds no key,
    // and a 30th byte shows there is more. The resize to the count read keeps the padding of a
    // short file out of the test.
    std::string head(kJournalMark.size() + 1, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    // One written before journals had the mark is a session all the same.
    if (head.size() > (head.starts_with(kJournalMark) ? kJournalMark.size() : 0)) return *it;
  }
  return std::nullopt;
}

std::unique_ptr<SessionRecorder> start_journal(const fs::path& folder, fs::path* path,
                                               std::string* error) {
  std::error_code made;
  // True only when a folder was made, so the permissions of one that already existed are left as
  // the user set them.
  if (fs::create_directories(folder, made)) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
  }
  if (made) {
    *error = made.message();
    return nullptr;
  }
  const auto now = std::chrono::system_clock::now();
  std::unique_ptr<SessionRecorder> journal;
  // Numbers stop at 99 because is_journal_name accepts names of one length only; a third digit
  // would hide the file from journals.
  for (int n = 0; n < 100 && !journal; ++n) {
    *path = folder / journal_name(now, n);
    journal = SessionRecorder::open(path->string(), false, error, kJournalMark);
    // Only a name already taken is worth another number. The test is on the message text, so it
    // depends on the wording SessionRecorder::open uses.
    if (!journal && !error->starts_with("the file exists")) return nullptr;
  }
  if (!journal) return nullptr;
  // Newest first; this one counts among those kept, and is locked.
  const std::vector<fs::path> all = journals(folder);
  std::size_t kept = 1;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (*it == *path) continue;
    // A journal with the mark alone goes without being counted. Since kept starts at 1 for the new
    // file, the next 49 that hold more raise it to 50 and stay; the one after makes it 51 and
    // goes.
    remove_unused_file(*it, kJournalMark.size() + 1, [&](std::string_view head) {
      if (!head.starts_with(kJournalMark)) return false;
      return head.size() == kJournalMark.size() || ++kept > kJournalsKept;
    });
  }
  return journal;
}

std::unique_ptr<SessionRecorder> start_session_journal() {
  std::string why;
  const auto folder = journal_folder(&why);
  if (!folder) {
    std::fprintf(stderr, "%s: no session journal is kept: %s\n", message_name(), why.c_str());
    return nullptr;
  }
  std::filesystem::path path;
  std::string error;
  auto journal = start_journal(*folder, &path, &error);
  // The session runs on without one: a journal is a help, not the program's business.
  if (!journal)
    std::fprintf(stderr, "%s: no session journal in %s: %s\n", message_name(),
                 folder->string().c_str(), error.c_str());
  return journal;
}

std::vector<ScriptItem> all_but_last_key(std::vector<ScriptItem> items) {
  // Shots and pictures go first, so that the last item left is the key to drop. For example key A,
  // {pending 5}, key B, shot becomes A, {pending 5}, B, and then just A.
  std::erase_if(items, [](const ScriptItem& item) {
    return item.kind == ScriptItem::kShot || item.kind == ScriptItem::kPicture;
  });
  if (!items.empty()) items.pop_back();  // the reader ends every script on a key
  if (!items.empty() && items.back().kind == ScriptItem::kPending) items.pop_back();
  return items;
}

}  // namespace zin
