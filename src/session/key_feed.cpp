/*
 * Merges script items and typed keys into one queue and decides when each is due. Every query
 * first calls fill, which draws from the reader only as far as needed, and entries leave through
 * take, which keeps from_reader_ and polls_ in step with the queue.
 */
#include "session/key_feed.h"

#include <utility>

namespace zin {

void KeyFeed::add_script(const std::vector<ScriptItem>& items) {
  for (const ScriptItem& item : items) ahead_.push_back({item, false});
}

void KeyFeed::add_typed(int code) { ahead_.push_back({{ScriptItem::kKey, code, {}, 0}, true}); }

bool KeyFeed::fill(std::size_t count) {
  while (!read_all_ && from_reader_ < count) {
    ScriptItem item;
    if (!reader_->next(item)) {
      // The second reader is taken up only after a clean end; after an error the first stays in
      // place, so error() can still report it.
      if (then_ != nullptr && reader_->error().empty()) {
        reader_ = std::exchange(then_, nullptr);
        continue;
      }
      read_all_ = true;
      break;
    }
    // Goes in behind the reader's earlier entries but ahead of the added ones: with one typed key
    // waiting and from_reader_ at 0, the item lands in front of that key.
    ahead_.insert(ahead_.begin() + static_cast<std::ptrdiff_t>(from_reader_),
                  {std::move(item), false});
    ++from_reader_;
  }
  return ahead_.size() >= count;
}

KeyFeed::Entry KeyFeed::take() {
  Entry entry = std::move(ahead_.front());
  ahead_.pop_front();
  if (from_reader_ > 0) --from_reader_;
  polls_ = 0;
  return entry;
}

std::optional<KeyFeed::Entry> KeyFeed::entry_at_wait() {
  while (fill(1)) {
    // A {pending N} the program did not poll for long enough ends here: its key comes now.
    Entry entry = take();
    if (entry.item.kind != ScriptItem::kPending) return entry;
  }
  return std::nullopt;
}

std::optional<ScriptItem> KeyFeed::next_at_wait() {
  auto entry = entry_at_wait();
  if (!entry) return std::nullopt;
  return std::move(entry->item);
}

std::optional<FedKey> KeyFeed::key_at_wait() {
  while (auto entry = entry_at_wait()) {
    if (entry->item.kind == ScriptItem::kKey) return FedKey{entry->item.value, entry->typed};
  }
  return std::nullopt;
}

std::optional<FedKey> KeyFeed::key_at_poll() {
  if (!fill(1)) return std::nullopt;
  if (auto typed = typed_key()) return typed;
  // Not to be used after fill(2) below, whose insertion into the deque can invalidate the
  // reference.
  const Entry& next = ahead_.front();
  if (next.item.kind != ScriptItem::kPending) return std::nullopt;
  // The call after the N counted ones sees the key.
  if (polls_++ < next.item.value) return std::nullopt;
  // The reader puts a key after every {pending N}, unless the file changed under it.
  if (!fill(2) || (from_reader_ > 0 && from_reader_ < 2)) return std::nullopt;
  // Drops the {pending N}. With N = 2, two calls return nothing and the third gets here.
  take();
  const Entry key = take();
  return FedKey{key.item.value, key.typed};
}

std::optional<FedKey> KeyFeed::typed_key() {
  if (!fill(1) || !ahead_.front().typed) return std::nullopt;
  return FedKey{take().item.value, true};
}

bool KeyFeed::counts_key_polls() {
  return fill(1) && ahead_.front().item.kind == ScriptItem::kPending;
}

bool KeyFeed::empty() { return !fill(1); }

const std::string& KeyFeed::error() const {
  static const std::string none;
  return reader_ != nullptr ? reader_->error() : none;
}

}  // namespace zin
