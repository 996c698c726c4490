#pragma once

#include <memory>

#include "core/clipboard/app_facts.h"

namespace qm::os {
class Windows;
}

namespace qm::platform {

class ForegroundApps;

// The program behind a window, from the process facts the foreground-apps object keeps: its
// display name (the executable's description; for hosted store apps, which have none, the
// window's title when it is not blank; else the process name), process name and image path.
class ForegroundAppFacts final : public qm::AppFactsReader {
 public:
  ForegroundAppFacts(std::shared_ptr<platform::ForegroundApps> apps, os::Windows& windows)
      : apps_(std::move(apps)), windows_(windows) {}
  std::optional<AppFacts> app_of_window(std::uint64_t window) const override;

 private:
  std::shared_ptr<platform::ForegroundApps> apps_;
  os::Windows& windows_;
};

}  // namespace qm::platform
