#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/history_entry.h"

namespace qm {

// Why the system's clipboard history could not be used.
struct HistoryError {
  struct Disabled {
    bool operator==(const Disabled&) const = default;
  };
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Disabled, Denied, Failed> kind;

  static HistoryError failed(std::string message) { return {Failed{std::move(message)}}; }
  bool is_disabled() const { return std::holds_alternative<Disabled>(kind); }
  bool is_denied() const { return std::holds_alternative<Denied>(kind); }
  // "the clipboard history is switched off", "access to the clipboard history was denied",
  // "the clipboard history failed: {}".
  std::string text() const;
  bool operator==(const HistoryError&) const = default;
};

// One reading of the system's history: the entries in the order the system lists them, and how
// many items it left out (holding only files, unreadable, a picture too large, or the rest of a
// walk that broke off).
struct HistoryListing {
  std::vector<HistoryEntry> entries;
  std::size_t left_out = 0;
  bool operator==(const HistoryListing&) const = default;
};

// The system's own clipboard history as the history import uses it: reading and clearing it,
// writing one entry back (so that the system records it again), the clipboard around such writes,
// and the items the system keeps pinned on disk. Any thread may call it; reading and clearing
// are serialised by the service.
class SystemHistoryPlatform {
 public:
  virtual ~SystemHistoryPlatform() = default;
  virtual std::expected<HistoryListing, HistoryError> windows_history_read() = 0;
  virtual std::expected<void, HistoryError> windows_history_clear() = 0;
  virtual std::expected<void, HistoryError> write_history_entry(const HistoryEntry& entry) = 0;
  virtual std::optional<ClipboardSnapshot> read_clipboard_snapshot() = 0;
  virtual std::expected<void, HistoryError> restore_clipboard_snapshot(const ClipboardSnapshot& snapshot) = 0;
  virtual std::vector<HistoryEntry> windows_history_pinned() = 0;
};

}  // namespace qm
