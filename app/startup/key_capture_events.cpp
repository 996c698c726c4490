#include "app/startup/key_capture_events.h"

#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

namespace {

namespace ev = platform::capture_event;
using nlohmann::ordered_json;

ordered_json key_payload(const ev::Key& key) {
  ordered_json payload{{"key", key.key},       {"code", key.code},         {"ctrlKey", key.ctrl},
                       {"altKey", key.alt},    {"shiftKey", key.shift},    {"metaKey", key.meta},
                       {"repeat", key.repeat}};
  if (key.dead) payload["dead"] = *key.dead;
  return payload;
}

// Emits to the popup window while it exists; a refused emit is dropped with the event.
void to_popup(Shell& app, std::string_view event, const ordered_json& payload) {
  if (!app.window_handle("popup")) return;
  (void)app.emit(EventTarget::to("popup"), event, payload);
}

struct Bridge {
  Shell& app;
  KeyCaptureRoutes routes;

  void operator()(const ev::Key& key) const { to_popup(app, "popup:key", key_payload(key)); }
  void operator()(const ev::Modifiers& m) const {
    to_popup(app, "popup:modifiers",
             ordered_json{{"ctrlKey", m.ctrl}, {"altKey", m.alt}, {"shiftKey", m.shift}, {"metaKey", m.meta}});
  }
  void operator()(const ev::CaptureEnded&) const {
    if (!app.window_handle("popup")) return;
    (void)app.emit(EventTarget::all(), "popup:capturing", false);
    if (auto popup = app.state().find<PopupRecord>()) emit_popup_keys(*popup);
  }
  void operator()(const ev::KeysLost&) const {
    if (!app.window_handle("popup")) return;
    (void)app.post([&app = app] {
      if (auto popup = app.state().find<PopupRecord>()) hide_popup(*popup, false);
    });
  }
  void operator()(const ev::PictureCtrlV& paste) const {
    if (routes.picture_paste) routes.picture_paste(paste.window);
  }
  template <typename FieldEvent>
  void operator()(const FieldEvent& event) const {
    if (routes.field_assist) routes.field_assist(platform::KeyCaptureEvent{event});
  }
};

}  // namespace

platform::KeyCaptureHandler on_key_capture_event(Shell& app, KeyCaptureRoutes routes) {
  auto bridge = std::make_shared<const Bridge>(Bridge{app, std::move(routes)});
  return std::make_shared<const std::function<void(const platform::KeyCaptureEvent&)>>(
      [bridge](const platform::KeyCaptureEvent& event) { std::visit(*bridge, event); });
}

}  // namespace qm::app
