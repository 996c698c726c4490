#include "platform/system_history/history_service_adapters.h"

#include "base/expected_macros.h"

namespace qm::platform {

std::expected<void, std::string> history_service_write_entry(ClipPlatform& clipboard, const HistoryEntry& entry) {
  std::expected<void, PlatformError> written;
  if (entry.text && !entry.text->empty()) {
    written = entry.rich ? clipboard.write_clipboard_rich(*entry.text, *entry.rich, OptOutMode::CloudOnly)
                         : clipboard.write_clipboard_text(*entry.text, OptOutMode::CloudOnly);
  } else if (entry.picture) {
    written = clipboard.write_clipboard_picture(*entry.picture, OptOutMode::CloudOnly);
  }
  QM_TRY(written, platform_error_text);
  return {};
}

std::optional<ClipboardSnapshot> history_service_read_item(ClipPlatform& clipboard) {
  auto read = clipboard.read_clipboard_on_thread();
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace qm::platform
