// The popup's transform lists in the settings: pinning a transform and choosing a clip kind's
// quick transform. Each change goes through the store's update, so no change made meanwhile by
// another writer is lost, and "settings:changed" follows only a successful save.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/commands/settings/settings_commands.h"
#include "app/commands/settings/settings_payload.h"
#include "app/state/app_state.h"
#include "base/json/error.h"
#include "core/settings/settings_store.h"
#include "core/transforms/transform_catalogue.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The clip kinds that have a quick transform, and the input a transform needs to serve each.
enum class QuickKind : std::uint8_t { Text, Image, Files };

std::expected<QuickKind, json::Error> read_quick_kind(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  if (text == "text") return QuickKind::Text;
  if (text == "image") return QuickKind::Image;
  if (text == "files") return QuickKind::Files;
  return std::unexpected(json::unknown_variant(node, {"text", "image", "files"}));
}

TransformInputKind input_of(QuickKind kind) {
  switch (kind) {
    case QuickKind::Text: return TransformInputKind::Text;
    case QuickKind::Image: return TransformInputKind::Image;
    case QuickKind::Files: return TransformInputKind::Files;
  }
  return TransformInputKind::Nothing;
}

TransformId& entry_of(QuickTransforms& quick, QuickKind kind) {
  switch (kind) {
    case QuickKind::Text: return quick.text;
    case QuickKind::Image: return quick.image;
    case QuickKind::Files: break;
  }
  return quick.files;
}

json::Json quick_transforms_json(const QuickTransforms& quick) {
  return json::Json{{"text", transform_name(quick.text)},
                    {"image", transform_name(quick.image)},
                    {"files", transform_name(quick.files)}};
}

// The store's update with the change, answering the saved record.
std::expected<AppSettings, std::string> change_settings(AppState& app, const std::function<void(AppSettings&)>& change) {
  if (!app.settings) return std::unexpected(std::string("the settings are not open"));
  auto saved = app.settings->update_settings(change);
  if (!saved) return std::unexpected(settings_error_text(std::move(saved.error())));
  return std::move(*saved);
}

// Pins the transform at the end, or unpins its first occurrence.
void toggle_pinned_transform(AppSettings& settings, std::string_view name) {
  auto& pinned = settings.pinned_transforms;
  if (auto found = std::find(pinned.begin(), pinned.end(), name); found != pinned.end()) {
    pinned.erase(found);  // the first occurrence only
    return;
  }
  pinned.emplace_back(name);
  std::erase(settings.hidden_transforms, std::string(name));  // a pinned transform is never hidden
}

}  // namespace

CommandTask transform_pin_toggle(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const TransformId transform, call.required("id", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  const std::string_view name = transform_name(transform);
  auto done = co_await runtime::blocking(
      call.runtime(), [&] { return change_settings(*app, [&](AppSettings& s) { toggle_pinned_transform(s, name); }); });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const AppSettings saved, std::move(finished));
  emit_settings_changed(call.app(), *app, call.app().state().find<SettingsApplyRecord>().get());
  co_return json::Json(saved.pinned_transforms);
}

CommandTask transform_quick_set(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const QuickKind kind, call.required("kind", read_quick_kind));
  QM_CO_ASSIGN_OR_RETURN(const TransformId transform, call.required("id", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (catalogue_entry(transform).input != input_of(kind))
    co_return std::unexpected(std::string("the transform cannot read this kind of clip"));
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    return change_settings(*app, [&](AppSettings& s) { entry_of(s.quick_transforms, kind) = transform; });
  });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const AppSettings saved, std::move(finished));
  emit_settings_changed(call.app(), *app, call.app().state().find<SettingsApplyRecord>().get());
  co_return quick_transforms_json(saved.quick_transforms);
}

}  // namespace qm::app
