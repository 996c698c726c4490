#include "app/commands/forms/forms.h"

#include <nlohmann/json.hpp>

#include "app/commands/forms/write_form.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

CommandTask forms(Call& call) {
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&]() -> std::expected<std::vector<Form>, std::string> {
    auto listed = list_forms(*app.store);  // the store lock is released here, before the icons
    if (!listed) return std::unexpected(listed.error().text());
    for (const Form& form : *listed) request_place_icons(app, form.places);
    return std::move(*listed);
  };
  auto listed = co_await runtime::blocking(call.runtime(), run);
  if (!listed) co_return task_failed(listed.error());
  if (!*listed) co_return std::unexpected(std::move(listed->error()));

  auto list = json::Json::array();
  for (const Form& form : **listed) list.push_back(write_form(form));
  co_return list;
}

}  // namespace qm::app
