#include "app/commands/sync/sync_commands.h"

#include "app/commands/testing/store_command_fixture.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"

namespace qm::app {
namespace {

class SyncFolderCommands : public StoreCommandTest {
 protected:
  SyncFolderCommands() {
    shell_.state().manage(lan_);
    state_->settings = settings_;
    shell_.set_window_handle("settings", 0x4242);
  }
  ~SyncFolderCommands() override { stop_sync(*lan_); }

  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& d : shell_.delivered()) names.push_back(d.event);
    return names;
  }

  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<JsonSettingsStore> settings_ =
      std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
};

TEST_F(SyncFolderCommands, ACancelledPickerStoresNothingAndStillAnswersTheView) {
  ordered_json view = value("sync_pick_receive_folder", {{"kind", "photos"}});
  EXPECT_TRUE(view["photoFolder"].is_null());
  EXPECT_FALSE(std::filesystem::exists(settings_->path()));
  EXPECT_EQ(events(), std::vector<std::string>{"sync:changed"});
  ASSERT_EQ(shell_.folder_dialogs().size(), 1u);
  // German unless the language is English; the main window owns the picker.
  EXPECT_EQ(shell_.folder_dialogs()[0], (FolderDialog{0x4242, "Ordner für Fotos vom Handy", 0x860}));
}

TEST_F(SyncFolderCommands, AChosenFolderIsStoredAndShownAndClearedAgain) {
  AppSettings english;
  english.language = UiLanguage::En;
  ASSERT_TRUE(settings_->store_settings(english));
  shell_.answer_folder_dialog([](const FolderDialog&) { return std::filesystem::path("/srv/Fotos vom Handy"); });
  ordered_json view = value("sync_pick_receive_folder", {{"kind", "photos"}});
  EXPECT_EQ(view["photoFolder"], "/srv/Fotos vom Handy");
  EXPECT_EQ(shell_.folder_dialogs().at(0).title, "Folder for photos from the phone");
  EXPECT_EQ(settings_->current_settings().sync_photo_folder, "/srv/Fotos vom Handy");
  EXPECT_EQ(events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));

  view = value("sync_clear_receive_folder", {{"kind", "photos"}});
  EXPECT_TRUE(view["photoFolder"].is_null());
  EXPECT_EQ(settings_->current_settings().sync_photo_folder, std::nullopt);
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(SyncFolderCommands, AKindOtherThanFilesOrPhotosIsAnArgumentErrorBeforeAnythingHappens) {
  for (const ordered_json& args : {ordered_json::object(), ordered_json{{"kind", "Photos"}}, ordered_json{{"kind", 1}}}) {
    for (const char* command : {"sync_pick_receive_folder", "sync_clear_receive_folder"}) {
      Answer answer = run(command, args);
      EXPECT_FALSE(answer.ok) << command << args.dump();
      EXPECT_NE(answer.text.find("kind"), std::string::npos) << answer.text;
    }
  }
  EXPECT_TRUE(shell_.folder_dialogs().empty());
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace qm::app
