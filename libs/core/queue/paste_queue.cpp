#include "core/queue/paste_queue.h"

#include <algorithm>
#include <iterator>

namespace qm {

namespace {

bool contains(const std::vector<Id>& ids, const Id& id) {
  return std::ranges::find(ids, id) != ids.end();
}

bool erase_first(std::vector<Id>& ids, const Id& id) {
  auto it = std::ranges::find(ids, id);
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

void erase_every(std::vector<Id>& ids, const Id& id) { std::erase(ids, id); }

void replace_every(std::vector<Id>& ids, const Id& from, const Id& to) {
  std::ranges::replace(ids, from, to);
}

bool always(const auto&) { return true; }
bool is_true(bool changed) { return changed; }

}  // namespace

std::vector<Id> batch_own_pending(const QueueBatch& batch) {
  std::vector<Id> own;
  for (const Id& id : batch.pending)
    if (!contains(batch.borrowed, id)) own.push_back(id);
  return own;
}

// ---- state, always under the state lock ----

QueueEntry PasteQueue::State::make_entry(const Id& clip_id) {
  return QueueEntry{clip_id, ++last_serial};
}

std::optional<std::size_t> PasteQueue::State::index_of_serial(std::uint64_t serial) const {
  auto it = std::ranges::find(entries, serial, &QueueEntry::serial);
  if (it == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(it - entries.begin());
}

std::optional<std::size_t> PasteQueue::State::index_of_clip(const Id& clip_id) const {
  auto it = std::ranges::find(entries, clip_id, &QueueEntry::clip_id);
  if (it == entries.end()) return std::nullopt;
  return static_cast<std::size_t>(it - entries.begin());
}

bool PasteQueue::State::remove_first_entry_of(const Id& clip_id) {
  auto index = index_of_clip(clip_id);
  if (!index) return false;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

bool PasteQueue::State::remove_clip(const Id& clip_id) {
  bool removed =
      std::erase_if(entries, [&](const QueueEntry& e) { return e.clip_id == clip_id; }) > 0;
  if (!batch || !erase_first(batch->pending, clip_id)) return removed;
  erase_every(batch->borrowed, clip_id);
  batch->broken = true;
  return true;
}

bool PasteQueue::State::discard_entry(std::uint64_t serial) {
  auto index = index_of_serial(serial);
  if (!index) return false;
  Id clip_id = entries[*index].clip_id;
  bool first_of_clip = index_of_clip(clip_id) == index;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
  if (!first_of_clip || !batch || !erase_first(batch->pending, clip_id)) return true;
  erase_every(batch->borrowed, clip_id);
  if (batch->pending.empty() && !batch->broken) batch.reset();
  return true;
}

BatchStep PasteQueue::State::remove_entry(const Id& clip_id, std::uint64_t serial) {
  if (auto index = index_of_serial(serial))
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
  if (!batch || !erase_first(batch->pending, clip_id)) return batch_step::NotInBatch{};
  erase_every(batch->borrowed, clip_id);
  auto place = std::ranges::find(batch->order, clip_id);
  std::size_t position =
      place == batch->order.end() ? 0 : static_cast<std::size_t>(place - batch->order.begin()) + 1;
  std::size_t total = batch->order.size();
  if (batch->pending.empty() && !batch->broken) {
    batch.reset();
    return batch_step::Finished{entries.size(), total};
  }
  // A broken batch with nothing pending stays until it is cancelled or the queue is cleared.
  return batch_step::Progress{position, total};
}

bool PasteQueue::State::replace_clip(const Id& old_clip, const Id& new_clip) {
  // Folding a clip into itself changes nothing; taking it out would lose its places.
  if (old_clip == new_clip) return false;
  if (index_of_clip(new_clip) || !batch || !contains(batch->pending, old_clip) ||
      contains(batch->order, new_clip))
    return remove_clip(old_clip);
  for (QueueEntry& entry : entries)
    if (entry.clip_id == old_clip) entry.clip_id = new_clip;
  replace_every(batch->order, old_clip, new_clip);
  replace_every(batch->pending, old_clip, new_clip);
  replace_every(batch->borrowed, old_clip, new_clip);
  return true;
}

BatchStart PasteQueue::State::start_batch(std::span<const Id> form_clips) {
  std::vector<Id> form;
  for (const Id& id : form_clips)
    if (!contains(form, id)) form.push_back(id);
  if (form.empty()) return {};

  BatchStart start{form.size(), 0};
  std::vector<Id> old_own;
  if (batch) old_own = batch_own_pending(*batch);
  batch.reset();
  for (const Id& id : old_own)
    if (!contains(form, id) && remove_first_entry_of(id)) ++start.removed;

  std::vector<QueueEntry> front;
  std::vector<Id> borrowed;
  for (const Id& id : form) {
    auto index = index_of_clip(id);
    if (!index) {
      front.push_back(make_entry(id));
      continue;
    }
    front.push_back(entries[*index]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*index));
    if (!contains(old_own, id)) borrowed.push_back(id);
  }
  entries.insert(entries.begin(), front.begin(), front.end());
  batch = QueueBatch{form, form, std::move(borrowed), false};
  return start;
}

bool PasteQueue::State::cancel_batch() {
  if (!batch || !batch->broken) return false;
  std::vector<Id> own = batch_own_pending(*batch);
  batch.reset();
  for (const Id& id : own) remove_first_entry_of(id);
  return true;
}

bool PasteQueue::State::move_to(std::uint64_t serial, std::size_t position) {
  auto from = index_of_serial(serial);
  if (!from) return false;
  std::size_t to = std::min(std::max<std::size_t>(position, 1), entries.size()) - 1;
  if (to == *from) return false;
  QueueEntry entry = entries[*from];
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*from));
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(to), entry);
  return true;
}

// ---- operations: the state lock for the work, the listeners after its release ----

bool PasteQueue::queue_add_if_absent(const Id& clip_id) {
  return update(
      [&](State& s) {
        if (s.index_of_clip(clip_id)) return false;
        s.entries.push_back(s.make_entry(clip_id));
        return true;
      },
      is_true);
}

QueueEntry PasteQueue::queue_push_front(const Id& clip_id) {
  return update(
      [&](State& s) {
        QueueEntry entry = s.make_entry(clip_id);
        s.entries.insert(s.entries.begin(), entry);
        return entry;
      },
      always<QueueEntry>);
}

void PasteQueue::queue_restore_entry(const QueueEntry& entry) {
  update(
      [&](State& s) {
        if (s.index_of_serial(entry.serial)) return false;
        s.entries.insert(s.entries.begin(), entry);
        // An entry that never came from this queue must not collide with later serials.
        s.last_serial = std::max(s.last_serial, entry.serial);
        return true;
      },
      is_true);
}

void PasteQueue::queue_move_entry(std::uint64_t serial, std::int64_t offset) {
  update(
      [&](State& s) {
        auto from = s.index_of_serial(serial);
        if (!from || offset == 0) return false;
        // Checked without forming the sum, so no offset can wrap around.
        std::size_t distance =
            offset < 0 ? 0 - static_cast<std::size_t>(offset) : static_cast<std::size_t>(offset);
        if (offset < 0 ? distance > *from : distance >= s.entries.size() - *from) return false;
        std::size_t to = offset < 0 ? *from - distance : *from + distance;
        std::swap(s.entries[*from], s.entries[to]);
        return true;
      },
      is_true);
}

BatchStep PasteQueue::queue_remove_entry(const Id& clip_id, std::uint64_t serial) {
  BatchStep step;
  bool changed = false;
  {
    std::lock_guard lock(state_mutex_);
    std::size_t before = state_.entries.size();
    step = state_.remove_entry(clip_id, serial);
    changed = state_.entries.size() != before ||
              !std::holds_alternative<batch_step::NotInBatch>(step);
  }
  if (changed) notify_queue_listeners();
  return step;
}

bool PasteQueue::queue_remove_clip(const Id& clip_id) {
  return update([&](State& s) { return s.remove_clip(clip_id); }, is_true);
}

bool PasteQueue::queue_remove_clips(std::span<const Id> clip_ids) {
  return update(
      [&](State& s) {
        bool removed = false;
        // Most deletions meet an empty queue; a long list then costs nothing per id.
        if (s.entries.empty() && !s.batch) return false;
        for (const Id& id : clip_ids) removed = s.remove_clip(id) || removed;
        return removed;
      },
      is_true);
}

bool PasteQueue::queue_replace_clip(const Id& old_clip, const Id& new_clip) {
  return update([&](State& s) { return s.replace_clip(old_clip, new_clip); }, is_true);
}

void PasteQueue::paste_queue_clear() {
  update(
      [](State& s) {
        if (s.entries.empty() && !s.batch) return false;
        s.entries.clear();
        s.batch.reset();
        return true;
      },
      is_true);
}

bool PasteQueue::queue_contains(const Id& clip_id) const {
  std::lock_guard lock(state_mutex_);
  return state_.index_of_clip(clip_id).has_value();
}

std::size_t PasteQueue::queue_len() const {
  std::lock_guard lock(state_mutex_);
  return state_.entries.size();
}

QueueEntry PasteQueue::queue_append(const Id& clip_id) {
  return update(
      [&](State& s) {
        QueueEntry entry = s.make_entry(clip_id);
        s.entries.push_back(entry);
        return entry;
      },
      always<QueueEntry>);
}

std::size_t PasteQueue::queue_append_many(std::span<const Id> clip_ids) {
  return update(
      [&](State& s) {
        for (const Id& id : clip_ids) s.entries.push_back(s.make_entry(id));
        return clip_ids.size();
      },
      [](std::size_t appended) { return appended > 0; });
}

std::vector<QueueEntry> PasteQueue::queue_entries() const {
  std::lock_guard lock(state_mutex_);
  return state_.entries;
}

std::optional<QueueEntry> PasteQueue::queue_take_front() {
  return update(
      [](State& s) -> std::optional<QueueEntry> {
        if (s.entries.empty()) return std::nullopt;
        QueueEntry front = s.entries.front();
        s.entries.erase(s.entries.begin());
        return front;
      },
      [](const std::optional<QueueEntry>& taken) { return taken.has_value(); });
}

bool PasteQueue::queue_discard_entry(std::uint64_t serial) {
  return update([&](State& s) { return s.discard_entry(serial); }, is_true);
}

void PasteQueue::queue_move_to(std::uint64_t serial, std::size_t position) {
  update([&](State& s) { return s.move_to(serial, position); }, is_true);
}

BatchStart PasteQueue::queue_start_batch(std::span<const Id> form_clips) {
  return update([&](State& s) { return s.start_batch(form_clips); },
                [](const BatchStart& start) { return start.clips > 0; });
}

bool PasteQueue::queue_cancel_batch() {
  return update([](State& s) { return s.cancel_batch(); }, is_true);
}

std::optional<QueueBatch> PasteQueue::queue_batch() const {
  std::lock_guard lock(state_mutex_);
  return state_.batch;
}

// ---- listeners, under their own lock ----

QueueListenerId PasteQueue::add_queue_listener(QueueListener listener) {
  std::lock_guard lock(listener_mutex_);
  QueueListenerId id = ++last_listener_id_;
  listeners_.emplace_back(id, std::make_shared<const QueueListener>(std::move(listener)));
  return id;
}

void PasteQueue::remove_queue_listener(QueueListenerId id) {
  std::lock_guard lock(listener_mutex_);
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first == id; });
}

void PasteQueue::notify_queue_listeners() const {
  std::vector<std::shared_ptr<const QueueListener>> copies;
  {
    std::lock_guard lock(listener_mutex_);
    copies.reserve(listeners_.size());
    for (const auto& entry : listeners_) copies.push_back(entry.second);
  }
  for (const auto& listener : copies)
    if (*listener) (*listener)();
}

}  // namespace qm
