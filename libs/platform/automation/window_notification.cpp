#include "platform/automation/window_notification.h"

#include "base/utf8.h"
#include "os/automation.h"
#include "os/com.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

constexpr std::int32_t kNotificationKindOther = 4;
constexpr std::int32_t kImportantMostRecent = 1;

}  // namespace

bool announce_for_window(os::Automation& automation, os::Com& com, const os::Windows& windows,
                         std::uint64_t window, std::string_view text, std::string_view activity_id) {
  if (window == 0 || !windows.is_window(window) || trim_unicode(text).empty()) return false;
  const bool com_taken = com.co_initialize_ex(os::kCoinitApartmentThreaded) >= 0;
  bool said = false;
  if (auto provider = automation.host_provider_from_hwnd(window)) {
    said = automation.raise_notification_event(*provider, kNotificationKindOther, kImportantMostRecent, text,
                                               activity_id) >= 0;
    automation.release_provider(*provider);
  }
  if (com_taken) com.co_uninitialize();
  return said;
}

}  // namespace qm::platform
