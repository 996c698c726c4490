#include "platform/field_reader/described_field.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/browsers/browser_names.h"
#include "os/automation.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/automation/browser_page.h"
#include "platform/automation/cached_properties.h"
#include "platform/browser_window/render_widgets.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/window/window_facts.h"

namespace qm::platform {

namespace {

constexpr int kMostAncestors = 3;
constexpr std::int64_t kEsPassword = 0x20;

// A rectangle of the cache in the field's form.
std::optional<FieldRect> cached_field_rect(const os::CachedElement& element) {
  const std::optional<core::ScreenRect> rect = cached_rect(element);
  if (!rect) return std::nullopt;
  return FieldRect{rect->x, rect->y, rect->width, rect->height};
}

bool at_least_one_pixel(const FieldRect& r) { return r.width >= 1 && r.height >= 1; }

std::string current_name(const UiAutomation& automation, std::uint64_t element) {
  auto name = automation.calls().get_current_property(automation.object(), element, os::kUiaNamePropertyId);
  const auto* text = name ? std::get_if<std::string>(&*name) : nullptr;
  return text ? utf8_lossy(*text) : std::string();
}

std::string label_of(const UiAutomation& automation, std::uint64_t element) {
  auto labelled_by = automation.calls().get_current_property(automation.object(), element, os::kUiaLabeledByProperty);
  const auto* label = labelled_by ? std::get_if<std::uint64_t>(&*labelled_by) : nullptr;
  if (!label || *label == 0) return {};
  return current_name(automation, *label);
}

// The centre in thousandths of the window, and the part of the field inside it; both computed in
// 64 bits, as a far-off rectangle's sums overflow 32.
void place_in_window(FocusedField& field, const FieldRect& rect, const os::Rect& window) {
  const std::int64_t window_width = std::int64_t{window.right} - window.left;
  const std::int64_t window_height = std::int64_t{window.bottom} - window.top;
  const std::int64_t cx = std::int64_t{rect.left} + rect.width / 2 - window.left;
  const std::int64_t cy = std::int64_t{rect.top} + rect.height / 2 - window.top;
  if (rect.width >= 0 && rect.height >= 0 && cx >= 0 && cx <= window_width && cy >= 0 && cy <= window_height)
    field.centre = FieldPosition{static_cast<std::uint16_t>(cx * 1000 / window_width),
                                 static_cast<std::uint16_t>(cy * 1000 / window_height)};
  const std::int64_t left = std::max<std::int64_t>(rect.left, window.left);
  const std::int64_t top = std::max<std::int64_t>(rect.top, window.top);
  const std::int64_t right = std::min(std::int64_t{rect.left} + rect.width, std::int64_t{window.right});
  const std::int64_t bottom = std::min(std::int64_t{rect.top} + rect.height, std::int64_t{window.bottom});
  if (right - left > 0 && bottom - top > 0)
    field.visible_rect = FieldRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                                   static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

}  // namespace

std::optional<ControlKind> control_kind_of(const FocusSnapshot& snapshot) {
  switch (snapshot.control_type) {
    case os::kUiaEditControlType: return ControlKind::Edit;
    case os::kUiaDocumentControlType: return ControlKind::Document;
    case os::kUiaComboBoxControlType:
      if (snapshot.editable) return ControlKind::ComboBox;
      return std::nullopt;
    default: return std::nullopt;
  }
}

bool is_password_field(const os::Windows& windows, const FocusSnapshot& snapshot) {
  if (snapshot.is_password) return true;
  if (!equals_ascii_ci(snapshot.class_name, "edit") || !snapshot.native_window) return false;
  auto style = windows.get_window_long(*snapshot.native_window, os::kGwlStyle);
  return style && (*style & kEsPassword) != 0;
}

std::vector<std::int32_t> element_runtime_id(const UiAutomation& automation, std::uint64_t element) {
  auto id = automation.calls().get_current_property(automation.object(), element, os::kUiaRuntimeIdProperty);
  if (!id) return {};
  if (const auto* list = std::get_if<std::vector<std::int32_t>>(&*id)) return *list;
  return {};
}

std::expected<DescribedField, FocusFailure> describe_focused_field(AutomationContext& context,
                                                                   const FocusSnapshot& snapshot, std::uint64_t window,
                                                                   ControlKind kind, bool with_label) {
  if (!context.automation || !context.walker) return std::unexpected(FocusFailure{false});
  const UiAutomation& automation = *context.automation;
  const os::Windows& windows = context.system.windows;
  auto identity = automation.calls().build_updated_cache(automation.object(), snapshot.element,
                                                         os::CacheRequest{context.identity_request});
  if (!identity) return std::unexpected(FocusFailure{identity.error() == os::kUiaETimeout});
  if (identity->element == 0) return std::unexpected(FocusFailure{false});

  DescribedField described;
  FocusedField& field = described.field;
  field.automation_id = cached_text(*identity, os::kUiaAutomationIdProperty);
  field.name = cached_text(*identity, os::kUiaNamePropertyId);
  field.framework = cached_text(*identity, os::kUiaFrameworkIdProperty);
  const std::optional<FieldRect> own_rect = cached_field_rect(*identity);
  if (with_label) field.label = label_of(automation, snapshot.element);

  std::optional<FieldRect> first_ancestor_rect;
  std::vector<std::uint64_t> parents;
  std::uint64_t current = snapshot.element;
  for (int i = 0; i < kMostAncestors; ++i) {
    auto parent = context.walker->parent_build_cache(current, context.ancestor_request);
    if (!parent || parent->element == 0) break;
    field.ancestors.push_back({cached_text(*parent, os::kUiaNamePropertyId),
                               cached_int(*parent, os::kUiaControlTypeProperty).value_or(0)});
    parents.push_back(parent->element);
    const std::optional<std::uint64_t> parent_window = cached_window(*parent);
    if (i == 0 && parent_window != window) first_ancestor_rect = cached_field_rect(*parent);
    if (parent_window == window) break;
    current = parent->element;
  }
  if (parents.size() >= 2)
    described.anchor = parents[1];
  else if (!parents.empty())
    described.anchor = parents[0];
  if (own_rect && at_least_one_pixel(*own_rect))
    described.field_rect = own_rect;
  else if (first_ancestor_rect && at_least_one_pixel(*first_ancestor_rect))
    described.field_rect = first_ancestor_rect;

  if (context.apps)
    if (auto app = context.apps->app_of_window(window)) {
      field.process_name = app->name;
      field.app_name = app->display_name.value_or(app->name);
    }
  const BrowserFamily family = browser_family_of_process(field.process_name);
  field.title_withheld = title_withheld(field.process_name);
  if (family != BrowserFamily::kOther) {
    const std::optional<std::string> key = page_of_field(context, window, family);
    field.page_key = page_key_with_frame_check(context, snapshot.element, window, key);
    field.page_key_refused = key && !field.page_key;
    field.browser_ui = is_in_browser_ui(context, snapshot.element, window);
  }
  field.window_class = window_class_name(windows, window);
  if (!field.title_withheld) field.window_title = WindowFacts(windows, context.system.processes).window_title(window);
  field.class_name = snapshot.class_name;

  auto window_rect = windows.get_window_rect(window);
  if (window_rect && window_rect->width() >= 1 && window_rect->height() >= 1 && described.field_rect)
    place_in_window(field, *described.field_rect, *window_rect);
  field.runtime_id = element_runtime_id(automation, snapshot.element);
  field.kind = kind;
  described.control_type = snapshot.control_type;
  return described;
}

}  // namespace qm::platform
