#include "os/simulated/simulated_windows.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kUnscaledDpi = 96;
// The frame the system draws around a resizable window, and the caption, at 96 DPI.
constexpr std::int32_t kResizeBorder = 8;
constexpr std::int32_t kCaptionHeight = 23;

const std::set<std::uint32_t> kSettableAttributes = {
    kDwmwaNcRenderingPolicy, kDwmwaTransitionsForceDisabled, kDwmwaCloak,          kDwmwaUseImmersiveDarkMode,
    kDwmwaUseImmersiveDarkModeBefore20H1,
    kDwmwaWindowCornerPreference, kDwmwaBorderColor,          kDwmwaCaptionColor, kDwmwaSystemBackdropType,
};

// The attributes a window manager of that build knows.
bool known_to_build(std::uint32_t attribute, std::uint32_t build) {
  switch (attribute) {
    case kDwmwaUseImmersiveDarkModeBefore20H1:
      return build < 18985;
    case kDwmwaUseImmersiveDarkMode:
      return build >= 18985;
    case kDwmwaBorderColor:
    case kDwmwaCaptionColor:
    case kDwmwaWindowCornerPreference:
      return build >= 22000;
    case kDwmwaSystemBackdropType:
      return build >= 22621;
    default:
      return true;
  }
}

std::int32_t scaled(std::int32_t pixels, std::uint32_t dpi) {
  return static_cast<std::int32_t>((std::int64_t{pixels} * dpi + kUnscaledDpi / 2) / kUnscaledDpi);
}

struct Frame {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

Frame frame_of(std::uint32_t style, std::uint32_t dpi) {
  std::int32_t border = (style & kWsThickFrame) ? scaled(kResizeBorder, dpi) : 0;
  std::int32_t caption = (style & kWsCaption) == kWsCaption ? scaled(kCaptionHeight, dpi) : 0;
  return {border, border + caption, border, border};
}

// The length WM_GETTEXTLENGTH reports: UTF-16 code units.
std::int64_t utf16_length(std::string_view utf8) {
  std::int64_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a code point starts
    if ((c & 0xF8) == 0xF0) ++units;  // four bytes: a surrogate pair
  }
  return units;
}

void shift(Rect& r, std::int32_t dx, std::int32_t dy) {
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

}  // namespace

SimulatedWindows::SimulatedWindows(DesktopClock& clock, SimulatedMonitors& monitors, std::uint32_t own_process_id)
    : clock_(clock),
      monitors_(monitors),
      core_(std::make_shared<Core>(own_process_id, clock)),
      menus_(std::make_unique<Menus>()) {
  clock_.add_advance_listener([weak = std::weak_ptr<Core>(core_)] {
    auto core = weak.lock();
    if (!core) return;
    std::lock_guard lock(core->mutex);
    for (auto& [id, queue] : core->queues) queue->wake.notify_all();
    core->changed.notify_all();
  });
}

SimulatedWindows::~SimulatedWindows() = default;

// The DPI a window sees and the client area it is given.
namespace {

std::uint32_t dpi_of(const WindowTable& table, const SimulatedMonitors& monitors, const WindowRecord& w) {
  if (w.awareness == DpiAwareness::kUnaware) return kUnscaledDpi;
  const WindowRecord* root = table.find(table.root(w.handle));
  return monitors.dpi_near(root ? root->rect : w.rect);
}

Point client_origin(const WindowTable& table, const SimulatedMonitors& monitors, const WindowRecord& w) {
  Frame f = frame_of(w.style, dpi_of(table, monitors, w));
  return {w.rect.left + f.left, w.rect.top + f.top};
}

}  // namespace

std::expected<void, std::uint32_t> SimulatedWindows::register_class(WindowClass window_class) {
  if (window_class.name.empty() || !window_class.proc) return std::unexpected(kErrorInvalidParameter);
  std::lock_guard lock(core_->mutex);
  auto key = ascii_lower(window_class.name);
  if (core_->classes.contains(key)) return std::unexpected(kErrorClassAlreadyExists);
  core_->classes.emplace(std::move(key), std::move(window_class));
  return {};
}

std::expected<Hwnd, std::uint32_t> SimulatedWindows::create_window(const WindowRequest& wanted) {
  const std::uint32_t self = current_thread_id();
  Hwnd created = 0;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->creation_failure) return std::unexpected(*core_->creation_failure);
    auto cls = core_->classes.find(ascii_lower(wanted.class_name));
    if (cls == core_->classes.end()) return std::unexpected(kErrorCannotFindWindowClass);
    WindowRecord w;
    w.class_name = cls->second.name;
    w.title = utf8_lossy(wanted.title);
    w.style = wanted.style;
    w.ex_style = wanted.ex_style;
    w.rect = {wanted.x, wanted.y, wanted.x + std::max(wanted.width, 0), wanted.y + std::max(wanted.height, 0)};
    w.thread_id = self;
    w.process_id = core_->own_process_id;
    w.proc = cls->second.proc;
    const bool child = (wanted.style & kWsChild) != 0;
    if (wanted.parent == kHwndMessage) {
      w.message_only = true;
    } else if (wanted.parent != 0) {
      const WindowRecord* parent = core_->table.find(wanted.parent);
      if (!parent) return std::unexpected(kErrorInvalidWindowHandle);
      if (child) {
        w.parent = wanted.parent;
        Point origin = client_origin(core_->table, monitors_, *parent);
        shift(w.rect, origin.x, origin.y);
      } else {
        w.owner = core_->table.root(wanted.parent);
      }
    } else if (child) {
      return std::unexpected(kErrorTopLevelWithChildStyle);
    }
    core_->own_queue(self).pumping = true;
    created = core_->table.add(std::move(w));
  }
  if (wanted.style & kWsVisible) activate_if_allowed(created);
  return created;
}

std::expected<void, std::uint32_t> SimulatedWindows::destroy_window(Hwnd window) {
  const std::uint32_t self = current_thread_id();
  std::vector<std::pair<Hwnd, WindowProc>> doomed;
  {
    std::lock_guard lock(core_->mutex);
    WindowRecord* w = core_->table.find(window);
    if (!w) return std::unexpected(kErrorInvalidWindowHandle);
    if (w->foreign || w->thread_id != self) return std::unexpected(kErrorAccessDenied);
    if (w->destroying) return {};
    for (Hwnd h : core_->table.destruction_order(window)) {
      WindowRecord* d = core_->table.find(h);
      d->destroying = true;
      d->style &= ~kWsVisible;
      doomed.emplace_back(h, d->proc);
    }
  }
  for (auto& [h, proc] : doomed)
    if (proc) proc(h, kWmDestroy, 0, 0);
  std::vector<Hwnd> handles;
  for (auto& [h, proc] : doomed) handles.push_back(h);
  std::lock_guard lock(core_->mutex);
  core_->remove_windows(handles);
  core_->changed.notify_all();
  return {};
}

bool SimulatedWindows::is_window(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  return core_->table.find(window) != nullptr;
}

std::int64_t SimulatedWindows::def_window_proc(Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                              std::int64_t) {
  switch (message) {
    case kWmSysCommand:
      switch (static_cast<std::uint32_t>(wparam) & 0xFFF0) {
        case kScMinimize: (void)show_window(window, kSwMinimize); break;
        case kScMaximize: (void)show_window(window, kSwShowMaximized); break;
        case kScRestore: (void)show_window(window, kSwRestore); break;
        case kScClose: (void)send_message(window, kWmClose, 0, 0); break;
        case kScMove:
        case kScSize: {
          std::lock_guard lock(menus_->mutex);
          menus_->loops.emplace_back(window, static_cast<std::uint32_t>(wparam) & 0xFFF0);
          break;
        }
        default: break;
      }
      return 0;
    case kWmClose:
      (void)destroy_window(window);
      return 0;
    case kWmPaint:
      (void)validate(window);
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmQueryEndSession:
      return 1;
    case kWmGetTextLength: {
      auto title = get_window_text(window);
      return title ? utf16_length(*title) : 0;
    }
    default:
      return 0;
  }
}

std::expected<std::int64_t, std::uint32_t> SimulatedWindows::get_window_long(Hwnd window, int index) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  switch (index) {
    case kGwlStyle:
      return std::int64_t{w->style};
    case kGwlExStyle:
      return std::int64_t{w->ex_style};
    case kGwlpUserData:
      return w->user_data;
    default:
      return std::unexpected(kErrorInvalidIndex);
  }
}

std::expected<std::int64_t, std::uint32_t> SimulatedWindows::set_window_long(Hwnd window, int index,
                                                                            std::int64_t value) {
  const ChangeNote note(*this, window);
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  ++w->set_window_long_calls;
  std::int64_t previous = 0;
  switch (index) {
    case kGwlStyle:
      previous = w->style;
      w->style = static_cast<std::uint32_t>(value);
      return previous;
    case kGwlExStyle:
      // The topmost band is changed by SetWindowPos only.
      previous = w->ex_style;
      w->ex_style = (static_cast<std::uint32_t>(value) & ~kWsExTopmost) | (w->ex_style & kWsExTopmost);
      return previous;
    case kGwlpUserData:
      if (w->foreign) return std::unexpected(kErrorAccessDenied);
      previous = w->user_data;
      w->user_data = value;
      return previous;
    default:
      return std::unexpected(kErrorInvalidIndex);
  }
}

std::expected<std::string, std::uint32_t> SimulatedWindows::get_class_name(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  return w->class_name;
}

std::expected<std::string, std::uint32_t> SimulatedWindows::get_window_text(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  return w->title;
}

std::expected<void, std::uint32_t> SimulatedWindows::set_window_text(Hwnd window, std::string_view text) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  w->title = utf8_lossy(text);
  return {};
}

WindowThreadProcess SimulatedWindows::get_window_thread_process_id(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return {};
  return {w->thread_id, w->process_id};
}

Hwnd SimulatedWindows::get_ancestor(Hwnd window, std::uint32_t flags) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return 0;
  switch (flags) {
    case kGaParent:
      return w->parent;
    case kGaRoot:
      return core_->table.root(window);
    case kGaRootOwner:
      return core_->table.root_owner(window);
    default:
      return 0;
  }
}

std::vector<Hwnd> SimulatedWindows::enum_windows() const {
  std::lock_guard lock(core_->mutex);
  return core_->table.z_order();
}

std::vector<Hwnd> SimulatedWindows::enum_child_windows(Hwnd parent) const {
  std::lock_guard lock(core_->mutex);
  return core_->table.descendants(parent);
}

std::vector<Hwnd> SimulatedWindows::enum_thread_windows(std::uint32_t thread_id) const {
  std::lock_guard lock(core_->mutex);
  std::vector<Hwnd> out;
  for (Hwnd window : core_->table.z_order())
    if (const WindowRecord* w = core_->table.find(window); w && w->thread_id == thread_id) out.push_back(window);
  return out;
}

Hwnd SimulatedWindows::find_window_ex(Hwnd parent, Hwnd child_after, std::optional<std::string_view> class_name,
                                      std::optional<std::string_view> title) const {
  std::lock_guard lock(core_->mutex);
  std::vector<Hwnd> candidates = parent == 0              ? core_->table.z_order()
                                 : parent == kHwndMessage ? core_->table.message_only_windows()
                                                          : core_->table.children(parent);
  auto it = candidates.begin();
  if (child_after) {
    it = std::find(candidates.begin(), candidates.end(), child_after);
    if (it == candidates.end()) return 0;
    ++it;
  }
  for (; it != candidates.end(); ++it) {
    const WindowRecord* w = core_->table.find(*it);
    if (class_name && !equals_ascii_ci(w->class_name, *class_name)) continue;
    if (title && w->title != *title) continue;
    return *it;
  }
  return 0;
}

bool SimulatedWindows::show_window(Hwnd window, int command) {
  const ChangeNote note(*this, window);
  bool was_visible = false;
  bool activate = false;
  {
    std::lock_guard lock(core_->mutex);
    WindowRecord* w = core_->table.find(window);
    if (!w) return false;
    was_visible = (w->style & kWsVisible) != 0;
    constexpr std::uint32_t kSizeState = kWsMinimize | kWsMaximize;
    switch (command) {
      case kSwHide:
        w->style &= ~kWsVisible;
        core_->foreground_lost(window);
        return was_visible;
      case kSwShowMinimized:
      case kSwMinimize:
      case kSwShowMinNoActive:
        w->style = (w->style & ~kSizeState) | kWsVisible | kWsMinimize;
        if (command != kSwShowMinimized) core_->foreground_lost(window);
        break;
      case kSwShowMaximized:
        // A maximised window fills its monitor's work area; restoring brings its rectangle back.
        if (!(w->style & kWsMaximize) && !w->parent) {
          const Hmonitor monitor = monitors_.monitor_from_rect(w->rect, kMonitorDefaultToNearest);
          if (auto info = monitors_.get_monitor_info(monitor)) {
            w->restored = w->rect;
            w->rect = info->work;
          }
        }
        w->style = (w->style & ~kSizeState) | kWsVisible | kWsMaximize;
        activate = true;
        break;
      case kSwShowNormal:
      case kSwRestore:
        if ((w->style & kWsMaximize) && w->restored) w->rect = *std::exchange(w->restored, std::nullopt);
        w->style = (w->style & ~kSizeState) | kWsVisible;
        activate = true;
        break;
      case kSwShow:
        w->style |= kWsVisible;
        activate = true;
        break;
      default:  // SW_SHOWNOACTIVATE, SW_SHOWNA and the rest show without activating
        w->style |= kWsVisible;
        break;
    }
  }
  if (activate) activate_if_allowed(window);
  return was_visible;
}

bool SimulatedWindows::is_window_visible(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  for (const WindowRecord* w = core_->table.find(window); w; w = core_->table.find(w->parent)) {
    if (!(w->style & kWsVisible)) return false;
    if (!w->parent) return true;
  }
  return false;
}

bool SimulatedWindows::is_hung_app_window(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->table.find(window)) return false;
  return core_->hung.contains(window) || core_->hung.contains(core_->table.root(window));
}

// SetWindowPos moves, sizes, restacks, shows and hides; it never activates here: the program
// calls it with SWP_NOACTIVATE throughout.
std::expected<void, std::uint32_t> SimulatedWindows::set_window_pos(Hwnd window, Hwnd insert_after, std::int32_t x,
                                                                    std::int32_t y, std::int32_t cx, std::int32_t cy,
                                                                    std::uint32_t flags) {
  const ChangeNote note(*this, window);
  std::lock_guard lock(core_->mutex);
  WindowTable& table = core_->table;
  WindowRecord* w = table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  ++w->set_window_pos_calls;
  const std::uint32_t dpi_before = dpi_of(table, monitors_, *w);
  if (!(flags & kSwpNoMove)) {
    Point origin{0, 0};
    if (const WindowRecord* parent = table.find(w->parent)) origin = client_origin(table, monitors_, *parent);
    std::int32_t dx = origin.x + x - w->rect.left, dy = origin.y + y - w->rect.top;
    shift(w->rect, dx, dy);
    for (Hwnd d : table.descendants(window)) shift(table.find(d)->rect, dx, dy);
  }
  if (!(flags & kSwpNoSize)) {
    w->rect.right = w->rect.left + std::max(cx, 0);
    w->rect.bottom = w->rect.top + std::max(cy, 0);
  }
  if (!(flags & kSwpNoZOrder) && w->parent == 0 && !w->message_only) {
    if (insert_after == kHwndTopmost) {
      table.set_topmost(window, true);
    } else if (insert_after == kHwndNoTopmost) {
      table.set_topmost(window, false);
    } else if (insert_after == kHwndTop) {
      table.raise(window);
    } else if (insert_after == kHwndBottom) {
      w->ex_style &= ~kWsExTopmost;
      table.lower(window);
    } else {
      table.place_after(window, insert_after);
    }
  }
  if (flags & kSwpShowWindow) w->style |= kWsVisible;
  // A per-monitor aware window moved onto a monitor of another DPI hears WM_DPICHANGED, the new
  // DPI in both words of wParam.
  if (const std::uint32_t dpi = dpi_of(table, monitors_, *w); dpi != dpi_before)
    core_->notify_own(window, kWmDpiChanged, dpi | (static_cast<std::uint64_t>(dpi) << 16));
  if (flags & kSwpHideWindow) {
    w->style &= ~kWsVisible;
    core_->foreground_lost(window);
  }
  return {};
}

std::expected<Rect, std::uint32_t> SimulatedWindows::get_window_rect(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  return w->rect;
}

std::expected<Rect, std::uint32_t> SimulatedWindows::get_client_rect(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  Frame f = frame_of(w->style, dpi_of(core_->table, monitors_, *w));
  return Rect{0, 0, std::max(w->rect.width() - f.left - f.right, 0), std::max(w->rect.height() - f.top - f.bottom, 0)};
}

std::expected<Point, std::uint32_t> SimulatedWindows::client_to_screen(Hwnd window, Point point) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  Point origin = client_origin(core_->table, monitors_, *w);
  return Point{origin.x + point.x, origin.y + point.y};
}

std::uint32_t SimulatedWindows::get_dpi_for_window(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  return w ? dpi_of(core_->table, monitors_, *w) : 0;
}

std::int32_t SimulatedWindows::dwm_set_window_attribute(Hwnd window, std::uint32_t attribute, std::uint32_t value) {
  // Of the attributes only the cloak changes how the window stands; the watch hears of no other.
  const ChangeNote note(*this, attribute == kDwmwaCloak ? window : 0);
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return kEHandle;
  w->dwm_calls.emplace_back(attribute, value);
  if (!kSettableAttributes.contains(attribute) || !known_to_build(attribute, core_->window_manager_build))
    return kEInvalidArg;
  if (attribute == kDwmwaCloak) {
    if (w->parent) return kEInvalidArg;  // only top-level windows can be cloaked
    if (value != 0) {
      std::lock_guard menus(menus_->mutex);
      if (menus_->refuse_cloaks) return kDwmECompositionDisabled;
    }
    w->cloaked = value != 0;
  }
  w->dwm_attributes[attribute] = value;
  return kSOk;
}

std::expected<std::uint32_t, std::int32_t> SimulatedWindows::dwm_get_window_attribute(Hwnd window,
                                                                                     std::uint32_t attribute) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kEHandle);
  if (attribute == kDwmwaCloaked) return w->cloaked ? kDwmCloakedApp : 0u;
  if (attribute == kDwmwaVisibleFrameBorderThickness) return (w->style & kWsThickFrame) ? 1u : 0u;
  auto it = w->dwm_attributes.find(attribute);
  if (it == w->dwm_attributes.end()) return std::unexpected(kEInvalidArg);
  return it->second;
}

std::expected<void, std::uint32_t> SimulatedWindows::set_layered_window_attributes(Hwnd window, std::uint32_t,
                                                                                   std::uint8_t alpha,
                                                                                   std::uint32_t flags) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (!(w->ex_style & kWsExLayered)) return std::unexpected(kErrorInvalidParameter);
  if (flags & kLwaAlpha) w->alpha = alpha;
  return {};
}

std::expected<void, std::uint32_t> SimulatedWindows::set_window_display_affinity(Hwnd window,
                                                                                 std::uint32_t affinity) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (w->foreign) return std::unexpected(kErrorAccessDenied);
  if (affinity != kWdaNone && affinity != kWdaExcludeFromCapture && affinity != 0x01)
    return std::unexpected(kErrorInvalidParameter);
  w->display_affinity = affinity;
  ++w->display_affinity_calls;
  return {};
}

void SimulatedWindows::set_timer_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(core_->mutex);
  core_->timer_failure = error;
}

void SimulatedWindows::set_creation_failure(std::optional<std::uint32_t> error) {
  std::lock_guard lock(core_->mutex);
  core_->creation_failure = error;
}

Hwnd SimulatedWindows::create_foreign_window(const ForeignWindow& wanted) {
  std::lock_guard lock(core_->mutex);
  WindowRecord w;
  w.class_name = wanted.class_name;
  w.title = utf8_lossy(wanted.title);
  w.style = wanted.parent ? wanted.style | kWsChild : wanted.style;
  w.ex_style = wanted.ex_style;
  w.rect = wanted.rect;
  w.parent = wanted.parent;
  w.owner = wanted.owner;
  w.process_id = wanted.process_id;
  w.thread_id = wanted.thread_id ? wanted.thread_id : new_foreign_thread_id();
  w.foreign = true;
  w.awareness = wanted.awareness;
  core_->foreign_threads.insert(w.thread_id);
  const bool shown = (w.style & kWsVisible) != 0;
  const std::uint32_t thread = w.thread_id;
  const Hwnd window = core_->table.add(std::move(w));
  if (shown) core_->raise_win_event(kEventObjectShow, window, kObjidWindow, kChildidSelf, thread, wanted.process_id);
  return window;
}

void SimulatedWindows::destroy_foreign_window(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w || !w->foreign) return;
  core_->remove_windows(core_->table.destruction_order(window));
  core_->changed.notify_all();
}

std::vector<Msg> SimulatedWindows::messages_received(Hwnd foreign_window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(foreign_window);
  return w ? w->received : std::vector<Msg>{};
}

std::optional<WindowSnapshot> SimulatedWindows::snapshot(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::nullopt;
  return WindowSnapshot{w->class_name, w->title,      w->style,   w->ex_style, w->rect,
                     w->message_only, w->thread_id, w->process_id, w->cloaked, w->alpha,
                     w->dwm_attributes, w->region, w->set_window_pos_calls, w->set_window_long_calls,
                     w->dwm_calls, w->display_affinity, w->display_affinity_calls};
}

std::uint64_t SimulatedWindows::create_round_rect_rgn(std::int32_t left, std::int32_t top, std::int32_t right,
                                                      std::int32_t bottom, std::int32_t ellipse_width,
                                                      std::int32_t ellipse_height) {
  std::lock_guard lock(core_->mutex);
  if (core_->region_creation_fails) return 0;
  const std::uint64_t handle = core_->next_region++;
  core_->loose_regions.emplace(handle, WindowRegion{{left, top, right, bottom}, ellipse_width, ellipse_height, {}});
  return handle;
}

bool SimulatedWindows::set_window_rgn(Hwnd window, std::uint64_t region, bool) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w || core_->region_assignment_fails) return false;
  if (region == 0) {
    w->region.reset();
    return true;
  }
  auto it = core_->loose_regions.find(region);
  if (it == core_->loose_regions.end()) return false;
  w->region = it->second;
  core_->loose_regions.erase(it);
  return true;
}

bool SimulatedWindows::delete_object(std::uint64_t object) {
  std::lock_guard lock(core_->mutex);
  return core_->loose_regions.erase(object) == 1;
}

std::expected<std::uint32_t, std::uint32_t> SimulatedWindows::system_parameters_info(std::uint32_t action) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->system_parameters.find(action);
  if (it == core_->system_parameters.end() || !it->second) return std::unexpected(kErrorInvalidParameter);
  return *it->second;
}

std::int32_t SimulatedWindows::get_system_metrics(int index) const {
  {
    std::lock_guard lock(core_->mutex);
    if (auto it = core_->system_metrics.find(index); it != core_->system_metrics.end()) return it->second;
  }
  if (index < kSmXVirtualScreen || index > kSmCyVirtualScreen) return 0;
  // The virtual screen: the rectangle around every monitor.
  std::optional<Rect> all;
  for (Hmonitor monitor : monitors_.enum_display_monitors()) {
    auto info = monitors_.get_monitor_info(monitor);
    if (!info) continue;
    if (!all) {
      all = info->monitor;
      continue;
    }
    all = Rect{std::min(all->left, info->monitor.left), std::min(all->top, info->monitor.top),
               std::max(all->right, info->monitor.right), std::max(all->bottom, info->monitor.bottom)};
  }
  if (!all) return 0;
  switch (index) {
    case kSmXVirtualScreen:
      return all->left;
    case kSmYVirtualScreen:
      return all->top;
    case kSmCxVirtualScreen:
      return all->width();
    default:
      return all->height();
  }
}

std::int32_t SimulatedWindows::get_system_metrics_for_dpi(int index, std::uint32_t dpi) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->system_metrics.find(index);
  if (it == core_->system_metrics.end()) return 0;
  return scaled(it->second, dpi);
}

void SimulatedWindows::set_window_manager_build(std::uint32_t build) {
  std::lock_guard lock(core_->mutex);
  core_->window_manager_build = build;
}

void SimulatedWindows::set_system_metric(int index, std::int32_t value) {
  std::lock_guard lock(core_->mutex);
  core_->system_metrics[index] = value;
}

std::int64_t SimulatedWindows::set_thread_dpi_awareness_context(std::int64_t context) {
  if (context > kDpiAwarenessContextUnaware || context < kDpiAwarenessContextPerMonitorAwareV2) return 0;
  const std::uint32_t thread = current_thread_id();
  std::lock_guard lock(core_->mutex);
  auto [it, fresh] = core_->thread_dpi_contexts.try_emplace(thread, kDpiAwarenessContextSystemAware);
  return std::exchange(it->second, context);
}

std::int64_t SimulatedWindows::thread_dpi_awareness_context(std::uint32_t thread_id) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->thread_dpi_contexts.find(thread_id);
  return it == core_->thread_dpi_contexts.end() ? kDpiAwarenessContextSystemAware : it->second;
}

void SimulatedWindows::set_system_parameter(std::uint32_t action, std::optional<std::uint32_t> value) {
  std::lock_guard lock(core_->mutex);
  core_->system_parameters[action] = value;
}

void SimulatedWindows::set_region_failures(bool creation, bool assignment) {
  std::lock_guard lock(core_->mutex);
  core_->region_creation_fails = creation;
  core_->region_assignment_fails = assignment;
}

std::size_t SimulatedWindows::loose_regions() const {
  std::lock_guard lock(core_->mutex);
  return core_->loose_regions.size();
}

}  // namespace qm::os

namespace qm::os {

bool SimulatedWindows::invalidate(Hwnd window, std::optional<Rect> client_rect) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w || w->foreign || w->message_only) return false;
  const Frame f = frame_of(w->style, dpi_of(core_->table, monitors_, *w));
  const Rect client{0, 0, std::max(w->rect.width() - f.left - f.right, 0), std::max(w->rect.height() - f.top - f.bottom, 0)};
  Rect wanted = client_rect.value_or(client);
  wanted = {std::max(wanted.left, client.left), std::max(wanted.top, client.top), std::min(wanted.right, client.right),
            std::min(wanted.bottom, client.bottom)};
  if (wanted.width() <= 0 || wanted.height() <= 0) return true;
  if (w->update) {
    wanted = {std::min(wanted.left, w->update->left), std::min(wanted.top, w->update->top),
              std::max(wanted.right, w->update->right), std::max(wanted.bottom, w->update->bottom)};
  }
  w->update = wanted;
  // A thread that is busy finds the region when it next looks at its queue.
  if (ThreadQueue* queue = core_->queue_of(w->thread_id); queue && queue->waiting) core_->wake(*queue);
  return true;
}

std::optional<Rect> SimulatedWindows::validate(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return std::nullopt;
  return std::exchange(w->update, std::nullopt);
}

std::optional<Rect> SimulatedWindows::update_rect(Hwnd window) const {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  return w ? w->update : std::nullopt;
}

}  // namespace qm::os
