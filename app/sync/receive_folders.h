#pragma once

// The folders that receive files and photos from phones: the one in force, the user's choice of
// either through the folder picker, and going back to the default.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/settings/settings_values.h"
#include "core/sync/sync_folders.h"
#include "core/sync/sync_relay.h"

namespace qm {
struct AppSettings;
class PolicyReader;
class SettingsStore;
}  // namespace qm

namespace qm::app {

class Shell;
struct SyncLan;
struct SyncRun;

// The picker's bits: folders, not files (0x20); file-system items only (0x40); the path must
// exist (0x800).
inline constexpr std::uint32_t kPickFolderOptions = 0x860;

// The folders in force: `received` in the data folder, then the group-policy value or the
// setting for files and for photos.
RelayFolders receive_folders(const AppSettings& settings, const PolicyReader& policy,
                             const std::filesystem::path& data_dir);

// The picker's title for the kind: English for "en", German otherwise.
std::string folder_picker_title(FolderKind kind, UiLanguage language);

// Shows the shell's folder picker with the title, owned by `owner` (none: unowned), and waits
// for it: the chosen folder, or none when the user cancelled or it could not be shown. Blocking.
std::optional<std::filesystem::path> pick_folder_dialog(Shell& shell, std::string title,
                                                        std::optional<std::uint64_t> owner);

// Stores the kind's folder (none: the default again) in the whole settings record and answers
// the record saved. Refused with "the folder is managed by the organization" while the kind's
// group-policy value is set, and with the store's text when saving fails; then nothing changed.
// The folder is stored as given: whether it exists or can be written is learnt when a file
// arrives.
std::expected<AppSettings, std::string> set_receive_folder(SettingsStore& settings, const PolicyReader& policy,
                                                           FolderKind kind, std::optional<std::string> folder);

// Puts the folders in force in the running relay's copy, under its folders lock.
void put_receive_folders(SyncRelay& relay, RelayFolders folders);

// The folders in force put in the run's relay. Without the capture record there is no data
// folder: the received folder is left as it is.
void put_run_receive_folders(SyncRun& run, const AppSettings& settings, const PolicyReader& policy);
// The same for the running sync, under the record's running lock, so that a folder chosen while
// sync runs is in force at once; nothing while sync does not run.
void put_running_receive_folders(SyncLan& lan, const AppSettings& settings, const PolicyReader& policy);

}  // namespace qm::app
