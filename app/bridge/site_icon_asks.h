#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/capture/capture_status.h"

namespace qm {
class SettingsStore;
class SiteIconStore;
}  // namespace qm

namespace qm::app {

class BridgeState;
class WaiterThreads;

// What the capture pipeline hands its website-symbol askers after storing a clip from a page.
using SiteIconRequest = SourceSiteSeen;

// How long the browser has to answer, on the pending request and on its waiter.
inline constexpr std::chrono::milliseconds kSiteIconAnswerLimit{3000};

struct SiteIconAskParts {
  std::shared_ptr<SettingsStore> settings;
  std::shared_ptr<SiteIconStore> icons;
  std::shared_ptr<BridgeState> bridge;
  std::shared_ptr<WaiterThreads> waiters;
  std::chrono::milliseconds answer_limit = kSiteIconAnswerLimit;
  // Starts one waiter; unset: on a thread "browser-favicon" of `waiters`.
  std::function<std::expected<void, std::string>(std::function<void()> wait)> start_waiter;
};

// The asker: asks the extension connected from the clip's browser (its process first, else its
// program) for the page's symbol and keeps a usable picture that comes within the limit; each
// ask that gets nothing ends at once, so the site icons' own fetch may take the host. Never fails.
std::function<void(const SiteIconRequest&)> request_site_icons(SiteIconAskParts parts);

}  // namespace qm::app
