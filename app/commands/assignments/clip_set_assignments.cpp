#include "app/commands/assignments/assignments_commands.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/assignments/assignments_record.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "base/json/read.h"
#include "core/assignments/assignment_read_helpers.h"
#include "core/assignments/key_text.h"
#include "core/assignments/target_key.h"
#include "core/assignments/target_view.h"
#include "core/placeholders/local_moment.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/transform_takes_kind.h"
#include "platform/foreground/foreground_apps.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// A target as the page sends it: a field carries no field data, only where to take it from.
struct TargetInput {
  struct App {
    std::string name;
    std::optional<std::string> process;
  };
  struct Site {
    std::string domain;
  };
  struct Field {
    std::optional<std::string> pick;
    bool preview_immediately = true;
    std::optional<std::string> name;
  };
  std::variant<App, Site, Field> value;
};

struct AssignmentInput {
  std::optional<std::string> id;
  TargetInput target;
  std::optional<Schedule> schedule;
  std::optional<TransformId> quick_transform;
};

using json::Error;
using json::Node;

using assignment_reading::read_optional_text;

std::expected<TargetInput, Error> read_target_input(const Node& node) {
  json::RecordReader tag(node, "internally tagged enum TargetInput", {"kind"}, false);
  QM_TRY(tag);
  if (auto e = tag.require({0})) return std::unexpected(*e);
  const Node& kind = *tag.get(0);
  if (kind.kind != json::Kind::String) return std::unexpected(json::invalid_type(kind, "variant identifier"));
  if (kind.text == "app") {
    json::RecordReader r(node, "struct variant TargetInput::App", {"kind", "name", "process"}, false);
    QM_TRY(r);
    TargetInput::App app;
    if (auto e = r.require({1})) return std::unexpected(*e);
    QM_ASSIGN_OR_RETURN(app.name, json::read_string(*r.get(1)));
    if (r.has(2)) {
      QM_ASSIGN_OR_RETURN(app.process, read_optional_text(*r.get(2)));
    }
    return TargetInput{std::move(app)};
  }
  if (kind.text == "site") {
    json::RecordReader r(node, "struct variant TargetInput::Site", {"kind", "domain"}, false);
    QM_TRY(r);
    if (auto e = r.require({1})) return std::unexpected(*e);
    QM_ASSIGN_OR_RETURN(std::string domain, json::read_string(*r.get(1)));
    return TargetInput{TargetInput::Site{std::move(domain)}};
  }
  if (kind.text == "field") {
    json::RecordReader r(node, "struct variant TargetInput::Field", {"kind", "pick", "previewImmediately", "name"}, false);
    QM_TRY(r);
    if (auto e = r.require({2})) return std::unexpected(*e);
    TargetInput::Field field;
    if (r.has(1)) {
      QM_ASSIGN_OR_RETURN(field.pick, read_optional_text(*r.get(1)));
    }
    QM_ASSIGN_OR_RETURN(field.preview_immediately, json::read_bool(*r.get(2)));
    if (r.has(3)) {
      QM_ASSIGN_OR_RETURN(field.name, read_optional_text(*r.get(3)));
    }
    return TargetInput{std::move(field)};
  }
  return std::unexpected(json::unknown_variant(kind, {"app", "site", "field"}));
}

std::expected<AssignmentInput, Error> read_assignment_input(const Node& node) {
  json::RecordReader r(node, "struct AssignmentInput", {"id", "target", "schedule", "quickTransform"}, false);
  QM_TRY(r);
  if (auto e = r.require({1})) return std::unexpected(*e);
  AssignmentInput input;
  if (r.has(0)) {
    QM_ASSIGN_OR_RETURN(input.id, read_optional_text(*r.get(0)));
  }
  QM_ASSIGN_OR_RETURN(input.target, read_target_input(*r.get(1)));
  if (r.has(2)) {
    QM_ASSIGN_OR_RETURN(input.schedule, read_schedule(*r.get(2)));
  }
  if (r.has(3)) {
    QM_ASSIGN_OR_RETURN(input.quick_transform, json::read_optional(*r.get(3), read_transform));
  }
  return input;
}

std::expected<std::vector<AssignmentInput>, Error> read_assignment_inputs(const Node& node) {
  return json::read_list(node, read_assignment_input);
}

// Program names to the paths of their files, later sources replacing earlier ones. Names are
// keyed as key texts are (trimmed, fully lower-cased), so that a name typed with spaces or
// capitals finds its path; the path is kept as found.
class ProgramPaths {
 public:
  void add(std::string_view name, const std::optional<std::string>& path) {
    if (path) paths_[key_lower(name)] = *path;
  }
  std::optional<std::string> find(std::string_view name) const {
    auto found = paths_.find(key_lower(name));
    return found == paths_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  std::unordered_map<std::string, std::string> paths_;
};

ProgramPaths program_paths(const AppState& app, const AssignmentsRecord& record, const Clip& clip) {
  ProgramPaths paths;
  if (const std::vector<InstalledApp>* installed = record.installed.if_made())
    for (const InstalledApp& program : *installed) paths.add(program.name, program.path);
  // A store failure here only leaves the recent programs out.
  if (auto recent = app.store->recent_source_apps(30))
    for (const RecentSourceApp& program : *recent) paths.add(program.name, program.exe);
  if (app.platform && app.platform->foreground_apps)
    for (const platform::AppWindow& window : app.platform->foreground_apps->list_app_windows())
      paths.add(window.app.display_name.value_or(window.app.name), window.app.path);
  for (const StoredAssignment& existing : clip.assignments)
    if (const auto* program = existing.target.app()) paths.add(program->name, program->exe);
  return paths;
}

const StoredAssignment* find_assignment(const Clip& clip, const std::optional<Id>& id) {
  if (!id) return nullptr;
  auto found = std::ranges::find(clip.assignments, *id, &StoredAssignment::id);
  return found == clip.assignments.end() ? nullptr : &*found;
}

// What a call works with: the clip as read first, the pick still live and the paths of programs.
struct Inputs {
  const Clip& clip;
  const std::optional<PickResultSlot>& live_pick;
  const ProgramPaths& paths;
  const std::vector<RemovedFieldAssignment>& removed;
  MonotonicInstant now;
};

std::optional<StoredAssignment> field_assignment(const Inputs& in, const AssignmentInput& input,
                                                 const TargetInput::Field& wanted) {
  const std::optional<Id> id = input.id ? Id::parse(*input.id) : std::nullopt;
  std::optional<StoredAssignment> source;
  if (const StoredAssignment* existing = find_assignment(in.clip, id)) {
    source = *existing;
  } else if (id) {
    auto removed = std::ranges::find_if(in.removed, [&](const RemovedFieldAssignment& entry) {
      return entry.clip_id == in.clip.id && entry.assignment_id == *id &&
             !reached_age(entry.removed_at, in.now, kFieldPickLife);
    });
    if (removed != in.removed.end()) source = StoredAssignment{removed->assignment_id, removed->target, {}, {}};
  }
  if (source && source->target.field()) {
    AssignmentTarget::Field field = *source->target.field();
    field.name = wanted.name;
    field.preview_immediately = wanted.preview_immediately;
    return StoredAssignment{source->id, AssignmentTarget{std::move(field)}, input.schedule, std::nullopt};
  }
  const auto& pick = in.live_pick;
  if (!wanted.pick || !pick || pick->pick_id != *wanted.pick || pick->clip_id != in.clip.id || !pick->target)
    return std::nullopt;
  AssignmentTarget target = *pick->target;
  if (auto* field = std::get_if<AssignmentTarget::Field>(&target.value)) {
    field->name = wanted.name;
    field->preview_immediately = wanted.preview_immediately;
  }
  return StoredAssignment{Id::random_v4(), std::move(target), input.schedule, std::nullopt};
}

std::optional<StoredAssignment> stored_assignment(const Inputs& in, const AssignmentInput& input) {
  if (const auto* field = std::get_if<TargetInput::Field>(&input.target.value)) return field_assignment(in, input, *field);
  const std::optional<Id> id = input.id ? Id::parse(*input.id) : std::nullopt;
  StoredAssignment out{find_assignment(in.clip, id) ? *id : Id::random_v4(), {}, input.schedule, input.quick_transform};
  if (const auto* app = std::get_if<TargetInput::App>(&input.target.value)) {
    out.target = AssignmentTarget{AssignmentTarget::App{app->name, app->process, in.paths.find(app->name)}};
  } else {
    out.target = AssignmentTarget{AssignmentTarget::Site{std::get<TargetInput::Site>(input.target.value).domain}};
  }
  return out;
}

// A new field input that names a pick needs the live pick of this clip with that token.
bool picks_available(const std::vector<AssignmentInput>& inputs, const std::optional<PickResultSlot>& live, const Id& clip) {
  return std::ranges::all_of(inputs, [&](const AssignmentInput& input) {
    const auto* field = std::get_if<TargetInput::Field>(&input.target.value);
    if (input.id || !field || !field->pick) return true;
    return live && live->clip_id == clip && live->pick_id == *field->pick;
  });
}

bool unchanged(const StoredAssignment& entry, const std::vector<StoredAssignment>& existing) {
  return std::ranges::any_of(existing, [&](const StoredAssignment& old) {
    return old.id == entry.id && target_view(old.target) == target_view(entry.target) && old.schedule == entry.schedule &&
           old.quick_transform == entry.quick_transform;
  });
}

// The switches are asked only when the list adds or changes something.
std::expected<void, std::string> check_switches(const AppState& app, const std::vector<StoredAssignment>& list,
                                                const std::vector<StoredAssignment>& existing) {
  bool changed = false;
  bool field_changed = false;
  for (const StoredAssignment& entry : normalize_assignments(list)) {
    if (unchanged(entry, existing)) continue;
    changed = true;
    field_changed = field_changed || entry.target.field();
  }
  if (!changed) return {};
  if (app.policy_set("DisableAssignments")) return std::unexpected(std::string("assignments are not available"));
  if (field_changed && app.policy_set("DisableFieldAssignments"))
    return std::unexpected(std::string("input fields are not available"));
  return {};
}

std::optional<PickResultSlot> take_live_pick(AssignmentsRecord& record, MonotonicInstant now) {
  std::lock_guard lock(record.pick_result_mutex);
  if (record.pick_result && reached_age(record.pick_result->picked_at, now, kFieldPickLife)) record.pick_result.reset();
  return record.pick_result;
}

// A pick that one of the stored targets came from is used up, unless another pick replaced it.
void use_up_pick(AssignmentsRecord& record, const PickResultSlot& live, const std::vector<StoredAssignment>& list) {
  if (!live.target) return;
  const std::string key = assignment_target_key(*live.target);
  if (std::ranges::none_of(list, [&](const StoredAssignment& a) { return assignment_target_key(a.target) == key; }))
    return;
  std::lock_guard lock(record.pick_result_mutex);
  if (record.pick_result && record.pick_result->pick_id == live.pick_id) record.pick_result.reset();
}

std::expected<bool, std::string> set_assignments(const AppState& app, AssignmentsRecord& record, const Id& clip_id,
                                                 const std::vector<AssignmentInput>& inputs) {
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, app.store->get_clip(clip_id), error_text);
  if (!clip) return false;
  const std::optional<PickResultSlot> live_pick = take_live_pick(record, record.monotonic_now());
  if (!inputs.empty() && !picks_available(inputs, live_pick, clip_id)) return false;
  // Only programs look their paths up: a list without one reads no sources for them.
  const bool any_program = std::ranges::any_of(
      inputs, [](const AssignmentInput& input) { return std::holds_alternative<TargetInput::App>(input.target.value); });
  const ProgramPaths paths = any_program ? program_paths(app, record, *clip) : ProgramPaths{};

  std::vector<StoredAssignment> list;
  {
    std::lock_guard lock(record.removed_fields_mutex);
    const Inputs in{*clip, live_pick, paths, record.removed_fields, record.monotonic_now()};
    for (const AssignmentInput& input : inputs)
      if (auto entry = stored_assignment(in, input)) list.push_back(std::move(*entry));
  }
  for (StoredAssignment& entry : list)
    if (entry.quick_transform && !transform_takes_kind(*entry.quick_transform, clip->kind)) entry.quick_transform.reset();
  QM_TRY(check_switches(app, list, clip->assignments));

  const LocalMoment moment = local_moment(app.clock->now_ms());
  const std::chrono::year_month_day today{std::chrono::year{moment.date.year}, std::chrono::month{moment.date.month},
                                          std::chrono::day{moment.date.day}};
  QM_ASSIGN_OR_RETURN(const bool stored, set_clip_assignments(*app.store, clip_id, list, today, moment.seconds_of_day),
                      error_text);
  if (stored) {
    std::lock_guard lock(record.removed_fields_mutex);
    remember_removed_field_assignments(record.removed_fields, clip_id, clip->assignments, list, record.monotonic_now());
  }
  // Also when the clip went meanwhile: a pick a target came from is spent. The bridge that would
  // be told of a page's pick is not wired yet, so no page hears of it.
  if (live_pick) use_up_pick(record, *live_pick, list);
  return stored;
}

}  // namespace

CommandTask clip_set_assignments(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::vector<AssignmentInput> inputs, call.required("assignments", read_assignment_inputs));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("clip", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AssignmentsRecord> record, call.state<AssignmentsRecord>());

  auto run = [&] { return set_assignments(*state, *record, id, inputs); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool stored, std::move(done));
  if (stored) emit_library_changed(call.app(), true, false);
  co_return stored;
}

}  // namespace qm::app
