#include "app/sync/receive_folders.h"

#include <mutex>

#include "app/capture/capture_record.h"
#include "app/shell/shell.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_run.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"

namespace qm::app {

RelayFolders receive_folders(const AppSettings& settings, const PolicyReader& policy,
                             const std::filesystem::path& data_dir) {
  return RelayFolders{data_dir / "received", effective_receive_folder(settings, policy),
                      effective_photo_folder(settings, policy)};
}

std::string folder_picker_title(FolderKind kind, UiLanguage language) {
  const bool english = language == UiLanguage::En;
  if (kind == FolderKind::Files) return english ? "Folder for files from the phone" : "Ordner für Dateien vom Handy";
  return english ? "Folder for photos from the phone" : "Ordner für Fotos vom Handy";
}

std::optional<std::filesystem::path> pick_folder_dialog(Shell& shell, std::string title,
                                                        std::optional<std::uint64_t> owner) {
  return shell.folder_dialog(FolderDialog{owner, std::move(title), kPickFolderOptions});
}

std::expected<AppSettings, std::string> set_receive_folder(SettingsStore& settings, const PolicyReader& policy,
                                                           FolderKind kind, std::optional<std::string> folder) {
  const PolicyValueName locked_by =
      kind == FolderKind::Files ? PolicyValueName::kSyncReceiveFolder : PolicyValueName::kSyncPhotoFolder;
  if (policy.policy_is_set(locked_by)) return std::unexpected(std::string("the folder is managed by the organization"));
  auto saved = settings.update_settings([&](AppSettings& record) {
    (kind == FolderKind::Files ? record.sync_receive_folder : record.sync_photo_folder) = folder;
  });
  if (!saved) return std::unexpected(settings_error_text(std::move(saved.error())));
  return std::move(*saved);
}

void put_receive_folders(SyncRelay& relay, RelayFolders folders) {
  std::lock_guard lock(relay.folders_lock);
  relay.folders = std::move(folders);
}

void put_run_receive_folders(SyncRun& run, const AppSettings& settings, const PolicyReader& policy) {
  RelayFolders folders = receive_folders(settings, policy, run.capture ? run.capture->data_dir : std::filesystem::path{});
  if (!run.capture) {
    std::lock_guard lock(run.peers->folders_lock);
    folders.received = run.peers->folders.received;
  }
  put_receive_folders(*run.peers, std::move(folders));
}

void put_running_receive_folders(SyncLan& lan, const AppSettings& settings, const PolicyReader& policy) {
  std::lock_guard lock(lan.running_lock);
  if (lan.running && lan.running->run) put_run_receive_folders(*lan.running->run, settings, policy);
}

}  // namespace qm::app
