#pragma once

#include <memory>
#include <string_view>

namespace qm {
class OcrPlatform;
struct Transformer;
}  // namespace qm

namespace qm::app {

// The popup's record: what the popup and its commands keep beside the shared state; today the
// transforms the popup offers, with the text recognition their picture readers use.
struct PopupState {
  static constexpr std::string_view kStateName = "the popup state";

  std::shared_ptr<const OcrPlatform> ocr;  // before `transformer`, whose readers use it
  std::shared_ptr<const Transformer> transformer;
};

}  // namespace qm::app
