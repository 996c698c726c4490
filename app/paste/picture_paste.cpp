#include "app/paste/picture_paste.h"

#include <fmt/format.h>

#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/clipboard/clip_platform.h"
#include "core/pictures/picture_file_name.h"
#include "core/placeholders/local_moment.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

log::Logger& picture_log() { return log::get("quillmere_lib::picture_paste"); }

AppSettings settings_of(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

// The naming clip: none when it cannot be read; a masked one ends the paste.
struct Naming {
  std::optional<Clip> clip;
  bool masked = false;
};
Naming naming_clip(PasteRecord& paste, const std::optional<Id>& clip_id) {
  if (!clip_id) return {};
  auto read = paste.state->store->get_clip(*clip_id);
  if (!read || !*read) return {};
  if ((*read)->masked) return {std::nullopt, true};
  return {std::move(**read), false};
}

LocalMinute minute_of(TimeMs at) {
  const LocalMoment moment = local_moment(at);
  return {moment.date.year, moment.date.month, moment.date.day, moment.seconds_of_day / 3600,
          moment.seconds_of_day % 3600 / 60};
}

}  // namespace

bool picture_paste_enabled(const AppState& state, bool setting) {
  return setting && !state.policy_set(policy_value_name(PolicyValueName::kDisableExplorerPaste));
}

bool paste_picture_clip_as_file(PasteRecord& paste, std::uint64_t target, const Bytes& png,
                                const std::optional<Id>& clip) {
  if (!picture_paste_enabled(*paste.state, settings_of(*paste.state).paste_pictures_as_files)) return false;
  const Naming naming = naming_clip(paste, clip);
  if (naming.masked) return false;
  if (!paste.explorer_folder_of_window) return false;
  const auto folder = paste.explorer_folder_of_window(target);
  if (!folder) return false;
  return paste_picture_as_file(paste, *folder, png, naming.clip ? &*naming.clip : nullptr);
}

bool paste_picture_as_file_if_wanted(PasteRecord& paste, std::optional<std::uint64_t> target, const Bytes& png,
                                     const PasteSource& source) {
  return target && paste_picture_clip_as_file(paste, *target, png, source.clip);
}

void picture_paste_worker(const std::weak_ptr<PasteRecord>& weak, std::uint64_t window) {
  const std::shared_ptr<PasteRecord> paste = weak.lock();
  if (!paste || !paste->state) return;
  if (!picture_paste_enabled(*paste->state, settings_of(*paste->state).paste_pictures_as_files)) return;
  if (!paste->explorer_folder_of_window) return;
  const auto folder = paste->explorer_folder_of_window(window);
  if (!folder) return;
  const auto& clipboard = paste->state->platform ? paste->state->platform->clipboard : nullptr;
  if (!clipboard) return;
  auto read = clipboard->read_clipboard_on_thread();
  if (!read) {
    picture_log().warn("the clipboard could not be read for a picture paste: {}", platform_error_text(read.error()));
    return;
  }
  if (!*read || !(*read)->picture || ((*read)->files && !(*read)->files->empty())) return;
  const Naming naming = naming_clip(*paste, paste->host ? paste->host->capture_status() : std::nullopt);
  if (naming.masked) return;
  (void)paste_picture_as_file(*paste, *folder, (*read)->picture->png, naming.clip ? &*naming.clip : nullptr);
}

bool paste_picture_as_file(PasteRecord& paste, const fs::path& folder, const Bytes& png, const Clip* naming) {
  const AppSettings settings = settings_of(*paste.state);
  const std::optional<std::string_view> stem =
      naming && naming->title ? std::optional<std::string_view>(*naming->title) : std::nullopt;
  const TimeMs at = naming ? naming->created_at : paste.state->clock->now_ms();
  const std::string name = picture_file_name(stem, minute_of(at), settings.language == UiLanguage::En);
  std::string candidate = fmt::format("{}.png", name);
  for (std::uint64_t counter = 2; path_exists(folder, candidate); ++counter)
    candidate = fmt::format("{} ({}).png", name, counter);
  // Written beside under "<name>.tmp" and linked into place, so a file that cannot be written
  // whole is removed again and a name taken meanwhile is never replaced.
  if (auto written = write_file_atomic(folder / candidate, ByteView(png), {.keep_existing = true}); !written) {
    picture_log().warn("a picture could not be pasted as a file: {}", written.error().message());
    return false;
  }
  picture_log().info("a picture was pasted as a file");
  return true;
}

bool path_exists(const fs::path& folder, std::string_view file_name) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder / fs::path(std::string(file_name)), error);
  return !error && status.type() != fs::file_type::not_found;
}

}  // namespace qm::app
