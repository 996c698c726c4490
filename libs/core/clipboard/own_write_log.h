#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/content_fingerprint.h"

namespace qm {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// How long a write of the program's own is remembered, and how many are.
inline constexpr std::chrono::seconds kOwnWriteMemory{10};
inline constexpr std::size_t kOwnWriteLimit = 8;

struct OwnWriteEntry {
  ContentFingerprint fingerprint;
  MonotonicInstant written_at;
  std::uint32_t seq_before = 0;  // read before the clipboard was opened for the write
  std::uint32_t seq_after = 0;   // read right after it was closed
};

// The program's recent clipboard writes, oldest first. Never persisted: a restart forgets them.
struct OwnWriteLog {
  mutable std::mutex mutex;
  std::deque<OwnWriteEntry> entries;
};

// Remembers a write made at `now` (after the clipboard was closed), forgetting what is older than
// ten seconds then, and the oldest beyond seven, so the log never holds more than eight.
void record_own_write(OwnWriteLog& log, const ContentFingerprint& fingerprint, std::uint32_t seq_before,
                      std::uint32_t seq_after, MonotonicInstant now);

// True when a remembered write's sequence range holds `seq` (seq_before < seq <= seq_after, in
// wrapping arithmetic); never for 0.
bool sequence_is_own(const OwnWriteLog& log, std::uint32_t seq);

// Marks the snapshot as the program's own when its sequence or the announced one falls in a
// remembered write, or when its content has the fingerprint of a write at most ten seconds older
// than the change.
void check_own_write(const OwnWriteLog& log, ClipboardSnapshot& snapshot, std::uint32_t announced,
                     MonotonicInstant change_time);

}  // namespace qm
