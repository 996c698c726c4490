#include "app/commands/forms/forms_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/forms/write_form.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// A slot list as the page sends it: an array of clip-id texts and nulls.
std::expected<std::vector<std::optional<std::string>>, json::Error> read_slot_texts(const json::Node& node) {
  return json::read_list(node, [](const json::Node& item) { return json::read_optional(item, json::read_string); });
}

std::expected<FormSlots, std::string> parse_slots(const std::vector<std::optional<std::string>>& texts) {
  FormSlots slots;
  slots.reserve(texts.size());
  for (const auto& text : texts) {
    if (!text) {
      slots.emplace_back();
      continue;
    }
    QM_ASSIGN_OR_RETURN(auto id, parse_id_argument("clip", *text));
    slots.emplace_back(id);
  }
  return slots;
}

}  // namespace

CommandTask form_set_fields(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const auto expected_arg, call.required("expected", read_slot_texts));
  QM_CO_ASSIGN_OR_RETURN(const auto fields_arg, call.required("fields", read_slot_texts));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("form", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const FormSlots expected, parse_slots(expected_arg));
  QM_CO_ASSIGN_OR_RETURN(const FormSlots fields, parse_slots(fields_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  auto run = [&] { return set_form_fields(*state->store, id, expected, fields); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::optional<FormFieldsUpdate> update, std::move(done), error_text);
  if (!update) co_return json::Json();

  const FormFieldsUpdate& outcome = *update;
  if (outcome.applied) emit_forms_changed(call.app(), false);
  json::Json answer = json::Json::object();
  answer["applied"] = outcome.applied;
  answer["form"] = write_form(outcome.form);
  co_return answer;
}

}  // namespace qm::app
