#include "platform/ocr/tesseract_text_recognition.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pictures/ocr/text_recognizer.h"
#include "os/simulated/simulated_locale.h"
#include "platform/ocr/testing/text_picture.h"

namespace qm::platform {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409, kGerman = 0x0407, kSwissGerman = 0x0807, kJapanese = 0x0411;

TEST(TesseractLanguage, PrimaryLanguageChoosesTheData) {
  EXPECT_EQ(tesseract_language(kEnglishUs), "eng");
  EXPECT_EQ(tesseract_language(0x0809), "eng");
  EXPECT_EQ(tesseract_language(kGerman), "deu");
  EXPECT_EQ(tesseract_language(kSwissGerman), "deu");
  EXPECT_EQ(tesseract_language(kJapanese), std::nullopt);
}

struct ReadCase {
  std::string name;
  std::uint16_t language;
  std::string text;
  std::uint32_t pixel_size, margin;
  bool transparent;
};

// Lines set in a real font and read back by the real engine, through the recogniser's passes.
TEST(TesseractTextRecognition, ReadsRenderedLines) {
  const std::vector<ReadCase> table = {
      {"an English line", kEnglishUs, "The quick brown fox jumps over the lazy dog", 40, 60, false},
      {"a German line", kGerman, "Größere Äpfel für Jürgen und Öl", 40, 60, false},
      {"dark letters on a transparent background", kEnglishUs, "Invoice number 4711", 40, 60, true},
      {"small lettering, read enlarged", kEnglishUs, "Meeting moved to Thursday", 14, 8, false},
  };
  os::SimulatedLocale locale;
  TesseractTextRecognition recognition(locale);
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    locale.set_user_default_ui_language(row.language);
    auto text = TextRecognizer(recognition).ocr_picture(testing::text_picture(row.text, row.pixel_size, row.margin, row.transparent));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, row.text);
  }
}

TEST(TesseractTextRecognition, BlankPictureGivesEmptyText) {
  os::SimulatedLocale locale;
  locale.set_user_default_ui_language(kEnglishUs);
  TesseractTextRecognition recognition(locale);
  EXPECT_EQ(TextRecognizer(recognition).ocr_picture(testing::text_picture("", 40, 100, false)), "");
}

TEST(TesseractTextRecognition, LanguageWithoutRecognizerIsUnavailable) {
  os::SimulatedLocale locale;
  locale.set_user_default_ui_language(kJapanese);
  TesseractTextRecognition recognition(locale);
  EXPECT_EQ(TextRecognizer(recognition).ocr_picture(testing::text_picture("abc", 40, 60, false)),
            std::unexpected(OcrFailure::Unavailable));
}

}  // namespace
}  // namespace qm::platform
