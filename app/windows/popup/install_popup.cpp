#include "app/windows/popup/install_popup.h"

#include "app/shell/state_store.h"
#include "app/windows/popup/popup_state.h"
#include "core/pictures/ocr/text_recognizer.h"
#include "core/transforms/clip/transformer.h"

namespace qm::app {

void install_popup(std::shared_ptr<const OcrPlatform> ocr, PopupIcons icons, StateStore& records) {
  auto transformer = std::make_shared<Transformer>();
  transformer->pictures = picture_readers(TextRecognizer(*ocr));
  records.manage(std::make_shared<PopupState>(
      PopupState{std::move(ocr), std::move(transformer), std::move(icons.site_icons), std::move(icons.app_icons)}));
}

}  // namespace qm::app
