#include "app/bridge/field_reports.h"

#include <limits>

#include "browser_protocol/messages.h"
#include "core/assignments/site_key.h"

namespace qm::app {

namespace {

struct Hand {
  const FieldReportPorts& ports;

  // The foreground window when it belongs to the reporting browser process.
  std::optional<std::uint64_t> in_front(std::uint32_t browser_pid) const {
    if (!ports.foreground_window || !ports.process_of_window) return std::nullopt;
    const auto window = ports.foreground_window();
    if (!window) return std::nullopt;
    const auto process = ports.process_of_window(*window);
    if (!process || *process != browser_pid) return std::nullopt;
    return window;
  }
  std::optional<CaretChild> caret_child(std::uint64_t window) const {
    return ports.find_caret_child ? ports.find_caret_child(window) : std::nullopt;
  }
  // The note goes only while the watch follows a page field in this window.
  void note_if_watched(std::uint64_t window, std::uint8_t kind, std::optional<core::ScreenRect> rect) const {
    if (!ports.watch_view || !ports.watch_listener) return;
    const FieldWatchView view = ports.watch_view();
    if (view.target != window || !view.page_field) return;
    ports.watch_listener(FieldWatchNote{kind, rect, view.generation});
  }

  void operator()(const bridge_event::WindowChanged&) const {
    if (!ports.field_watch_target) return;
    ports.field_watch_target(ports.watch_foreground ? ports.watch_foreground() : std::nullopt, false);
  }
  void operator()(const bridge_event::FieldFocused& e) const {
    const auto window = in_front(e.browser_pid);
    if (!window) return;
    const auto child = caret_child(*window);
    if (!child || !ports.watch_page_field_window) return;
    ports.watch_page_field_window(*window, PageFieldReport{e.field, e.domain, *child});
  }
  void operator()(const bridge_event::FieldBlurred& e) const {
    const auto window = in_front(e.browser_pid);
    if (window && ports.watch_page_field_window) ports.watch_page_field_window(*window, std::nullopt);
  }
  void operator()(const bridge_event::FieldMoved& e) const {
    const auto window = in_front(e.browser_pid);
    if (!window) return;
    const auto child = caret_child(*window);
    const auto rect = scale_rect_for_dpi(e.rect, child ? child->rect : std::nullopt);
    note_if_watched(*window, FieldWatchNote::kPageFieldMoved, rect);
  }
  void operator()(const bridge_event::FieldDirty& e) const {
    if (const auto window = in_front(e.browser_pid)) note_if_watched(*window, FieldWatchNote::kPageFieldChanged, std::nullopt);
  }
  void operator()(const bridge_event::FieldUnseen& e) const {
    const auto window = in_front(e.browser_pid);
    if (window && ports.field_watch_target) ports.field_watch_target(*window, true);
  }
  // A right-click pick goes on whether or not the browser is in front: field assist decides.
  void operator()(const bridge_event::ContextPick& e) const {
    if (ports.field_assist) (void)ports.field_assist(e.pick, e.browser_pid);
  }
};

}  // namespace

std::optional<core::ScreenRect> scale_rect_for_dpi(const browser_protocol::PageRect& rect,
                                                   const std::optional<core::ScreenRect>& origin) {
  if (!origin || browser_protocol::check_page_rect(rect)) return std::nullopt;
  return platform::page_rect_on_screen(platform::PageRect{rect.x, rect.y, rect.width, rect.height, rect.scale}, origin);
}

FocusedField field_context_at_point(const PageFieldReport& report, const platform::BrowserWindowContext& window) {
  const browser_protocol::PageField& page = report.field;
  FocusedField field;
  field.process_name = window.app.process_name;
  field.app_name = window.app.display_name;
  field.window_class = window.class_name;
  field.automation_id = page.id;
  field.name = page.label;
  field.framework = "Chrome";
  field.page_key = report.domain ? normalize_site_key(*report.domain) : std::nullopt;
  field.page_facts = PageFacts{page.name_attribute, page.autocomplete, page.form, page.frame};
  field.title_withheld = true;
  switch (page.control) {
    case browser_protocol::PageControl::kEdit: field.kind = ControlKind::Edit; break;
    case browser_protocol::PageControl::kDocument: field.kind = ControlKind::Document; break;
    case browser_protocol::PageControl::kComboBox: field.kind = ControlKind::ComboBox; break;
  }
  // The mark no UI Automation runtime id starts with: field assist tells page fields by it.
  field.runtime_id = {std::numeric_limits<std::int32_t>::min(), static_cast<std::int32_t>(window.process_id),
                      static_cast<std::int32_t>(page.ref)};
  field.has_text = !page.empty;
  platform::BrowserWindowContext placed = window;
  placed.content_rect = report.child.rect;
  const platform::BrowserFieldGeometry geometry = browser_field_geometry(
      platform::PageRect{page.rect.x, page.rect.y, page.rect.width, page.rect.height, page.rect.scale}, placed);
  if (geometry.screen_rect)
    field.visible_rect = FieldRect{geometry.screen_rect->x, geometry.screen_rect->y, geometry.screen_rect->width,
                                   geometry.screen_rect->height};
  if (geometry.centre)
    field.centre = FieldPosition{static_cast<std::uint16_t>(*geometry.centre & 0xFFFF),
                                 static_cast<std::uint16_t>(*geometry.centre >> 16)};
  return field;
}

bool hand_field_report(const FieldReportPorts& ports, const BridgeEvent& event) {
  return std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_invocable_v<Hand, const E&>) {
          Hand{ports}(e);
          return true;
        } else {
          return false;
        }
      },
      event);
}

}  // namespace qm::app
