#include "app/commands/windows_history/windows_history_commands.h"

#include <thread>

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/capture/system_history_import.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json summary_json(const ImportSummary& summary) {
  json::Json answer = json::Json::object();
  answer["status"] = summary.status;
  answer["imported"] = summary.imported;
  answer["saved"] = summary.saved;
  answer["skipped"] = summary.skipped;
  answer["filtered"] = summary.filtered;
  return answer;
}

}  // namespace

CommandTask windows_history_import(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  // `state` and `capture` keep the records alive until the blocking part has finished.
  const AppState& app = *state;
  auto run = [&] {
    const PlatformServices& services = *app.platform;
    const HistoryImportParts parts{
        .history = *services.system_history,
        .history_enabled = services.clipboard_history_switch->clipboard_history_state().enabled,
        .capture = *capture->host,
        .store = *app.store,
        .blobs = *app.blob_files,
        .settings = *app.settings,
        .pause = capture->history_write_pause,
    };
    return windows_history_import_task(parts);
  };
  QM_CO_ASSIGN_OR_RETURN(HistoryImportOutcome outcome, co_await runtime::blocking(call.runtime(), run), task_failure);
  // The pages hear of every clip stored, also when a store error ended the import after it.
  if (outcome.changed > 0) emit_library_changed(call.app(), true, false);
  QM_CO_ASSIGN_OR_RETURN(const ImportSummary summary, std::move(outcome.answer));
  co_return summary_json(summary);
}

}  // namespace qm::app
