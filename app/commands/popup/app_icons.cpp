#include "app/commands/popup/popup_commands.h"

#include <nlohmann/json.hpp>

#include "app/icons/icons_record.h"
#include "core/icons/app_icon_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask app_icons(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<IconsRecord> stores, call.state<IconsRecord>());
  // The cache's lock is held only while the entries are copied, never during an extraction.
  auto copy = [&] {
    return stores->app_icons ? stores->app_icons->app_icons() : std::vector<std::pair<std::string, std::string>>{};
  };
  QM_CO_ASSIGN_OR_RETURN(auto icons, co_await runtime::blocking(call.runtime(), copy), task_failure);
  auto answer = json::Json::object();
  for (auto& [key, url] : icons) answer[key] = std::move(url);
  co_return answer;
}

}  // namespace qm::app
