#include "platform/clipboard/clipboard_writing.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "base/expected_macros.h"
#include "base/utf16.h"
#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "platform/clipboard/clipboard_format_name.h"
#include "platform/clipboard/clipboard_log.h"
#include "platform/clipboard/clipboard_opening.h"
#include "platform/clipboard/picture_clipboard_items.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kDropFilesHeader = 20;
const Bytes kFlagZero(4, 0);

// The markers a snapshot's formats carry over to a restoring write, as empty blocks.
constexpr std::string_view kCarriedMarkers[] = {"Clipboard Viewer Ignore", "ExcludeClipboardContentFromMonitorProcessing"};

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

ClipboardItem unicode_text_item(std::string_view text) {
  return {os::kCfUnicodeText, utf16le_bytes(utf16_from_utf8(text) + u'\0')};
}

void append_rich_items(os::Clipboard& clipboard, const RichParts& rich, std::vector<ClipboardItem>& items) {
  auto append = [&](std::string_view name, const std::optional<Bytes>& part) {
    if (!part) return;
    std::uint32_t format = clipboard.register_clipboard_format(name);
    if (format == 0) {
      clipboard_logger().warn("clipboard format {} could not be registered; left out", name);
      return;
    }
    items.push_back({format, *part});
  };
  append("Rich Text Format", rich.rtf);
  append("HTML Format", rich.html);
}

std::vector<ClipboardItem> with_opt_out(os::Clipboard& clipboard, OptOutMode mode, std::vector<ClipboardItem> content) {
  std::vector<ClipboardItem> items = opt_out_formats(clipboard, mode);
  items.insert(items.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
  return items;
}

// Sets one item: a block of its bytes (one byte for none) handed to the system.
std::expected<void, PlatformError> set_item(os::Clipboard& clipboard, const ClipboardItem& item) {
  if (item.format == 0) return std::unexpected(PlatformError::other("a clipboard format could not be registered"));
  auto block = clipboard.global_alloc(os::kGmemMoveable, std::max<std::size_t>(item.data.size(), 1));
  if (!block) return std::unexpected(clipboard_call_error("GlobalAlloc", block.error()));
  auto locked = clipboard.global_lock(*block);
  if (!locked) {
    clipboard.global_free(*block);
    return std::unexpected(PlatformError::win32("GlobalLock", static_cast<std::int32_t>(locked.error())));
  }
  std::copy(item.data.begin(), item.data.end(), locked->begin());
  clipboard.global_unlock(*block);
  if (auto set = clipboard.set_clipboard_data(item.format, *block); !set) {
    clipboard.global_free(*block);
    return std::unexpected(clipboard_call_error("SetClipboardData", set.error()));
  }
  return {};
}

}  // namespace

std::vector<ClipboardItem> opt_out_formats(os::Clipboard& clipboard, OptOutMode mode) {
  std::vector<ClipboardItem> items;
  if (mode == OptOutMode::None) return items;
  if (mode == OptOutMode::HistoryAndCloud)
    items.push_back({clipboard.register_clipboard_format("CanIncludeInClipboardHistory"), kFlagZero});
  items.push_back({clipboard.register_clipboard_format("CanUploadToCloudClipboard"), kFlagZero});
  return items;
}

Bytes build_dropfiles(const std::vector<std::string>& paths) {
  Bytes out;
  for (std::uint32_t field : {kDropFilesHeader, 0u, 0u, 0u, 1u}) put_u32(out, field);
  for (const auto& path : paths) {
    Bytes units = utf16le_bytes(utf16_from_utf8(path) + u'\0');
    out.insert(out.end(), units.begin(), units.end());
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

ClipboardWrite text_write(os::Clipboard& clipboard, std::string_view text, OptOutMode mode) {
  return {with_opt_out(clipboard, mode, {unicode_text_item(text)}), text_fingerprint(text)};
}

ClipboardWrite rich_write(os::Clipboard& clipboard, std::string_view text, const RichParts& rich, OptOutMode mode) {
  std::vector<ClipboardItem> content;
  append_rich_items(clipboard, rich, content);
  content.push_back(unicode_text_item(text));
  return {with_opt_out(clipboard, mode, std::move(content)), text_fingerprint(text)};
}

ClipboardWrite files_write(os::Clipboard& clipboard, const std::vector<std::string>& paths, OptOutMode mode) {
  return {with_opt_out(clipboard, mode, {{os::kCfHdrop, build_dropfiles(paths)}}), files_fingerprint(paths)};
}

std::expected<ClipboardWrite, PlatformError> picture_write(os::Clipboard& clipboard, ByteView png, OptOutMode mode) {
  QM_ASSIGN_OR_RETURN(PictureItems picture, picture_clipboard_items(clipboard, png));
  return ClipboardWrite{with_opt_out(clipboard, mode, std::move(picture.items)), picture.fingerprint};
}

std::expected<ClipboardWrite, PlatformError> snapshot_write(os::Clipboard& clipboard, const ClipboardSnapshot& snapshot) {
  const bool text = snapshot.text && !snapshot.text->empty();
  const bool files = snapshot.files && !snapshot.files->empty();
  if (!text && !files && !snapshot.picture) return ClipboardWrite{};
  ClipboardWrite write;
  for (std::string_view marker : kCarriedMarkers)
    if (lists_format(snapshot.formats, marker)) write.items.push_back({clipboard.register_clipboard_format(marker), {}});
  if (!snapshot.history_allowed)
    write.items.push_back({clipboard.register_clipboard_format("CanIncludeInClipboardHistory"), kFlagZero});
  if (!snapshot.cloud_allowed)
    write.items.push_back({clipboard.register_clipboard_format("CanUploadToCloudClipboard"), kFlagZero});
  if (text) {
    if (snapshot.rich) append_rich_items(clipboard, *snapshot.rich, write.items);
    write.items.push_back(unicode_text_item(*snapshot.text));
  }
  if (files) write.items.push_back({os::kCfHdrop, build_dropfiles(*snapshot.files)});
  if (snapshot.picture) {
    QM_ASSIGN_OR_RETURN(PictureItems picture, picture_clipboard_items(clipboard, snapshot.picture->png));
    for (auto& item : picture.items) write.items.push_back(std::move(item));
    if (!text && !files) write.fingerprint = picture.fingerprint;
  }
  if (text || files) write.fingerprint = fingerprint_of_snapshot(snapshot);
  return write;
}

std::expected<void, PlatformError> write_clipboard(ClipboardListenerState& state, const ClipboardWrite& write) {
  const ClipboardSystem& system = state.system;
  const std::uint32_t before = system.clipboard.get_clipboard_sequence_number();
  QM_TRY(open_clipboard_with_retries(system, state.message_window));
  if (auto emptied = system.clipboard.empty_clipboard(); !emptied) {
    close_clipboard(system);
    return std::unexpected(clipboard_call_error("EmptyClipboard", emptied.error()));
  }
  for (const ClipboardItem& item : write.items) {
    if (auto set = set_item(system.clipboard, item); !set) {
      close_clipboard(system);
      return set;
    }
  }
  close_clipboard(system);
  const std::uint32_t after = system.clipboard.get_clipboard_sequence_number();
  record_own_write(state.own_write_log, write.fingerprint, before, after, system.clock.steady_now());
  clipboard_logger().debug("clipboard written by Quillmere (sequences {}..={})", before, after);
  return {};
}

}  // namespace qm::platform
