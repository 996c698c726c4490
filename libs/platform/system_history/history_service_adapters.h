#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/clipboard/clip_platform.h"
#include "core/clipboard/history_entry.h"

namespace qm::platform {

// The two operations of the system clipboard-history service that go through the clipboard
// service.

// Writes one history entry back to the clipboard with opt-out mode 2 (kept out of the cloud
// clipboard, let into the local history): its text (with its rich parts when it has them), else
// its picture, else nothing. The clipboard error's text when the write failed.
std::expected<void, std::string> history_service_write_entry(ClipPlatform& clipboard, const HistoryEntry& entry);

// The clipboard now, as a full read; none when the read failed.
std::optional<ClipboardSnapshot> history_service_read_item(ClipPlatform& clipboard);

}  // namespace qm::platform
