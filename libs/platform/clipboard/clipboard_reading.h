#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/own_write_log.h"
#include "platform/clipboard/clipboard_listener_state.h"

namespace qm::platform {

// Blocks of "Rich Text Format" and "HTML Format" larger than this are left out of a read.
inline constexpr std::size_t kRichFormatLimit = 1'048'576;
// A file list takes at most this many entries; the rest are refused with a warning.
inline constexpr std::uint32_t kFileListLimit = 100'000;

// On the message thread: one full read of the clipboard into a snapshot, with the source program
// looked up before the clipboard is opened and the own-write check made after it was closed.
// None when it carries no text, files or picture; `Busy` when it stayed held through six
// attempts. Sets the state's last seen sequence to the one the read began at. A read that the
// listener's stop overtakes in a long file list ends with none.
std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard(ClipboardListenerState& state,
                                                                              std::uint64_t owner,
                                                                              std::uint64_t foreground,
                                                                              std::uint32_t notified_sequence,
                                                                              MonotonicInstant change_time);

// On the message thread: the text alone, with the formats and both opt-out flags.
std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_text_now(ClipboardListenerState& state);

// With the clipboard open: a registered format that the clipboard lists (its name compared
// ignoring ASCII case), up to kRichFormatLimit bytes.
std::optional<Bytes> read_named_format(const ClipboardSystem& system, const std::vector<std::string>& formats,
                                       std::string_view name);

// With the clipboard open: false only when the flag format is listed and holds a u32 0.
bool read_opt_out_flag(const ClipboardSystem& system, const std::vector<std::string>& formats,
                       std::string_view name);

}  // namespace qm::platform
