#include "app/startup/text_recognition_module.h"

#include <utility>

#include "app/startup/module_loader.h"
#include "base/log.h"

namespace qm::app {

ModuleTextRecognition::ModuleTextRecognition(const os::Locale& locale, std::filesystem::path module)
    : locale_(locale), module_(std::move(module)) {}

const OcrPlatform* ModuleTextRecognition::loaded() const {
  std::call_once(load_once_, [this] {
    auto entry = load_module_entry(module_, kTextRecognitionEntry);
    if (!entry) {
      log::get("quillmere_platform_windows::ocr").warn("text recognition could not be loaded: {}", entry.error());
      return;
    }
    reinterpret_cast<TextRecognitionEntry*>(*entry)(&locale_, &platform_);
  });
  return platform_.get();
}

std::optional<std::uint32_t> ModuleTextRecognition::max_image_dimension() const {
  const OcrPlatform* platform = loaded();
  return platform ? platform->max_image_dimension() : std::nullopt;
}

std::unique_ptr<OcrEngine> ModuleTextRecognition::create_engine_for_user_languages() const {
  const OcrPlatform* platform = loaded();
  return platform ? platform->create_engine_for_user_languages() : nullptr;
}

}  // namespace qm::app
