#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "core/pictures/ocr/ocr_engine.h"

namespace qm::os {
class Locale;
}

namespace qm::app {

// The text recognition's module beside the program, and the function it offers: the platform's
// text recognition for the user's languages the locale reports.
inline constexpr const char* kTextRecognitionModule = "quillmere-text-recognition.so";
inline constexpr const char* kTextRecognitionEntry = "quillmere_text_recognition";
using TextRecognitionEntry = void(const os::Locale* locale, std::shared_ptr<const OcrPlatform>* out);

// The platform's text recognition from its module, loaded at the first recognition: the
// recognition library and what it pulls in are most of what the program's start would otherwise
// spend in the dynamic loader, and most runs never read a picture's text. A module that cannot be
// loaded is logged once and leaves the service unreachable, as the platform's would be.
class ModuleTextRecognition final : public OcrPlatform {
 public:
  explicit ModuleTextRecognition(const os::Locale& locale, std::filesystem::path module);

  std::optional<std::uint32_t> max_image_dimension() const override;
  std::unique_ptr<OcrEngine> create_engine_for_user_languages() const override;

 private:
  const OcrPlatform* loaded() const;

  const os::Locale& locale_;
  std::filesystem::path module_;
  mutable std::once_flag load_once_;
  mutable std::shared_ptr<const OcrPlatform> platform_;
};

}  // namespace qm::app
