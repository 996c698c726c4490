#include "app/startup/simulated_tray_port.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/startup/appearance_wiring.h"
#include "base/expected_macros.h"
#include "os/input.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_tray.h"
#include "os/simulated/simulated_windows.h"
#include "os/tray.h"
#include "platform/icons/window_icons.h"

namespace qm::app {

namespace {

constexpr std::uint32_t kIconId = 1;
constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
constexpr std::uint32_t kWmRButtonDblClk = 0x0206;
struct SimulatedTrayState {
  explicit SimulatedTrayState(os::Desktop& desktop) : icons(desktop.icons(), desktop.windows()) {}
  std::mutex mutex;
  os::NotifyIcon icon;
  std::vector<TrayMenuEntry> menu;
  TrayHandlers handlers;
  bool built = false;
  // The icons shown, kept for reuse; the taskbar keeps a copy of what it was given.
  platform::IconHandles icons;
};

// The picture at the size the taskbar's DPI asks for.
std::expected<std::uint64_t, std::string> image_of(os::Desktop& desktop, SimulatedTrayState& state,
                                                   const std::optional<IconColours>& colours) {
  const std::int32_t size = platform::tray_icon_size(desktop.windows(), desktop.monitors());
  QM_ASSIGN_OR_RETURN(auto made,
                      colours ? state.icons.mark_icon(size, mark_colours(*colours))
                              : state.icons.load_app_icon_resource(static_cast<std::uint32_t>(size)),
                      platform_error_text);
  return made;
}

std::optional<TrayIconRect> rect_of(const os::Tray& tray, os::Hwnd window) {
  const std::optional<os::Rect> place = tray.icon_rect(window, kIconId);
  if (!place) return std::nullopt;
  return TrayIconRect{static_cast<double>(place->left), static_cast<double>(place->top),
                      static_cast<double>(place->width()), static_cast<double>(place->height()), false, false};
}

std::optional<TrayIconEvent> event_of(std::uint32_t message) {
  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  switch (message) {
    case os::kWmLButtonDown: return TrayIconEvent{K::Click, B::Left, false, std::nullopt};
    case os::kWmLButtonUp: return TrayIconEvent{K::Click, B::Left, true, std::nullopt};
    case kWmLButtonDblClk: return TrayIconEvent{K::DoubleClick, B::Left, false, std::nullopt};
    case os::kWmRButtonDown: return TrayIconEvent{K::Click, B::Right, false, std::nullopt};
    case os::kWmRButtonUp: return TrayIconEvent{K::Click, B::Right, true, std::nullopt};
    case kWmRButtonDblClk: return TrayIconEvent{K::DoubleClick, B::Right, false, std::nullopt};
    case os::kWmMButtonDown: return TrayIconEvent{K::Click, B::Middle, false, std::nullopt};
    case os::kWmMButtonUp: return TrayIconEvent{K::Click, B::Middle, true, std::nullopt};
    case os::kWmMouseMove: return TrayIconEvent{K::Move, B::None, false, std::nullopt};
    default: return std::nullopt;
  }
}

}  // namespace

TrayPort simulated_tray_port(os::Desktop& desktop, platform::MessageThread thread,
                             std::function<bool(std::function<void()>)> post) {
  os::Tray& tray = desktop.tray();
  auto state = std::make_shared<SimulatedTrayState>(desktop);
  state->icon = os::NotifyIcon{thread.hwnd(), kIconId, kTrayCallbackMessage, {}, 0};
  TrayPort port;
  port.build = [&desktop, &tray, thread, post, state](TrayIconSetup setup) -> std::expected<TrayBuilt, std::string> {
    // The program's own picture; one that cannot be made leaves the icon without one.
    const std::uint64_t image = image_of(desktop, *state, std::nullopt).value_or(0);
    {
      std::lock_guard lock(state->mutex);
      if (state->built) return std::unexpected("the tray icon is built already");
      state->built = true;
      state->icon.image = image;
      state->icon.tip = setup.tooltip;
      state->menu = setup.menu;
      state->handlers = setup.handlers;
    }
    platform::add_message_handler(thread, kTrayCallbackMessage, [&tray, post, state](std::uint64_t, std::int64_t l) {
      const auto message = static_cast<std::uint32_t>(l);
      auto event = event_of(message);
      if (!event || !post) return;
      const os::Hwnd window = state->icon.window;
      event->rect = rect_of(tray, window);
      TrayHandlers handlers;
      std::vector<os::MenuCommand> menu;
      std::vector<std::string> ids;
      {
        std::lock_guard lock(state->mutex);
        handlers = state->handlers;
        for (std::size_t i = 0; i < state->menu.size(); ++i) {
          menu.emplace_back(state->menu[i].id.empty() ? 0u : static_cast<std::uint32_t>(i + 1), state->menu[i].text);
          ids.push_back(state->menu[i].id);
        }
      }
      post([handlers, e = *event] { if (handlers.on_icon_event) handlers.on_icon_event(e); });
      if (message != os::kWmRButtonUp) return;
      const std::uint32_t chosen = tray.track_popup_menu(window, menu);
      if (chosen == 0 || chosen > ids.size()) return;
      post([handlers, id = ids[chosen - 1]] { if (handlers.on_menu) handlers.on_menu(id); });
    });
    platform::add_message_handler(thread, tray.taskbar_created_message(), [&tray, post, state](std::uint64_t, std::int64_t) {
      os::NotifyIcon icon;
      TrayHandlers handlers;
      {
        std::lock_guard lock(state->mutex);
        icon = state->icon;
        handlers = state->handlers;
      }
      if (tray.add_icon(icon) && post) post([handlers] { if (handlers.on_shown) handlers.on_shown(); });
    });
    os::NotifyIcon icon;
    {
      std::lock_guard lock(state->mutex);
      icon = state->icon;
    }
    return TrayBuilt{tray.add_icon(icon)};
  };
  port.set_image = [&desktop, &tray, state](std::optional<IconColours> colours) -> NativeResult {
    QM_ASSIGN_OR_RETURN(auto image, image_of(desktop, *state, colours));
    std::lock_guard lock(state->mutex);
    state->icon.image = std::move(image);
    (void)tray.modify_icon(state->icon);  // an icon waiting for the taskbar takes it when added
    return {};
  };
  port.set_item_text = [state](std::string_view id, std::string_view text) -> NativeResult {
    std::lock_guard lock(state->mutex);
    auto it = std::ranges::find(state->menu, id, &TrayMenuEntry::id);
    if (it == state->menu.end()) return std::unexpected("no such menu item");
    it->text = text;
    return {};
  };
  port.insert_item = [state](std::size_t index, const TrayMenuEntry& entry) -> NativeResult {
    std::lock_guard lock(state->mutex);
    index = std::min(index, state->menu.size());
    state->menu.insert(state->menu.begin() + static_cast<std::ptrdiff_t>(index), entry);
    return {};
  };
  port.remove_item = [state](std::string_view id) -> NativeResult {
    std::lock_guard lock(state->mutex);
    if (std::erase_if(state->menu, [&](const TrayMenuEntry& e) { return e.id == id; }) == 0)
      return std::unexpected("no such menu item");
    return {};
  };
  port.rect = [&tray, state]() -> std::expected<std::optional<TrayIconRect>, std::string> {
    return rect_of(tray, state->icon.window);
  };
  port.remove = [&tray, state] { (void)tray.delete_icon(state->icon.window, kIconId); };
  return port;
}

}  // namespace qm::app
