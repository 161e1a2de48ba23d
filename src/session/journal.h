#pragma once
// The session journal: every window session recorded as --record records it, key by key,
// into a new file of its own, so that a session a mistaken key ended (a mode the driver
// file lacks) can be resumed. The files are the user's state (zintavor/sessions in
// $XDG_STATE_HOME, ~/.local/state by default; %LOCALAPPDATA% on Windows), named by the
// time the session started. Each begins with kJournalMark, so that the clean-up, which
// keeps the newest kJournalsKept by modification time, removes only files it wrote, and
// never one still being written (its writer holds it locked).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/script.h"
#include "session/session_recorder.h"

namespace zin {

inline constexpr std::size_t kJournalsKept = 50;
// A comment, so that a journal stays a script that --replay and zintavor-headless read.
inline constexpr std::string_view kJournalMark = "{# Zintavor session journal}\n";

// Where journals are kept; nothing, and `why` (if given), when the system names no such
// folder.
std::optional<std::filesystem::path> journal_folder(std::string* why = nullptr);

// A new journal in `folder` (made if need be), created without replacing anything and
// locked while it lives. Then the clean-up: of the other journals this program wrote and
// no one is writing, those that hold no key go, and those beyond the newest kJournalsKept
// (this one included). Null and `error` (the system's reason) on failure.
std::unique_ptr<SessionRecorder> start_journal(const std::filesystem::path& folder,
                                               std::filesystem::path* path, std::string* error);

// The journal of a window's session: a new one in journal_folder(), or null after a line on
// standard error that says why none is kept.
std::unique_ptr<SessionRecorder> start_session_journal();

// The files of a journal's name in `folder` (regular files only), oldest first by
// modification time.
std::vector<std::filesystem::path> journals(const std::filesystem::path& folder);

// What --resume takes: the journal last written to that holds a key (a session that read
// none is passed over), or nothing.
std::optional<std::filesystem::path> newest_journal(const std::filesystem::path& folder);

// A session without its last key (and the {pending N} that timed it), and without shots and
// pictures: what --resume replays.
std::vector<ScriptItem> all_but_last_key(std::vector<ScriptItem> items);

}  // namespace zin
