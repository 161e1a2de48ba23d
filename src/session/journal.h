#pragma once
// The session journal: every window session recorded as --record records it, key by key,
// into a new file of its own, so that a session a mistaken key ended (a mode the driver
// file lacks) can be resumed. The files are the user's state (zintavor/sessions in
// $XDG_STATE_HOME, ~/.local/state by default; %LOCALAPPDATA% on Windows), named by the
// time the session started (UTC, so that names sort in time), the newest kJournalsKept kept.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/script.h"
#include "session/session_recorder.h"

namespace zin {

inline constexpr std::size_t kJournalsKept = 50;

// Where journals are kept; nothing when the system names no such folder.
std::optional<std::filesystem::path> journal_folder();

// A new journal in `folder`, created without replacing anything; the journals beyond the
// newest kJournalsKept (this one included) are removed. Null and `error` on failure.
std::unique_ptr<SessionRecorder> start_journal(const std::filesystem::path& folder,
                                               std::filesystem::path* path, std::string* error);

// The journals in `folder`, oldest first (regular files of the journal's names only).
std::vector<std::filesystem::path> journals(const std::filesystem::path& folder);

// A session without its last key (and the {pending N} that timed it), and without shots and
// pictures: what --resume replays.
std::vector<ScriptItem> all_but_last_key(std::vector<ScriptItem> items);

}  // namespace zin
