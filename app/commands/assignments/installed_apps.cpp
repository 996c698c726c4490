#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/commands/assignments/offered_programs.h"
#include "app/state/app_state.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The scan of the Start menu, with every program's icon put in the icon cache.
std::vector<InstalledApp> scan_installed(const AppState& app, const AssignmentsParts& parts) {
  std::vector<InstalledApp> installed =
      installed_apps_scan(parts.start_menu_programs ? parts.start_menu_programs() : std::vector<StartMenuEntry>{});
  if (app.app_icon_for_process)
    for (const InstalledApp& program : installed) app.app_icon_for_process(program.name, program.path);
  return installed;
}

std::expected<std::vector<AppEntry>, std::string> list_installed(const AppState& app, AssignmentsRecord& record) {
  const std::vector<InstalledApp>& installed =
      record.installed.get_or_make([&] { return scan_installed(app, record.parts); });
  QM_ASSIGN_OR_RETURN(const OfferedPrograms offered, read_offered_programs(app));
  std::vector<OfferedApp> leave_out;
  for (AppEntry& entry : view_rows(offered.open, offered.recent))
    leave_out.push_back({std::move(entry.name), std::move(entry.process)});
  std::vector<AppEntry> entries;
  for (InstalledAppEntry& program : installed_apps_list(installed, leave_out))
    entries.push_back({std::move(program.name), std::move(program.process), std::move(program.icon_id), false});
  return entries;
}

}  // namespace

CommandTask installed_apps(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());
  auto run = [&] { return list_installed(*state, *record); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<AppEntry> entries, std::move(done));
  co_return serialize_app_entries(entries);
}

}  // namespace qm::app
