#include <gtest/gtest.h>

#include "app/startup/text_recognition_module.h"
#include "os/simulated/simulated_locale.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409, kJapanese = 0x0411;

// The real module, loaded into this test program as the program loads it.
TEST(ModuleTextRecognition, LoadsTheModuleAtTheFirstUseAndRecognisesThroughIt) {
  os::SimulatedLocale locale;
  locale.set_user_default_ui_language(kEnglishUs);
  const ModuleTextRecognition recognition(locale, QM_TEXT_RECOGNITION_MODULE);
  EXPECT_EQ(recognition.max_image_dimension(), 10000u);
  auto engine = recognition.create_engine_for_user_languages();
  ASSERT_NE(engine, nullptr) << "English language data is installed";
  const std::uint8_t not_a_picture[] = {'n', 'o', 'p', 'e'};
  EXPECT_EQ(engine->recognize_lines(ByteView(not_a_picture, sizeof not_a_picture)),
            std::unexpected(OcrFailure::Unreadable))
      << "the module's engine decodes through the program's own code";

  locale.set_user_default_ui_language(kJapanese);
  EXPECT_EQ(recognition.create_engine_for_user_languages(), nullptr) << "no recognizer for the language";
}

TEST(ModuleTextRecognition, AMissingModuleLeavesTheServiceUnreachableAndIsLoggedOnce) {
  testing::LogCapture logs;
  os::SimulatedLocale locale;
  locale.set_user_default_ui_language(kEnglishUs);
  const ModuleTextRecognition recognition(locale, std::filesystem::path(QM_TEXT_RECOGNITION_MODULE).parent_path() /
                                                      "no-such-module.so");
  EXPECT_EQ(recognition.max_image_dimension(), std::nullopt);
  EXPECT_EQ(recognition.create_engine_for_user_languages(), nullptr);
  std::size_t said = 0;
  for (const auto& line : logs.lines())
    if (line.message.starts_with("text recognition could not be loaded: ")) ++said;
  EXPECT_EQ(said, 1u);
}

}  // namespace
}  // namespace qm::app
