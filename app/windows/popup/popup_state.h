#pragma once

#include <memory>
#include <string_view>

namespace qm {
class AppIconStore;
class OcrPlatform;
class SiteIconStore;
struct Transformer;
}  // namespace qm

namespace qm::app {

// The popup's record: what the popup and its commands keep beside the shared state; today the
// transforms the popup offers, with the text recognition their picture readers use, and the
// icons' stores its icon commands answer from.
struct PopupState {
  static constexpr std::string_view kStateName = "the popup state";

  std::shared_ptr<const OcrPlatform> ocr;  // before `transformer`, whose readers use it
  std::shared_ptr<const Transformer> transformer;
  // Handed over by the icons' install step; unset when the icons are not installed.
  std::shared_ptr<SiteIconStore> site_icons;
  std::shared_ptr<AppIconStore> app_icons;
};

}  // namespace qm::app
