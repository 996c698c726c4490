#include "core/settings/record_readers.h"

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/settings/placement_readers.h"
#include "core/settings/quick_transform.h"
#include "core/settings/settings_read_helpers.h"

namespace qm {

using namespace settings_read;

namespace {

std::expected<BrowserSeen, json::Error> browser_seen_entry(const json::Node& value) {
  auto r = record(value, "struct BrowserSeen", {"name", "lastConnected", "extensionVersion", "profileDirs"});
  QM_TRY(r);
  BrowserSeen seen;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    switch (index) {
      case 0: return assign(seen.name, json::read_string(node));
      case 1: return assign(seen.last_connected, json::read_i64(node));
      case 2: return assign(seen.extension_version, json::read_string(node));
      default: return assign(seen.profile_dirs, json::read_string_list(node));
    }
  });
  if (failure) return std::unexpected(*failure);
  return seen;
}

}  // namespace

std::expected<std::optional<ClearMoments>, json::Error> read_clear_moments(const json::Node& value) {
  if (value.is_null()) return std::nullopt;
  auto r = record(value, "struct ClearMoments", {"shutdown", "restart", "lockOrSignOut", "sleep", "quit"});
  QM_TRY(r);
  ClearMoments moments;
  bool* members[] = {&moments.shutdown, &moments.restart, &moments.lock_or_sign_out, &moments.sleep, &moments.quit};
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) {
    return assign(*members[index], json::read_bool(node));
  });
  if (failure) return std::unexpected(*failure);
  return moments;
}

std::expected<std::optional<CustomPopupPosition>, json::Error> read_custom_popup_position(const json::Node& value) {
  if (value.is_null()) return std::nullopt;
  auto r = record(value, "struct CustomPopupPosition", {"monitorId", "monitor", "workArea", "dipX", "dipY"});
  QM_TRY(r);
  CustomPopupPosition position;
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    switch (index) {
      case 0: return assign(position.monitor_id, json::read_optional(node, json::read_string));
      case 1: return assign(position.monitor, json::read_string(node));
      case 2: return assign(position.work_area, saved_work_area_from_json(node));
      case 3: return assign(position.dip_x, json::read_i32(node));
      default: return assign(position.dip_y, json::read_i32(node));
    }
  });
  if (failure) return std::unexpected(*failure);
  if (auto e = r.require({1, 2, 3, 4})) return std::unexpected(*e);
  return position;
}

std::expected<std::optional<SavedMonitor>, json::Error> read_saved_monitor_option(const json::Node& value) {
  if (value.is_null()) return std::nullopt;
  QM_ASSIGN_OR_RETURN(auto monitor, saved_monitor_from_json(value));
  return monitor;
}

std::expected<QuickTransforms, json::Error> read_quick_transforms(const json::Node& value) {
  auto r = record(value, "struct QuickTransforms", {"text", "image", "files"});
  QM_TRY(r);
  QuickTransforms quick;
  constexpr TransformInputKind kinds[] = {TransformInputKind::Text, TransformInputKind::Image, TransformInputKind::Files};
  TransformId* members[] = {&quick.text, &quick.image, &quick.files};
  auto failure = read_fields(r, [&](std::size_t index, const json::Node& node) -> Failure {
    *members[index] = read_quick_transform(json::as_value(node), kinds[index]);
    return std::nullopt;
  });
  if (failure) return std::unexpected(*failure);
  return quick;
}

std::expected<std::map<std::string, BrowserSeen>, json::Error> read_browser_seen(const json::Node& value) {
  if (value.kind != json::Kind::Object) return std::unexpected(json::invalid_type(value, "a map"));
  std::map<std::string, BrowserSeen> seen;
  for (const auto& member : value.members) {
    QM_ASSIGN_OR_RETURN(auto entry, browser_seen_entry(member.value));
    seen.insert_or_assign(member.name, std::move(entry));
  }
  return seen;
}

}  // namespace qm
