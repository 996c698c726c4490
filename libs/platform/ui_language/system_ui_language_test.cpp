#include "platform/ui_language/system_ui_language.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/settings/settings_start.h"
#include "core/settings/settings_writer.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_locale.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

class FirstRunTest : public ::testing::Test {
 protected:
  fs::path path() const { return env_.data_dir() / "settings.json"; }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  SystemUiLanguage ui_{desktop_.locale()};
};

TEST_F(FirstRunTest, TheDefaultsAreWrittenInTheUsersLanguage) {
  struct Case {
    std::uint16_t language_id;
    UiLanguage want;
    const char* logged;
  } cases[] = {
      {0x0407, UiLanguage::De, "first run, default settings in De"},  // German (Germany)
      {0x0807, UiLanguage::De, "first run, default settings in De"},  // German (Switzerland)
      {0x0C07, UiLanguage::De, "first run, default settings in De"},  // German (Austria)
      {0x0409, UiLanguage::En, "first run, default settings in En"},
      {0x040C, UiLanguage::En, "first run, default settings in En"},  // French gets English
  };
  for (const auto& c : cases) {
    fs::remove_all(env_.data_dir());
    desktop_.locale().set_user_default_ui_language(c.language_id);
    auto start = start_settings(path(), ui_);
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->set_aside);
    EXPECT_EQ(start->store->current_settings().language, c.want);
    auto written = read_file(path());
    ASSERT_TRUE(written) << "the first run saves its record";
    EXPECT_EQ(as_text(*written), settings_file_text(start->store->current_settings()));
    EXPECT_TRUE(start->store->current_settings().clear_moments == ClearMoments{});
    EXPECT_TRUE(log_.has(spdlog::level::info, c.logged)) << c.language_id;
  }
}

TEST_F(FirstRunTest, ASetAsideFileSwitchesAutomaticClearingOff) {
  fs::create_directories(env_.data_dir());
  std::ofstream(path()) << "{ not json";
  desktop_.locale().set_user_default_ui_language(0x0409);
  auto start = start_settings(path(), ui_);
  ASSERT_TRUE(start);
  EXPECT_TRUE(start->set_aside);
  AppSettings current = start->store->current_settings();
  EXPECT_EQ(current.language, UiLanguage::En);
  EXPECT_TRUE(current.clear_moments == (ClearMoments{false, false, false, false, false}));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "settings.json could not be read and was set aside; the defaults apply"));
  bool kept = false;
  for (const auto& entry : fs::directory_iterator(env_.data_dir()))
    kept = kept || entry.path().filename().string().starts_with("settings.json.corrupt-");
  EXPECT_TRUE(kept);
}

TEST_F(FirstRunTest, AReadableFileKeepsItsLanguage) {
  fs::create_directories(env_.data_dir());
  std::ofstream(path()) << R"({"schemaVersion": 8, "language": "de"})";
  desktop_.locale().set_user_default_ui_language(0x0409);
  auto start = start_settings(path(), ui_);
  ASSERT_TRUE(start);
  EXPECT_FALSE(start->set_aside);
  EXPECT_EQ(start->store->current_settings().language, UiLanguage::De);
  EXPECT_FALSE(log_.contains("first run"));
}

TEST_F(FirstRunTest, AFirstRecordThatCannotBeSavedIsOnlyLogged) {
  fs::create_directories(env_.data_dir() / "settings.json.tmp");  // blocks every write
  auto start = start_settings(path(), ui_);
  ASSERT_TRUE(start);
  EXPECT_TRUE(log_.contains("the first-run settings could not be saved: io: "));
  EXPECT_FALSE(fs::exists(path()));
}

}  // namespace
}  // namespace qm::platform
