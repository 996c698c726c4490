#include "app/sync/receive_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/shell/headless_shell.h"
#include "app/sync/testing/set_policy.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using testing::SetPolicy;

TEST(FolderPickerTitle, ByKindAndLanguage) {
  struct Case {
    FolderKind kind;
    UiLanguage language;
    std::string_view title;
  } const cases[] = {
      {FolderKind::Files, UiLanguage::En, "Folder for files from the phone"},
      {FolderKind::Files, UiLanguage::De, "Ordner für Dateien vom Handy"},
      {FolderKind::Photos, UiLanguage::En, "Folder for photos from the phone"},
      {FolderKind::Photos, UiLanguage::De, "Ordner für Fotos vom Handy"},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_picker_title(c.kind, c.language), c.title);
}

TEST(PickFolderDialog, ShowsTheTitleTheOwnerAndTheFolderBitsAndAnswersTheChoiceOrNothing) {
  HeadlessShell shell;
  EXPECT_EQ(pick_folder_dialog(shell, "Ordner für Fotos vom Handy", 77), std::nullopt);  // cancelled
  shell.answer_folder_dialog([](const FolderDialog&) { return std::filesystem::path("/srv/photos"); });
  EXPECT_EQ(pick_folder_dialog(shell, "", std::nullopt), std::filesystem::path("/srv/photos"));
  const std::vector<FolderDialog> shown = shell.folder_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (FolderDialog{77, "Ordner für Fotos vom Handy", 0x860}));
  EXPECT_EQ(shown[1], (FolderDialog{std::nullopt, "", 0x860}));
}

class SetReceiveFolderTest : public ::testing::Test {
 protected:
  AppSettings saved() {
    JsonSettingsStore reread(file_, AppSettings{});
    EXPECT_TRUE(reread.load_settings());
    return reread.current_settings();
  }
  void lock(PolicyValueName name, std::string folder) { policy_.values[name] = PolicyValue{PolicyValue::Text{folder}}; }

  qm::testing::TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "settings.json";
  JsonSettingsStore store_{file_, AppSettings{}};
  SetPolicy policy_;
};

TEST_F(SetReceiveFolderTest, StoresEachKindAndClearsIt) {
  auto files = set_receive_folder(store_, policy_, FolderKind::Files, "/srv/files");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(files->sync_receive_folder, "/srv/files");
  ASSERT_TRUE(set_receive_folder(store_, policy_, FolderKind::Photos, "/srv/photos"));
  EXPECT_EQ(saved().sync_receive_folder, "/srv/files");
  EXPECT_EQ(saved().sync_photo_folder, "/srv/photos");

  ASSERT_TRUE(set_receive_folder(store_, policy_, FolderKind::Files, std::nullopt));
  EXPECT_EQ(saved().sync_receive_folder, std::nullopt);
  EXPECT_EQ(saved().sync_photo_folder, "/srv/photos");
  // Clearing what is not set still saves.
  std::filesystem::remove(file_);
  ASSERT_TRUE(set_receive_folder(store_, policy_, FolderKind::Files, std::nullopt));
  EXPECT_TRUE(std::filesystem::exists(file_));
}

TEST_F(SetReceiveFolderTest, AKindLockedByPolicyIsRefusedAndTheOtherStillWorks) {
  ASSERT_TRUE(set_receive_folder(store_, policy_, FolderKind::Photos, "/srv/mine"));
  lock(PolicyValueName::kSyncPhotoFolder, "\\\\share\\photos");
  for (const auto& folder : {std::optional<std::string>("/srv/other"), std::optional<std::string>()}) {
    auto refused = set_receive_folder(store_, policy_, FolderKind::Photos, folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the folder is managed by the organization");
  }
  EXPECT_EQ(saved().sync_photo_folder, "/srv/mine");
  EXPECT_TRUE(set_receive_folder(store_, policy_, FolderKind::Files, std::nullopt));
}

TEST_F(SetReceiveFolderTest, AFolderOnAReadOnlyMountOrGoneIsStoredAsPicked) {
  for (const std::string& folder : {std::string("/proc/self"), (dir_.path() / "gone").string()}) {
    ASSERT_TRUE(set_receive_folder(store_, policy_, FolderKind::Files, folder));
    EXPECT_EQ(saved().sync_receive_folder, folder);
  }
}

TEST_F(SetReceiveFolderTest, AFailedSaveIsTheStoresTextAndChangesNothing) {
  std::filesystem::create_directory(dir_.path() / "blocked");
  { std::ofstream(dir_.path() / "blocked" / "file") << "x"; }
  JsonSettingsStore blocked(dir_.path() / "blocked" / "file" / "settings.json", AppSettings{});
  auto failed = set_receive_folder(blocked, policy_, FolderKind::Files, "/srv/files");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
  EXPECT_EQ(blocked.current_settings().sync_receive_folder, std::nullopt);
}

TEST(ReceiveFolders, TheDefaultBesideThePolicyOrTheSetting) {
  AppSettings settings;
  settings.sync_receive_folder = "/srv/files";
  settings.sync_photo_folder = "/srv/photos";
  SetPolicy policy;
  policy.values[PolicyValueName::kSyncPhotoFolder] = PolicyValue{PolicyValue::Text{"/srv/managed"}};
  const RelayFolders folders = receive_folders(settings, policy, "/data");
  EXPECT_EQ(folders.received, std::filesystem::path("/data/received"));
  EXPECT_EQ(folders.receive, std::filesystem::path("/srv/files"));
  EXPECT_EQ(folders.photos, std::filesystem::path("/srv/managed"));

  SyncRelay relay;
  put_receive_folders(relay, folders);
  EXPECT_EQ(relay.folders.photos, std::filesystem::path("/srv/managed"));
}

}  // namespace
}  // namespace qm::app
