#include "app/commands/forms/forms_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/forms/write_form.h"
#include "app/state/app_state.h"
#include "app/state/place_icons.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

CommandTask forms(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<std::vector<Form>, std::string> {
    // The store lock is released once the forms are read, before the icons.
    QM_ASSIGN_OR_RETURN(std::vector<Form> listed, list_forms(*app.store), error_text);
    for (const Form& form : listed) request_place_icons(app, form.places);
    return listed;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::vector<Form> listed, std::move(done));

  auto list = json::Json::array();
  for (const Form& form : listed) list.push_back(write_form(form));
  co_return list;
}

}  // namespace qm::app
