#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "core/appearance/theme_readers.h"
#include "core/placeholders/expand_placeholders.h"
#include "app/state/platform_services.h"
#include "platform/user_consent/user_consent.h"
#include "app/state/run_records.h"
#include "app/state/thumbnail_cache.h"

namespace qm {
class BlobFiles;
class PasteQueue;
class PendingPayloadRemovals;
class SettingsStore;
class SqliteClipStore;
}

namespace qm::app {

// Makes sure a program's icon is in the program-icon cache, by its name and, when known, its
// executable; failures stay inside (logged by the cache), so callers go on whatever happened.
using AppIconRequest = std::function<void(std::string_view name, const std::optional<std::string>& exe)>;

// A group-policy value read as a flag: true, false, or none when the value is absent.
using PolicyFlag = std::function<std::optional<bool>(std::string_view value_name)>;

// What every subsystem shares: the store and what goes with it (payload files, the deleted
// clips' files, the paste queue), the clock, the settings, the desktop's services and the readers
// over them, and the run's records. A subsystem's own services and state are in its own record
// (`CaptureRecord`, `KeyCaptureRecord`, `PopupRecord`, ...), each found by type like this one:
// `call.state<AppState>()`. Start-up builds it and hands it to the shell with the subsystems'
// records. A body holds its reference for its whole run, blocking part included, so the state
// outlives every command that uses it.
struct AppState {
  static constexpr std::string_view kStateName = "the application state";

  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<const Clock> clock;
  PolicyFlag policy_flag;         // unset: no policy is set
  ClipboardReader clipboard_text; // unset: the clipboard holds no text
  std::shared_ptr<SettingsStore> settings;  // unset: the default settings
  ThemeReaders theme_readers;               // Windows' appearance; unset readers report nothing
  AppIconRequest app_icon_for_process;      // unset: no icon cache, nothing is cached
  std::function<bool()> screen_reader_on;   // whether a screen reader runs; unset: none does
  // Asks the person at the computer to prove they are the signed-in user, the prompt owned by
  // `owner` (none: no window owns it) and showing `message`; blocks until answered. Unset: the
  // prompt cannot be shown (kFailed).
  std::function<platform::ConsentOutcome(std::optional<std::uint64_t> owner, std::string_view message)>
      verify_user_presence;
  // Re-reads the clips' typed triggers and re-arms the typing watch, after a command changed
  // them; unset while no typing watch is wired, so there is nothing to re-arm.
  std::function<void()> refresh_clip_triggers;

  // Built by the start-up sequence; unset in tests that need only some members.
  std::shared_ptr<PlatformServices> platform;
  std::shared_ptr<const BlobFiles> blob_files;
  // The payload files of clips deleted during the run; the exit clean-up removes what is left.
  std::shared_ptr<PendingPayloadRemovals> deleted_clip_files;
  std::shared_ptr<PasteQueue> paste_queue;
  // Filled by the popup's thumbnails command; deleting clips takes their entries out.
  std::shared_ptr<ThumbnailCache> thumbnails = std::make_shared<ThumbnailCache>();
  // The "unreadable-" folder this start moved unreadable data into.
  std::optional<std::filesystem::path> recovered_data_folder;
  std::shared_ptr<RunRecords> run = std::make_shared<RunRecords>();

  // The policy flag, absent counting as false.
  bool policy_set(std::string_view value_name) const {
    return policy_flag && policy_flag(value_name).value_or(false);
  }
};

}  // namespace qm::app
