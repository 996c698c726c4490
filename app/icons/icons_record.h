#pragma once

#include <memory>
#include <string_view>

namespace qm {
class AppIconStore;
class SiteIconStore;
}  // namespace qm

namespace qm::app {

// The icons' record: the run's one website-symbol store and one program-icon cache. The popup's
// icon commands ask for it; the pickers and the browser bridge are handed the stores by their
// install steps.
struct IconsRecord {
  static constexpr std::string_view kStateName = "the icons state";

  std::shared_ptr<SiteIconStore> site_icons;
  std::shared_ptr<AppIconStore> app_icons;
};

}  // namespace qm::app
