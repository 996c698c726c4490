#include "platform/automation/automation_context.h"

#include <array>

#include "base/log.h"
#include "os/automation.h"
#include "os/com.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/automation/cached_properties.h"
#include "platform/browser_window/render_widgets.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kReaderTimeoutMs = 300;
constexpr int kMaxAncestors = 32;

// The root window of a cached window handle, when the system knows one.
std::optional<std::uint64_t> root_of(const os::Windows& windows, std::uint64_t window) {
  const os::Hwnd root = windows.get_ancestor(window, os::kGaRoot);
  if (root == 0) return std::nullopt;
  return root;
}

}  // namespace

log::Logger& field_reader_log() { return log::get("quillmere_platform_windows::field_reader"); }

std::expected<os::CachedElement, std::int32_t> ControlViewWalker::parent_build_cache(
    std::uint64_t element, const std::vector<std::uint32_t>& request) const {
  return automation_.calls().control_view_parent_build_cache(automation_.object(), element, os::CacheRequest{request});
}

std::unique_ptr<AutomationContext> init_ui_automation(const AutomationSystem& system,
                                                      std::shared_ptr<ForegroundApps> apps) {
  (void)system.com.co_initialize_ex(os::kCoinitMultithreaded);
  (void)system.windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  auto automation = create_ui_automation(system.automation, kReaderTimeoutMs);
  if (!automation) {
    field_reader_log().warn("UI Automation is not available; input fields are not read");
    return nullptr;
  }
  auto context = std::make_unique<AutomationContext>(AutomationContext{
      .system = system,
      .automation = std::make_unique<UiAutomation>(std::move(*automation)),
      .focus_request = {os::kUiaProcessIdProperty, os::kUiaNativeWindowHandleProperty, os::kUiaControlTypeProperty,
                        os::kUiaIsPasswordProperty, os::kUiaClassNameProperty, os::kUiaBoundingRectangleProperty,
                        os::kUiaIsValuePatternAvailableProperty, os::kUiaValueIsReadOnlyProperty,
                        os::kUiaIsTextPatternAvailableProperty},
      .identity_request = {os::kUiaAutomationIdProperty, os::kUiaNamePropertyId, os::kUiaFrameworkIdProperty,
                           os::kUiaBoundingRectangleProperty},
      .ancestor_request = {os::kUiaControlTypeProperty, os::kUiaNamePropertyId, os::kUiaNativeWindowHandleProperty,
                           os::kUiaBoundingRectangleProperty},
      .window_request = {os::kUiaControlTypeProperty, os::kUiaNativeWindowHandleProperty},
      .candidate_request = {os::kUiaControlTypeProperty, os::kUiaIsKeyboardFocusableProperty,
                            os::kUiaProcessIdProperty, os::kUiaIsValuePatternAvailableProperty,
                            os::kUiaValueIsReadOnlyProperty, os::kUiaIsTextPatternAvailableProperty},
      .walker = std::nullopt,
      .page_cache = {},
      .apps = std::move(apps),
  });
  context->walker.emplace(*context->automation);
  return context;
}

std::unique_ptr<AutomationContext> context_without_automation(const AutomationSystem& system,
                                                              std::shared_ptr<ForegroundApps> apps) {
  return std::make_unique<AutomationContext>(AutomationContext{.system = system,
                                                               .automation = nullptr,
                                                               .focus_request = {},
                                                               .identity_request = {},
                                                               .ancestor_request = {},
                                                               .window_request = {},
                                                               .candidate_request = {},
                                                               .walker = std::nullopt,
                                                               .page_cache = {},
                                                               .apps = std::move(apps)});
}

std::expected<FocusSnapshot, FocusFailure> read_focus_snapshot(const UiAutomation& automation,
                                                               const CacheRequestProperties& focus_request) {
  auto focused = automation.calls().get_focused_element_build_cache(automation.object(), os::CacheRequest{focus_request});
  if (!focused) return std::unexpected(FocusFailure{focused.error() == os::kUiaETimeout});
  if (focused->element == 0) return std::unexpected(FocusFailure{false});
  const os::CachedElement& element = *focused;

  const bool value_pattern = cached_bool(element, os::kUiaIsValuePatternAvailableProperty) == true;
  const bool read_only_false = cached_bool(element, os::kUiaValueIsReadOnlyProperty) == false;
  const bool text_pattern = cached_bool(element, os::kUiaIsTextPatternAvailableProperty) == true;
  const std::optional<std::int32_t> process = cached_int(element, os::kUiaProcessIdProperty);
  return FocusSnapshot{
      .class_name = cached_text(element, os::kUiaClassNameProperty),
      .element = element.element,
      .native_window = cached_window(element),
      .rect = cached_rect(element),
      .process_id = process ? static_cast<std::uint32_t>(*process) : 0,
      .control_type = cached_int(element, os::kUiaControlTypeProperty).value_or(0),
      .editable = value_pattern && read_only_false && text_pattern,
      .is_password = cached_bool(element, os::kUiaIsPasswordProperty).value_or(true),
  };
}

bool is_text_field(const FocusSnapshot& snapshot) {
  return snapshot.control_type == os::kUiaEditControlType || snapshot.control_type == os::kUiaDocumentControlType ||
         (snapshot.control_type == os::kUiaComboBoxControlType && snapshot.editable);
}

bool element_in_window(const os::Windows& windows, const CacheRequestProperties& ancestor_request,
                       const ControlViewWalker& walker, const FocusSnapshot& snapshot, std::uint64_t root,
                       std::uint32_t root_process) {
  if (root == 0) return false;
  if (snapshot.native_window)
    if (auto own_root = root_of(windows, *snapshot.native_window)) return *own_root == root;
  if (snapshot.process_id != 0 && snapshot.process_id == root_process) return true;
  std::uint64_t current = snapshot.element;
  for (int i = 0; i < kMaxAncestors; ++i) {
    auto parent = walker.parent_build_cache(current, ancestor_request);
    if (!parent || parent->element == 0) return false;
    if (auto window = cached_window(*parent))
      if (auto parent_root = root_of(windows, *window)) return *parent_root == root;
    current = parent->element;
  }
  return false;
}

bool page_not_built(const os::Windows& windows, const FocusSnapshot& snapshot, std::uint64_t root) {
  if (snapshot.class_name == kRenderWidgetClass) return true;
  if (is_text_field(snapshot) || snapshot.native_window || !snapshot.rect) return false;
  const core::ScreenRect& element = *snapshot.rect;
  for (std::uint64_t widget : collect_render_widgets(windows, root)) {
    auto rect = windows.get_window_rect(widget);
    if (!rect || rect->width() <= 0 || rect->height() <= 0) continue;
    if (rect->left == element.x && rect->top == element.y && rect->width() == element.width &&
        rect->height() == element.height)
      return true;
  }
  return false;
}

}  // namespace qm::platform
