#include "app/commands/transfer/logs_export.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/transfer/transfer_record.h"
#include "base/atomic_file.h"
#include "core/settings/settings_store.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

class LogsExportTest : public StoreCommandTest {
 protected:
  LogsExportTest() {
    record_->data_dir = env_.data_dir();
    shell_.state().manage(record_);
    logs_ = env_.data_dir() / "logs";
    fs::create_directories(logs_);
    target_ = env_.data_dir().parent_path() / "Documents" / "log.zip";
    fs::create_directories(target_.parent_path());
    chosen_ = target_;
    shell_.answer_save_dialog([this](const SaveFileDialog&) { return chosen_; });
  }
  void log_file(const std::string& name, const std::string& text) { std::ofstream(logs_ / name, std::ios::binary) << text; }

  std::shared_ptr<TransferRecord> record_ = std::make_shared<TransferRecord>();
  fs::path logs_;
  fs::path target_;
  std::optional<fs::path> chosen_;
};

TEST_F(LogsExportTest, NoLogYetShowsNoDialog) {
  for (const bool folder : {false, true}) {
    if (!folder) fs::remove_all(logs_);
    else {
      fs::create_directories(logs_);
      log_file("quillmere.log", "[2025-03-01][10:30:00] no line feed yet");
    }
    EXPECT_EQ(value("logs_export", ordered_json::object()), (ordered_json{{"status", "nothing"}}));
  }
  EXPECT_TRUE(shell_.save_dialogs().empty());
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(LogsExportTest, SavesTheArchiveThroughTheDialogInThePageLanguage) {
  ::qm::testing::LogCapture log;
  log_file("quillmere.log", "[2025-03-01][10:30:00] now\n");
  log_file("quillmere_2025-02-28_09-00-00.log", "[2025-02-28][09:00:00] before\n");
  EXPECT_EQ(value("logs_export", ordered_json::object()), (ordered_json{{"status", "exported"}, {"files", 2}}));
  ASSERT_EQ(shell_.save_dialogs().size(), 1u);
  const SaveFileDialog dialog = shell_.save_dialogs()[0];
  // The default settings speak German; 2024-04-30T22:00Z is already 1 May in Berlin's summer.
  EXPECT_EQ(dialog.title, "Protokoll speichern");
  EXPECT_EQ(dialog.type_name, "ZIP-Archiv (*.zip)");
  EXPECT_EQ(dialog.default_extension, "zip");
  EXPECT_TRUE(dialog.default_name.starts_with("Quillmere-Protokoll-2024-")) << dialog.default_name;
  auto bytes = read_file(target_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 22u + (27 + 2 * 13 + 76) + (30 + 2 * 33 + 76));
  EXPECT_TRUE(log.has(spdlog::level::info, "exported the log (2 files)"));

  chosen_ = std::nullopt;
  EXPECT_EQ(value("logs_export", ordered_json::object()), (ordered_json{{"status", "canceled"}}));
}

TEST(LogArchiveName, FollowsTheLanguage) {
  const char* old_zone = std::getenv("TZ");
  const std::optional<std::string> saved_zone = old_zone ? std::optional<std::string>(old_zone) : std::nullopt;
  setenv("TZ", "UTC", 1);
  tzset();
  const TimeMs march_first = 1'740'830'400'000;  // 2025-03-01T12:00:00Z
  const std::string english = log_archive_name(true, march_first);
  const std::string german = log_archive_name(false, march_first);
  if (saved_zone) setenv("TZ", saved_zone->c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(english, "Quillmere-log-2025-03-01.zip");
  EXPECT_EQ(german, "Quillmere-Protokoll-2025-03-01.zip");
}

TEST_F(LogsExportTest, AFailedWriteLeavesTheChosenFileAsItWas) {
  log_file("quillmere.log", "[2025-03-01][10:30:00] now\n");
  // A folder in the chosen file's place: the failure is the system's text and the folder stays.
  fs::create_directories(target_ / "inside");
  Answer answer = run("logs_export", ordered_json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.text.empty());
  EXPECT_TRUE(fs::is_directory(target_ / "inside"));
  fs::remove_all(target_);

  // A folder that takes no new file: the user's file is not cut to nothing.
  ASSERT_TRUE(write_file_atomic(target_, to_bytes("the user's file")));
  fs::permissions(target_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  answer = run("logs_export", ordered_json::object());
  fs::permissions(target_.parent_path(), fs::perms::owner_all);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  EXPECT_FALSE(answer.ok);
  auto bytes = read_file(target_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(as_text(*bytes), "the user's file");
}

}  // namespace
}  // namespace qm::app
