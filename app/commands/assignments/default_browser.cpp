#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/state/app_state.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The browser with its icon cached; none when no executable opens web links.
std::optional<DefaultBrowser> find_browser(const AppState& app, const AssignmentsParts& parts) {
  if (!parts.default_browser) return std::nullopt;
  std::optional<DefaultBrowser> browser = parts.default_browser();
  if (!browser || !ends_with_ascii_ci(browser->path, ".exe")) return std::nullopt;
  if (app.app_icon_for_process) app.app_icon_for_process(browser->name, browser->path);
  return browser;
}

}  // namespace

CommandTask default_browser(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());
  auto run = [&] { return find_browser(*state, record->parts); };
  QM_CO_ASSIGN_OR_RETURN(const std::optional<DefaultBrowser> browser, co_await runtime::blocking(call.runtime(), run),
                         task_failure);
  if (!browser) co_return json::Json(nullptr);
  const std::string icon_id = unicode_lower(trim_unicode(browser->name));
  json::Json answer = json::Json::object();
  answer["name"] = browser->name;
  answer["iconId"] = icon_id.empty() ? json::Json(nullptr) : json::Json(icon_id);
  co_return answer;
}

}  // namespace qm::app
