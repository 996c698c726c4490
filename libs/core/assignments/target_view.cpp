#include "core/assignments/target_view.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/json/write.h"
#include "core/assignments/key_text.h"
#include "core/assignments/target_key.h"

namespace qm {
namespace {

constexpr std::array<std::string_view, 9> kAreas{"topLeft", "top",    "topRight",
                                                 "left",    "middle", "right",
                                                 "bottomLeft", "bottom", "bottomRight"};

std::size_t third(std::uint16_t thousandths) {
  if (thousandths <= 333) return 0;
  return thousandths <= 666 ? 1 : 2;
}

}  // namespace

std::string_view position_area(const FieldPosition& position) {
  return kAreas[3 * third(position.y) + third(position.x)];
}

TargetView target_view(const AssignmentTarget& target) {
  if (const auto* app = target.app()) {
    std::optional<std::string> icon_id;
    if (std::string lowered = key_lower(app->name); !lowered.empty()) icon_id = std::move(lowered);
    return {TargetView::App{app->name, app->process, std::move(icon_id)}};
  }
  if (const auto* site = target.site()) return {TargetView::Site{site->domain}};
  const auto& field = *target.field();
  std::optional<std::string_view> area;
  if (field.fingerprint.position) area = position_area(*field.fingerprint.position);
  return {TargetView::Field{assignment_target_key(target), field.fingerprint.control, field.label,
                            field.name, field.app, field.domain, area,
                            field.preview_immediately}};
}

nlohmann::ordered_json target_view_json(const TargetView& view) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (const auto* app = std::get_if<TargetView::App>(&view.value)) {
    out["kind"] = "app";
    out["name"] = app->name;
    out["process"] = json::text_or_null(app->process);
    out["iconId"] = json::text_or_null(app->icon_id);
  } else if (const auto* site = std::get_if<TargetView::Site>(&view.value)) {
    out["kind"] = "site";
    out["domain"] = site->domain;
  } else {
    const auto& field = std::get<TargetView::Field>(view.value);
    out["kind"] = "field";
    out["key"] = field.key;
    out["control"] = std::string(field_control_text(field.control));
    out["label"] = json::text_or_null(field.label);
    out["name"] = json::text_or_null(field.name);
    out["app"] = field.app;
    out["domain"] = json::text_or_null(field.domain);
    out["area"] = field.area ? nlohmann::ordered_json(std::string(*field.area))
                             : nlohmann::ordered_json(nullptr);
    out["previewImmediately"] = field.preview_immediately;
  }
  return out;
}

}  // namespace qm
