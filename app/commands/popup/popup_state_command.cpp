#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/popup/popup_commands.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/capture/capture_host.h"
#include "core/settings/settings_store.h"
#include "core/settings/settings_writer.h"
#include "core/store/clips/source_statistics.h"
#include "core/store/db/clip_kind.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/source_chips.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// At most this many of the newest clips are examined for the chips, whatever the store holds.
constexpr std::uint64_t kChipRows = 500;

std::expected<json::Json, std::string> read_popup_state(const AppState& state, const CaptureHost* host) {
  if (!state.store) return std::unexpected(std::string("the clip store is not open"));
  SqliteClipStore& store = *state.store;
  QM_ASSIGN_OR_RETURN(const std::uint64_t total, store.count_clips(), [](const StoreError& e) { return e.text(); });
  QM_ASSIGN_OR_RETURN(const std::vector<ClipSource> sources, store.recent_clip_sources(kChipRows),
                      [](const StoreError& e) { return e.text(); });
  const SourceChips chips = source_chips(sources);
  // The icons land in the cache under the chips' icon ids; their failures stay the cache's.
  if (state.app_icon_for_process)
    for (const ChipIconRequest& icon : chips.icons) state.app_icon_for_process(icon.name, icon.exe);

  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  QM_ASSIGN_OR_RETURN(const std::uint64_t without_own_rules, store.count_without_own_rules(),
                      [](const StoreError& e) { return e.text(); });
  const bool index_ready = store.store_flag();
  QM_ASSIGN_OR_RETURN(const std::uint64_t windows_history,
                      count_by_origin(store, static_cast<std::uint8_t>(ClipOrigin::WindowsHistory)),
                      [](const StoreError& e) { return e.text(); });
  const std::vector<QueueViewRow> queue = build_queue_view(state);
  const std::optional<Id> clipboard_clip = host ? host->capture_status() : std::nullopt;

  // The settings' members as the settings file writes them.
  json::Json written = settings_to_json(settings);
  return json::Json{{"isIndexing", !index_ready},
                    {"totalCount", total},
                    {"hotkey", settings.hotkey},
                    {"keybindings", std::move(written["keybindings"])},
                    {"hiddenTransforms", std::move(written["hiddenTransforms"])},
                    {"pinnedTransforms", std::move(written["pinnedTransforms"])},
                    {"quickTransforms", std::move(written["quickTransforms"])},
                    {"chips", serialize_source_chips(chips.chips)},
                    {"windowsHistory", windows_history},
                    {"queue", serialize_queue_view(queue)},
                    {"clipsWithoutOwnRules", without_own_rules},
                    {"clipboardClip", clipboard_clip ? json::Json(id_text(*clipboard_clip)) : json::Json(nullptr)}};
}

}  // namespace

CommandTask popup_state(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  // Capture's record is there in the running program; a state without it has no clipboard clip.
  const std::shared_ptr<CaptureRecord> capture = call.app().state().find<CaptureRecord>();
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    return read_popup_state(*state, capture ? capture->host.get() : nullptr);
  });
  QM_CO_ASSIGN_OR_RETURN(auto answer, std::move(done), task_failure);
  co_return std::move(answer);
}

}  // namespace qm::app
