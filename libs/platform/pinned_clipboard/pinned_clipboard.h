#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "core/clipboard/history_entry.h"

namespace qm::os {
class Protect;
}

namespace qm::platform {

// The largest data file of a pinned item read.
inline constexpr std::uintmax_t kMostPinnedDataBytes = 0x4000000;

// The items the user pinned in the system's clipboard history, as the system keeps them in
// files below LOCALAPPDATA ("Microsoft\Windows\Clipboard\Pinned": a folder per collection, in it
// a folder per item, in that one file per clipboard format named by the format's name in Base64).
// Only reads. Never fails: a collection, item or format that cannot be read is left out, newest
// item first.
std::vector<HistoryEntry> windows_history_pinned(os::Protect& protect);
// The same below a given "Pinned" folder.
std::vector<HistoryEntry> pinned_history_entries(const std::filesystem::path& pinned_root, os::Protect& protect);

// One collection's entries in the order of its folder listing.
std::vector<HistoryEntry> read_pinned_history_items(const std::filesystem::path& collection, os::Protect& protect);

// The plain bytes of a protected data file, unprotected by the system for the signed-in user;
// none when it refuses (another user's data) or the data is empty.
std::optional<Bytes> unprotect_pinned_data(os::Protect& protect, ByteView data);

}  // namespace qm::platform
