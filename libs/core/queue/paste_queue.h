#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/id.h"

namespace qm {

// One place in the paste queue. The same clip may stand in the queue more than once; the serial
// tells the places apart and is never reused during a run.
struct QueueEntry {
  Id clip_id;
  std::uint64_t serial = 0;
  bool operator==(const QueueEntry&) const = default;
};

// The record of a form's fields put at the front of the queue as one batch.
struct QueueBatch {
  std::vector<Id> order;     // every clip of the batch in the form's order, each once
  std::vector<Id> pending;   // not yet pasted
  std::vector<Id> borrowed;  // already queued on their own when the batch started
  bool broken = false;       // a pending clip was taken out (deleted, folded, missing)
  bool operator==(const QueueBatch&) const = default;
};

namespace batch_step {
struct Progress {
  std::size_t position = 0;  // 1-based place of the clip in `order`, 0 when absent
  std::size_t total = 0;
  bool operator==(const Progress&) const = default;
};
struct Finished {
  std::size_t remaining = 0;  // entries left in the queue
  std::size_t total = 0;
  bool operator==(const Finished&) const = default;
};
struct NotInBatch {
  bool operator==(const NotInBatch&) const = default;
};
}  // namespace batch_step

// What removing an entry did to the batch.
using BatchStep = std::variant<batch_step::NotInBatch, batch_step::Progress, batch_step::Finished>;

// What starting a batch did: the clips it holds and the entries of the replaced batch it removed.
struct BatchStart {
  std::size_t clips = 0;
  std::size_t removed = 0;
  bool operator==(const BatchStart&) const = default;
};

using QueueListener = std::function<void()>;
using QueueListenerId = std::uint64_t;

// The ids in `pending` that are not in `borrowed`, in `pending` order.
std::vector<Id> batch_own_pending(const QueueBatch& batch);

// The in-memory queue of clips that paste-next works through, shared by every thread of the run.
// The state and the listener list have a lock each; the two are never held together, and every
// change notifies the listeners after the state lock is released, so a listener may use the queue.
// Everything handed out is a copy.
class PasteQueue {
 public:
  PasteQueue() = default;
  PasteQueue(const PasteQueue&) = delete;
  PasteQueue& operator=(const PasteQueue&) = delete;

  // Appends the clip unless an entry has it already; true when it did.
  bool queue_add_if_absent(const Id& clip_id);
  // A new entry at the front; duplicates allowed.
  QueueEntry queue_push_front(const Id& clip_id);
  // Puts a taken entry back at the front, unless an entry with its serial is still queued.
  void queue_restore_entry(const QueueEntry& entry);
  // Swaps the entry with the one `offset` places away, when both exist.
  void queue_move_entry(std::uint64_t serial, std::int64_t offset);
  // Removes the entry (if still there) and advances the batch for the clip.
  BatchStep queue_remove_entry(const Id& clip_id, std::uint64_t serial);
  // Removes every entry of the clip and breaks the batch when the clip was pending in it.
  bool queue_remove_clip(const Id& clip_id);
  // The same for several clips under one hold of the lock, notifying once; true when any entry went.
  bool queue_remove_clips(std::span<const Id> clip_ids);
  // After `old_clip` was folded into `new_clip`.
  bool queue_replace_clip(const Id& old_clip, const Id& new_clip);
  void paste_queue_clear();
  bool queue_contains(const Id& clip_id) const;
  std::size_t queue_len() const;

  // A new entry at the end; duplicates allowed.
  QueueEntry queue_append(const Id& clip_id);
  // Appends an entry for each clip in order, under one hold of the lock, and notifies once when
  // any was appended; the number appended.
  std::size_t queue_append_many(std::span<const Id> clip_ids);
  std::vector<QueueEntry> queue_entries() const;
  std::optional<QueueEntry> queue_take_front();
  // Removes the entry without pasting it; true when it was there.
  bool queue_discard_entry(std::uint64_t serial);
  // Moves the entry to a 1-based position (0 counts as 1, past the end means last).
  void queue_move_to(std::uint64_t serial, std::size_t position);
  // Puts a form's clips at the front as one batch, replacing any earlier batch.
  BatchStart queue_start_batch(std::span<const Id> form_clips);
  // Ends a broken batch and removes the entries it made itself; true when there was one.
  bool queue_cancel_batch();
  std::optional<QueueBatch> queue_batch() const;

  QueueListenerId add_queue_listener(QueueListener listener);
  void remove_queue_listener(QueueListenerId id);
  // Calls every listener, in the order they were added, with no lock held.
  void notify_queue_listeners() const;

 private:
  struct State {
    std::vector<QueueEntry> entries;
    std::optional<QueueBatch> batch;
    std::uint64_t last_serial = 0;

    QueueEntry make_entry(const Id& clip_id);
    std::optional<std::size_t> index_of_serial(std::uint64_t serial) const;
    std::optional<std::size_t> index_of_clip(const Id& clip_id) const;
    bool remove_first_entry_of(const Id& clip_id);
    bool remove_clip(const Id& clip_id);
    bool discard_entry(std::uint64_t serial);
    BatchStep remove_entry(const Id& clip_id, std::uint64_t serial);
    bool replace_clip(const Id& old_clip, const Id& new_clip);
    BatchStart start_batch(std::span<const Id> form_clips);
    bool cancel_batch();
    bool move_to(std::uint64_t serial, std::size_t position);
  };

  // Runs `change` on the state under the state lock; notifies after releasing it when `changed`
  // says the result changed something.
  template <class Change, class Changed>
  auto update(Change&& change, Changed&& changed) {
    auto result = [&] {
      std::lock_guard lock(state_mutex_);
      return change(state_);
    }();
    if (changed(result)) notify_queue_listeners();
    return result;
  }

  mutable std::mutex state_mutex_;
  State state_;

  mutable std::mutex listener_mutex_;
  std::vector<std::pair<QueueListenerId, std::shared_ptr<const QueueListener>>> listeners_;
  QueueListenerId last_listener_id_ = 0;
};

}  // namespace qm
