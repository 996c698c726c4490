#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/site_icon_answer.h"

#include <nlohmann/json.hpp>

#include "app/icons/icons_record.h"
#include "core/icons/site_icon_store.h"
#include "runtime/task.h"

namespace qm::app {

// Both commands: the kept symbols of the asked domains; with fetching allowed, the loader is
// started when the answer says so (a thread that cannot start is logged by the store, which
// clears its mark so that a later call starts it).
CommandTask answer_site_icons(Call& call, bool allow_fetch) {
  QM_CO_ASSIGN_OR_RETURN(std::vector<std::string> domains, call.required<std::vector<std::string>>("domains"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<IconsRecord> stores, call.state<IconsRecord>());
  auto sync = [&] {
    if (!stores->site_icons) return SiteIconAnswer{};
    SiteIconAnswer answer = stores->site_icons->site_icon_sync(domains, allow_fetch);
    if (answer.start_loader) stores->site_icons->site_icon_loader_start();
    return answer;
  };
  QM_CO_ASSIGN_OR_RETURN(SiteIconAnswer answer, co_await runtime::blocking(call.runtime(), sync), task_failure);
  auto icons = json::Json::object();
  for (auto& [domain, url] : answer.icons) icons[domain] = std::move(url);
  co_return icons;
}

CommandTask site_icons(Call& call) { return answer_site_icons(call, true); }

}  // namespace qm::app
