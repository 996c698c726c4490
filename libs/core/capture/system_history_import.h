#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/system_history.h"

namespace qm {

class BlobFiles;
class CaptureHost;
class SettingsStore;
class SqliteClipStore;

// The import's answer: "done" with its counts, or "disabled", "denied", "failed" with all 0.
struct ImportSummary {
  std::string status = "done";
  std::uint64_t imported = 0;
  std::uint64_t saved = 0;
  std::uint64_t skipped = 0;
  std::uint64_t filtered = 0;
  bool operator==(const ImportSummary&) const = default;
};

// Whether the system's history is on, and how many entries it holds (pinned ones on disk while
// it is off); none when they could not be counted.
struct HistoryStatus {
  bool enabled = false;
  std::optional<std::uint32_t> count;
  bool operator==(const HistoryStatus&) const = default;
};

struct TakeoverEntry {
  HistoryEntry entry;
  bool pinned = false;
  bool operator==(const TakeoverEntry&) const = default;
};
// The import's working list, with the entries written back and those that failed to be.
struct TakeoverList {
  std::vector<TakeoverEntry> entries;
  std::uint64_t written_back = 0;
  std::uint64_t failed = 0;
};

// The pinned items the system keeps on disk, oldest first, each marked pinned.
TakeoverList pinned_entries_from_disk(SystemHistoryPlatform& history);

// The entries still listed after a clear are the pinned ones: each of `remaining` marks the first
// unmarked entry of `listed` with its id (when it has one), else with its content.
TakeoverList mark_pinned_entries(std::vector<HistoryEntry> listed, const std::vector<HistoryEntry>& remaining);

// The takeover: reads the system's history (or its pinned items from disk), finds the pinned
// entries by clearing the history and reading it again, writes the others back, newest last,
// and puts the clipboard back. A history read that left items out is not cleared: those items
// would be lost from it. `pause` waits between two writes.
std::expected<TakeoverList, HistoryError> take_over_history(
    SystemHistoryPlatform& history, bool enabled, const std::function<void(std::chrono::milliseconds)>& pause);

// What the import works with.
struct HistoryImportParts {
  SystemHistoryPlatform& history;
  bool history_enabled = false;  // the switch's state
  CaptureHost& capture;
  SqliteClipStore& store;
  const BlobFiles& blobs;
  const SettingsStore& settings;
  std::function<void(std::chrono::milliseconds)> pause;
};

// The import's answer, or the store's error text; `changed` counts the clips it stored or saved,
// so the pages hear of them even when a later store error ended the import.
struct HistoryImportOutcome {
  std::expected<ImportSummary, std::string> answer;
  std::uint64_t changed = 0;
};
HistoryImportOutcome windows_history_import_task(const HistoryImportParts& parts);

HistoryStatus windows_history_status_task(SystemHistoryPlatform& history, bool enabled);

}  // namespace qm
