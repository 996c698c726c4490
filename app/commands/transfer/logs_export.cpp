#include "app/commands/transfer/logs_export.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/transfer/transfer_commands.h"
#include "app/dispatch/call.h"
#include "app/dispatch/handlers.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/transfer/transfer_record.h"
#include "base/log.h"
#include "base/replace_file.h"
#include "core/bundle/log_export.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

json::Json log_export_outcome_json(const LogExportOutcome& outcome) {
  switch (outcome.status) {
    case LogExportStatus::Exported: return {{"status", "exported"}, {"files", outcome.files}};
    case LogExportStatus::Canceled: return {{"status", "canceled"}};
    case LogExportStatus::Nothing: break;
  }
  return {{"status", "nothing"}};
}

std::string log_archive_name(bool english, TimeMs now) {
  const LocalDate date = local_moment(now).date;
  return fmt::format("{}-{:04}-{:02}-{:02}.zip", english ? "Quillmere-log" : "Quillmere-Protokoll", date.year,
                     date.month, date.day);
}

std::expected<LogExportOutcome, std::string> logs_export_task(const AppState& state, Shell& shell,
                                                              const std::filesystem::path& data_dir,
                                                              std::optional<std::uint64_t> owner) {
  const bool english = state.settings && state.settings->current_settings().language == UiLanguage::En;
  std::vector<LogFileEntry> entries;
  LogFolderWalk walk = log_folder_walk(data_dir / "logs");
  while (std::optional<LogFileEntry> entry = walk.next()) entries.push_back(std::move(*entry));
  const std::vector<LogFileEntry> kept = select_log_entries(std::move(entries));
  if (kept.empty()) return LogExportOutcome{LogExportStatus::Nothing};

  SaveFileDialog dialog;
  dialog.owner = owner;
  dialog.title = english ? "Save log" : "Protokoll speichern";
  dialog.pattern = "*.zip";
  dialog.type_name = fmt::format("{} (*.zip)", english ? "ZIP archive" : "ZIP-Archiv");
  dialog.default_extension = "zip";
  dialog.default_name = log_archive_name(english, state.clock ? state.clock->now_ms() : system_now_ms());
  const std::optional<std::filesystem::path> chosen = shell.save_file_dialog(dialog);
  if (!chosen) return LogExportOutcome{LogExportStatus::Canceled};

  // Written beside and renamed over: a failed write leaves a file being replaced as it was,
  // rather than cut to nothing.
  QM_TRY(replace_file(*chosen, log_zip_archive(kept)));
  transfer_log().info("exported the log ({} files)", kept.size());
  return LogExportOutcome{LogExportStatus::Exported, kept.size()};
}

CommandTask logs_export(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<TransferRecord> record, call.state<TransferRecord>());
  // The main window owns the dialog; without one it shows unowned.
  const std::optional<std::uint64_t> owner = call.app().window_handle("settings");
  Shell& shell = call.app();
  auto run = [&] { return logs_export_task(*state, shell, record->data_dir, owner); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const LogExportOutcome outcome, std::move(done));
  co_return log_export_outcome_json(outcome);
}

}  // namespace qm::app
