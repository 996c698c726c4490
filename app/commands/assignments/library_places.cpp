#include "app/commands/assignments/assignments_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "core/assignments/target_view.h"
#include "core/store/assignments/assignment_places.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

json::Json place_target_json(const AssignmentTarget& target) { return target_view_json(target_view(target)); }

// Members are moved in one by one: an initializer list would copy each value, and there is one
// entry per place.
json::Json assigned_json(const PlaceGroup& place) {
  json::Json fields = json::Json::array();
  for (const PlaceField& field : place.fields) {
    json::Json entry = json::Json::object();
    entry["target"] = place_target_json(field.target);
    entry["count"] = field.clip_count;
    fields.push_back(std::move(entry));
  }
  json::Json out = json::Json::object();
  out["key"] = place.key;
  out["target"] = place_target_json(place.target);
  out["count"] = place.clip_count;
  out["unassigned"] = place.unassigned_count;
  out["fields"] = std::move(fields);
  return out;
}

void cache_icon(const AppState& app, const AssignmentTarget& target) {
  if (const auto* program = target.app(); program && app.app_icon_for_process)
    app.app_icon_for_process(program->name, program->exe);
}

std::expected<AssignmentPlaces, std::string> read_places(const AppState& app) {
  QM_ASSIGN_OR_RETURN(AssignmentPlaces places, list_assignment_sources(*app.store), error_text);
  // While assignments are off nothing is offered for assigning.
  if (app.policy_set("DisableAssignments")) {
    places.suggestions.clear();
    for (PlaceGroup& place : places.places) place.unassigned_count = 0;
  }
  for (const PlaceGroup& place : places.places) cache_icon(app, place.target);
  for (const PlaceSuggestion& suggestion : places.suggestions) cache_icon(app, suggestion.target);
  return places;
}

}  // namespace

CommandTask library_places(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto run = [&] { return read_places(*state); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const AssignmentPlaces places, std::move(done));
  json::Json assigned = json::Json::array();
  assigned.get_ref<json::Json::array_t&>().reserve(places.places.size());
  for (const PlaceGroup& place : places.places) assigned.push_back(assigned_json(place));
  json::Json suggested = json::Json::array();
  suggested.get_ref<json::Json::array_t&>().reserve(places.suggestions.size());
  for (const PlaceSuggestion& suggestion : places.suggestions) {
    json::Json entry = json::Json::object();
    entry["key"] = suggestion.key;
    entry["target"] = place_target_json(suggestion.target);
    entry["count"] = suggestion.unassigned_count;
    suggested.push_back(std::move(entry));
  }
  json::Json answer = json::Json::object();
  answer["assigned"] = std::move(assigned);
  answer["suggested"] = std::move(suggested);
  co_return answer;
}

}  // namespace qm::app
