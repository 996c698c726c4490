#pragma once

#include <memory>

namespace qm {
class AppIconStore;
class OcrPlatform;
class SiteIconStore;
}  // namespace qm

namespace qm::app {

class StateStore;

// The icons' stores the popup's commands answer from.
struct PopupIcons {
  std::shared_ptr<SiteIconStore> site_icons;
  std::shared_ptr<AppIconStore> app_icons;
};

// The popup's install step: the transform service over the system's text recognition, and the
// icons' stores. The record joins `records`.
void install_popup(std::shared_ptr<const OcrPlatform> ocr, PopupIcons icons, StateStore& records);

}  // namespace qm::app
