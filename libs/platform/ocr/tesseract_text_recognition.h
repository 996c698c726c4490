#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/pictures/ocr/ocr_engine.h"

namespace qm::os {
class Locale;
}

namespace qm::platform {

// The platform's text recognition, done by Tesseract with the installed language data. The
// user's profile language is the interface language the system reports; a language whose data
// is not installed has no recognizer.
class TesseractTextRecognition final : public OcrPlatform {
 public:
  explicit TesseractTextRecognition(const os::Locale& locale) : locale_(locale) {}

  std::optional<std::uint32_t> max_image_dimension() const override;
  std::unique_ptr<OcrEngine> create_engine_for_user_languages() const override;

 private:
  const os::Locale& locale_;
};

// The language data name for a system language id ("eng" for 0x0409), none when there is no
// recognizer for that language.
std::optional<std::string> tesseract_language(std::uint16_t language_id);

}  // namespace qm::platform
