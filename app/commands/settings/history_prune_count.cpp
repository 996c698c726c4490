#include "app/commands/settings/settings_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/state/app_state.h"
#include "core/capture/capture_host.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::uint32_t kFewestClips = 100;
constexpr std::uint32_t kMostClips = 100'000;

}  // namespace

CommandTask history_prune_count(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::uint32_t max_clips, call.required<std::uint32_t>("maxClips"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::uint32_t> minutes, call.optional<std::uint32_t>("deleteAfterMinutes"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  if (!app->store || !capture->host) co_return std::unexpected(std::string("the history is not open"));
  // The same rule the retention applies to the saved limits, built from the proposed ones.
  const std::uint32_t limit = std::clamp(max_clips, kFewestClips, kMostClips);
  const std::optional<std::uint32_t> age = minutes && *minutes != 0 ? minutes : std::nullopt;
  auto run = [&]() -> CommandResult {
    QM_ASSIGN_OR_RETURN(const std::uint64_t count, app->store->count_prunable(capture->host->retention_cutoff(limit, age)),
                        [](const StoreError& e) { return e.text(); });
    return json::Json(count);
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
