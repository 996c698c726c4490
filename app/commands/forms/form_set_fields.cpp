#include "app/commands/forms/form_set_fields.h"

#include <nlohmann/json.hpp>

#include "app/commands/forms/write_form.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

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
  auto id_arg = call.required<std::string>("id");
  if (!id_arg) co_return std::unexpected(std::move(id_arg.error()));
  auto expected_arg = call.required("expected", read_slot_texts);
  if (!expected_arg) co_return std::unexpected(std::move(expected_arg.error()));
  auto fields_arg = call.required("fields", read_slot_texts);
  if (!fields_arg) co_return std::unexpected(std::move(fields_arg.error()));
  auto id = parse_id_argument("form", *id_arg);
  if (!id) co_return std::unexpected(std::move(id.error()));
  auto expected = parse_slots(*expected_arg);
  if (!expected) co_return std::unexpected(std::move(expected.error()));
  auto fields = parse_slots(*fields_arg);
  if (!fields) co_return std::unexpected(std::move(fields.error()));
  auto state = call.state<AppState>();
  if (!state) co_return std::unexpected(std::move(state.error()));

  const AppState& app = **state;
  auto run = [&] { return set_form_fields(*app.store, *id, *expected, *fields); };
  auto update = co_await runtime::blocking(call.runtime(), run);
  if (!update) co_return task_failed(update.error());
  if (!*update) co_return std::unexpected(update->error().text());
  if (!**update) co_return json::Json();

  const FormFieldsUpdate& outcome = ***update;
  if (outcome.applied) emit_forms_changed(call.app(), false);
  json::Json answer = json::Json::object();
  answer["applied"] = outcome.applied;
  answer["form"] = write_form(outcome.form);
  co_return answer;
}

}  // namespace qm::app
