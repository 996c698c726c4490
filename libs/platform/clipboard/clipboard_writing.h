#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/platform_error.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/clipboard/opt_out_mode.h"
#include "core/store/clips/rich_parts.h"
#include "platform/clipboard/clipboard_item.h"
#include "platform/clipboard/clipboard_listener_state.h"

namespace qm::platform {

// The items an opt-out mode puts in front of the content: each flag format holding a u32 0.
std::vector<ClipboardItem> opt_out_formats(os::Clipboard& clipboard, OptOutMode mode);

// The CF_HDROP block: the 20-byte DROPFILES header with wide paths, each path in UTF-16LE with
// its zero unit, then one more zero unit.
Bytes build_dropfiles(const std::vector<std::string>& paths);

// The writes of the typed operations, built on the calling thread.
ClipboardWrite text_write(os::Clipboard& clipboard, std::string_view text, OptOutMode mode);
ClipboardWrite rich_write(os::Clipboard& clipboard, std::string_view text, const RichParts& rich, OptOutMode mode);
ClipboardWrite files_write(os::Clipboard& clipboard, const std::vector<std::string>& paths, OptOutMode mode);
std::expected<ClipboardWrite, PlatformError> picture_write(os::Clipboard& clipboard, ByteView png, OptOutMode mode);
// What restores a snapshot read earlier: its markers and opt-out flags, its text with the rich
// parts, its files, its picture. No items for a snapshot without content.
std::expected<ClipboardWrite, PlatformError> snapshot_write(os::Clipboard& clipboard, const ClipboardSnapshot& snapshot);

// On the message thread: one open/empty/set/close cycle with the items in order, then the write
// recorded in the own-write log. A failure after the clipboard was emptied leaves the items set
// so far and records nothing.
std::expected<void, PlatformError> write_clipboard(ClipboardListenerState& state, const ClipboardWrite& write);

}  // namespace qm::platform
