#include "platform/clipboard/clipboard_reading.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "base/ascii.h"
#include "base/expected_macros.h"
#include "base/utf16.h"
#include "core/pictures/png_dimensions.h"
#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/threads.h"
#include "os/windows.h"
#include "platform/clipboard/clipboard_format_name.h"
#include "platform/clipboard/clipboard_log.h"
#include "platform/clipboard/clipboard_opening.h"
#include "platform/clipboard/decode_dib.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kFlagSize = 4;

// The whole block, as GlobalSize gives its length; none when it cannot be locked.
std::optional<Bytes> read_global_bytes(const ClipboardSystem& system, os::Hglobal block) {
  auto locked = system.clipboard.global_lock(block);
  if (!locked) return std::nullopt;
  const std::size_t size = std::min(system.clipboard.global_size(block), locked->size());
  Bytes bytes(locked->begin(), locked->begin() + static_cast<std::ptrdiff_t>(size));
  system.clipboard.global_unlock(block);
  return bytes;
}

std::optional<Bytes> read_format(const ClipboardSystem& system, std::uint32_t format) {
  auto block = system.clipboard.get_clipboard_data(format);
  if (!block) return std::nullopt;
  return read_global_bytes(system, *block);
}

std::vector<std::string> enumerate_formats(const ClipboardSystem& system) {
  std::vector<std::string> names;
  for (std::uint32_t f = system.clipboard.enum_clipboard_formats(0); f != 0; f = system.clipboard.enum_clipboard_formats(f))
    names.push_back(clipboard_format_name(system.clipboard, f));
  return names;
}

// CF_UNICODETEXT up to its first zero unit or the end of the block.
std::optional<std::string> read_clipboard_unicode_text(const ClipboardSystem& system) {
  auto bytes = read_format(system, os::kCfUnicodeText);
  if (!bytes) return std::nullopt;
  std::string text = utf8_from_utf16(up_to_first_zero(utf16_from_le_bytes(*bytes)));
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<RichParts> read_rich_parts(const ClipboardSystem& system, const std::vector<std::string>& formats) {
  RichParts rich;
  auto kept = [](std::optional<Bytes> b) { return b && !b->empty() ? b : std::nullopt; };
  rich.rtf = kept(read_named_format(system, formats, "Rich Text Format"));
  rich.html = kept(read_named_format(system, formats, "HTML Format"));
  if (rich.empty()) return std::nullopt;
  return rich;
}

// How often a long file list looks whether the listener is stopping.
constexpr std::uint32_t kStopCheckEvery = 1'024;

// Abandoned (none, and `cut` set) when the listener stops midway, so a quit never waits for the
// rest of a long list.
std::optional<std::vector<std::string>> read_files(const ClipboardSystem& system, const std::atomic<bool>& stopping,
                                                   bool& cut) {
  auto drop = system.clipboard.get_clipboard_data(os::kCfHdrop);
  if (!drop) return std::nullopt;
  std::vector<std::string> paths;
  const std::uint32_t listed = system.clipboard.drag_query_file(*drop, os::kDragQueryCount, {});
  const std::uint32_t count = std::min(listed, kFileListLimit);
  if (listed > count)
    clipboard_logger().warn("the clipboard's file list holds {} entries; the first {} are taken and the rest refused",
                            listed, count);
  std::u16string buffer;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i % kStopCheckEvery == 0 && stopping.load()) {
      cut = true;
      return std::nullopt;
    }
    const std::uint32_t length = system.clipboard.drag_query_file(*drop, i, {});
    if (length == 0) continue;
    buffer.assign(std::size_t{length} + 1, u'\0');
    const std::uint32_t copied = system.clipboard.drag_query_file(*drop, i, buffer);
    if (copied == 0) continue;
    paths.push_back(utf8_from_utf16(up_to_first_zero(std::u16string_view(buffer).substr(0, copied))));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<ClipboardPicture> read_png(const ClipboardSystem& system, const std::vector<std::string>& formats) {
  if (!lists_format(formats, "png")) return std::nullopt;
  auto bytes = read_format(system, system.clipboard.register_clipboard_format("PNG"));
  if (!bytes || bytes->empty()) return std::nullopt;
  if (auto size = png_dimensions(*bytes)) return ClipboardPicture{"PNG", std::move(*bytes), size->width, size->height};
  clipboard_logger().debug("clipboard PNG format could not be decoded; falling back to the bitmap");
  return std::nullopt;
}

std::optional<ClipboardPicture> read_bitmap(const ClipboardSystem& system, std::uint32_t format, std::string_view name) {
  auto bytes = read_format(system, format);
  if (!bytes) return std::nullopt;
  auto picture = decode_dib(*bytes);
  if (picture) return std::move(*picture);
  clipboard_logger().debug("clipboard {} could not be converted: {}", name, picture.error());
  return std::nullopt;
}

std::optional<ClipboardPicture> read_picture(const ClipboardSystem& system, const std::vector<std::string>& formats) {
  if (auto png = read_png(system, formats)) return png;
  if (auto v5 = read_bitmap(system, os::kCfDibV5, "CF_DIBV5")) return v5;
  return read_bitmap(system, os::kCfDib, "CF_DIB");
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (const auto& name : names) out += (out.size() > 1 ? ", \"" : "\"") + name + "\"";
  return out + "]";
}

UtcTime utc_now(const ClipboardSystem& system) {
  return UtcTime(std::chrono::milliseconds(system.clock.now_ms()));
}

void read_flags(const ClipboardSystem& system, ClipboardSnapshot& snapshot) {
  snapshot.history_allowed = read_opt_out_flag(system, snapshot.formats, "CanIncludeInClipboardHistory");
  snapshot.cloud_allowed = read_opt_out_flag(system, snapshot.formats, "CanUploadToCloudClipboard");
  snapshot.captured_at = utc_now(system);
}

std::uint32_t owner_process(const ClipboardSystem& system, std::uint64_t owner) {
  if (owner == 0 || !system.windows.is_window(owner)) return 0;
  return system.windows.get_window_thread_process_id(owner).process_id;
}

// The owner's program, unless the system filled the clipboard; else the program in front.
std::optional<AppFacts> source_app(const ClipboardListenerState& state, std::uint64_t owner, std::uint32_t owner_pid,
                                   std::uint64_t foreground) {
  std::optional<AppFacts> facts;
  if (owner_pid != 0) facts = state.app_facts->app_of_window(owner);
  if (facts && is_system_owner(facts->process_name)) facts.reset();
  if (!facts && foreground != 0) facts = state.app_facts->app_of_window(foreground);
  return facts;
}

// With the clipboard open: everything a full read takes, or none for a clipboard without content.
std::optional<ClipboardSnapshot> read_open_clipboard(const ClipboardSystem& system, const std::atomic<bool>& stopping,
                                                     ClipboardSnapshot snapshot) {
  snapshot.formats = enumerate_formats(system);
  snapshot.text = read_clipboard_unicode_text(system);
  if (snapshot.text) snapshot.rich = read_rich_parts(system, snapshot.formats);
  bool cut = false;
  snapshot.files = read_files(system, stopping, cut);
  if (cut) {
    clipboard_logger().info("clipboard sequence {} was left unread: the listener is stopping", snapshot.sequence);
    return std::nullopt;
  }
  snapshot.picture = read_picture(system, snapshot.formats);
  if (!snapshot.text && !snapshot.files && !snapshot.picture) {
    clipboard_logger().debug("clipboard sequence {} carries no text, files or image; formats: {}", snapshot.sequence,
                             quoted_list(snapshot.formats));
    return std::nullopt;
  }
  read_flags(system, snapshot);
  return snapshot;
}

}  // namespace

std::optional<Bytes> read_named_format(const ClipboardSystem& system, const std::vector<std::string>& formats,
                                       std::string_view name) {
  if (!lists_format(formats, name)) return std::nullopt;
  auto block = system.clipboard.get_clipboard_data(system.clipboard.register_clipboard_format(name));
  if (!block) return std::nullopt;
  if (std::size_t size = system.clipboard.global_size(*block); size > kRichFormatLimit) {
    clipboard_logger().debug("clipboard {} left out: {} bytes", name, size);
    return std::nullopt;
  }
  return read_global_bytes(system, *block);
}

bool read_opt_out_flag(const ClipboardSystem& system, const std::vector<std::string>& formats,
                       std::string_view name) {
  if (!lists_format(formats, name)) return true;
  auto bytes = read_format(system, system.clipboard.register_clipboard_format(name));
  if (!bytes) {
    clipboard_logger().info("clipboard format {} does not read; taken as allowed", name);
    return true;
  }
  if (bytes->size() < kFlagSize) {
    clipboard_logger().info("clipboard format {} holds {} bytes, too short for its flag; taken as allowed", name,
                            bytes->size());
    return true;
  }
  if ((*bytes)[0] | (*bytes)[1] | (*bytes)[2] | (*bytes)[3]) return true;
  clipboard_logger().info("clipboard format {} blocks history", name);
  return false;
}

std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard(ClipboardListenerState& state,
                                                                              std::uint64_t owner,
                                                                              std::uint64_t foreground,
                                                                              std::uint32_t notified_sequence,
                                                                              MonotonicInstant change_time) {
  const ClipboardSystem& system = state.system;
  ClipboardSnapshot snapshot;
  snapshot.sequence = system.clipboard.get_clipboard_sequence_number();
  state.last_seen_sequence = snapshot.sequence;
  const std::uint32_t owner_pid = owner_process(system, owner);
  snapshot.source_app = source_app(state, owner, owner_pid, foreground);
  snapshot.own_write = owner_pid == system.threads.current_process_id();

  QM_TRY(open_clipboard_with_retries(system, state.message_window));
  auto read = read_open_clipboard(system, state.stopping, std::move(snapshot));
  close_clipboard(system);
  if (!read) return std::optional<ClipboardSnapshot>();
  check_own_write(state.own_write_log, *read, notified_sequence, change_time);
  return read;
}

std::expected<std::optional<ClipboardSnapshot>, PlatformError> read_clipboard_text_now(ClipboardListenerState& state) {
  const ClipboardSystem& system = state.system;
  const MonotonicInstant started = system.clock.steady_now();
  ClipboardSnapshot snapshot;
  snapshot.sequence = system.clipboard.get_clipboard_sequence_number();
  snapshot.own_write = owner_process(system, system.clipboard.get_clipboard_owner().value_or(0)) ==
                       system.threads.current_process_id();

  QM_TRY(open_clipboard_with_retries(system, state.message_window));
  snapshot.text = read_clipboard_unicode_text(system);
  if (!snapshot.text) {
    close_clipboard(system);
    return std::optional<ClipboardSnapshot>();
  }
  snapshot.formats = enumerate_formats(system);
  read_flags(system, snapshot);
  close_clipboard(system);
  check_own_write(state.own_write_log, snapshot, 0, started);
  return snapshot;
}

}  // namespace qm::platform
