#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/window_constants.h"

// Foreground, activation and focus on the simulated desktop, with the system's refusals.
namespace qm::os {

bool SimulatedWindows::Core::attached(std::uint32_t a, std::uint32_t b) const {
  return attachments.contains({a, b}) || attachments.contains({b, a});
}

// The system hands the foreground only to a process that already has it, that received the
// last input event, or whose thread shares its input with the foreground thread. With no
// foreground window at all, anyone may take it.
bool SimulatedWindows::Core::may_take_foreground(std::uint32_t thread_id, std::uint32_t process_id) const {
  const WindowRecord* current = table.find(foreground);
  if (!current) return true;
  return current->process_id == process_id || last_input_process == process_id ||
         attached(thread_id, current->thread_id);
}

bool SimulatedWindows::Core::activatable(const WindowRecord& w) const {
  return !w.message_only && w.parent == 0 && (w.style & kWsVisible) && !(w.style & kWsDisabled) &&
         !(w.ex_style & kWsExNoActivate) && !w.cloaked && !w.destroying;
}

void SimulatedWindows::Core::notify_own(Hwnd window, std::uint32_t message, std::uint64_t wparam) {
  const WindowRecord* w = table.find(window);
  if (!w || w->foreign || w->message_only || w->parent != 0 || w->destroying) return;
  ThreadQueue* queue = queue_of(w->thread_id);
  if (!queue || queue->posted.size() >= kPostedMessageQuota) return;
  queue->posted.push_back(Msg{window, message, wparam, 0, clock.tick_count(), {}});
  wake(*queue);
}

// The window that loses the foreground hears WM_ACTIVATE with WA_INACTIVE, the one that takes it
// WA_ACTIVE (posted here, where the system sends them; their order is kept).
void SimulatedWindows::Core::activate(Hwnd root, Hwnd focus) {
  const WindowRecord* w = table.find(root);
  if (!w) return;
  if (const WindowRecord* previous = table.find(foreground); previous && previous->thread_id != w->thread_id)
    input[previous->thread_id].active = 0;
  if (foreground != root) {
    raise_win_event(kEventSystemForeground, root, kObjidWindow, kChildidSelf, w->thread_id, w->process_id);
    notify_own(foreground, kWmActivate, kWaInactive);
    notify_own(root, kWmActivate, kWaActive);
  }
  foreground = root;
  table.raise(root);
  InputState& state = input[w->thread_id];
  state.active = root;
  if (table.is_self_or_descendant(focus, root))
    state.focus = focus;
  else if (!table.is_self_or_descendant(state.focus, root))
    state.focus = root;
}

void SimulatedWindows::Core::program_activates(Hwnd root, Hwnd focus) {
  const bool changed = foreground != root;
  activate(root, focus);
  if (changed && program_foreground_watch) program_foreground_watch(root);
}

void SimulatedWindows::watch_program_foreground(std::function<void(Hwnd)> changed) {
  std::lock_guard lock(core_->mutex);
  core_->program_foreground_watch = std::move(changed);
}

void SimulatedWindows::Core::foreground_lost(Hwnd lost) {
  if (lost != foreground) return;
  foreground = 0;
  notify_own(lost, kWmActivate, kWaInactive);
  if (const WindowRecord* w = table.find(lost)) input[w->thread_id].active = 0;
  for (Hwnd candidate : table.z_order()) {
    const WindowRecord* c = table.find(candidate);
    if (candidate == lost || !activatable(*c)) continue;
    activate(candidate, input[c->thread_id].focus);
    return;
  }
}

void SimulatedWindows::Core::remove_windows(const std::vector<Hwnd>& windows) {
  for (Hwnd window : windows) {
    if (!table.find(window)) continue;
    foreground_lost(window);
    std::erase_if(timers, [&](const auto& entry) { return entry.first.first == window; });
    for (auto& [thread, state] : input) {
      if (state.active == window) state.active = 0;
      if (state.focus == window) state.focus = 0;
      if (state.caret == window) state.caret = 0;
    }
    table.remove(window);
  }
}

void SimulatedWindows::activate_if_allowed(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  Hwnd root = core_->table.root(window);
  const WindowRecord* w = core_->table.find(root);
  if (!w || !core_->activatable(*w)) return;
  if (!core_->may_take_foreground(current_thread_id(), core_->own_process_id)) return;
  core_->program_activates(root, window);
}

Hwnd SimulatedWindows::get_shell_window() const {
  std::lock_guard lock(core_->mutex);
  return core_->table.find(core_->shell_window) ? core_->shell_window : 0;
}

void SimulatedWindows::set_shell_window(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  core_->shell_window = window;
}

Hwnd SimulatedWindows::get_foreground_window() const {
  std::lock_guard lock(core_->mutex);
  return core_->foreground;
}

bool SimulatedWindows::set_foreground_window(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  Hwnd root = core_->table.root(window);
  const WindowRecord* w = core_->table.find(root);
  if (!w || w->message_only || (w->style & kWsDisabled)) return false;
  if (core_->refuse_next > 0) {
    --core_->refuse_next;
    ++core_->refusals;
    return false;
  }
  if (!core_->may_take_foreground(current_thread_id(), core_->own_process_id)) {
    ++core_->refusals;
    return false;
  }
  core_->program_activates(root, window);
  return true;
}

std::expected<void, std::uint32_t> SimulatedWindows::bring_window_to_top(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  if (!core_->table.find(window)) return std::unexpected(kErrorInvalidWindowHandle);
  core_->table.raise(core_->table.root(window));
  return {};
}

Hwnd SimulatedWindows::get_focus() const {
  const std::uint32_t self = current_thread_id();
  std::lock_guard lock(core_->mutex);
  if (auto it = core_->input.find(self); it != core_->input.end() && it->second.focus) return it->second.focus;
  for (const auto& [thread, state] : core_->input)
    if (state.focus && core_->attached(self, thread)) return state.focus;
  return 0;
}

std::expected<Hwnd, std::uint32_t> SimulatedWindows::set_focus(Hwnd window) {
  const std::uint32_t self = current_thread_id();
  std::lock_guard lock(core_->mutex);
  if (window == 0) return std::exchange(core_->input[self].focus, 0);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return std::unexpected(kErrorInvalidWindowHandle);
  if (w->thread_id != self && !core_->attached(self, w->thread_id)) return std::unexpected(kErrorAccessDenied);
  InputState& state = core_->input[w->thread_id];
  Hwnd previous = state.focus;
  state.focus = window;
  state.active = core_->table.root(window);
  return previous;
}

std::optional<GuiThreadInfo> SimulatedWindows::get_gui_thread_info(std::uint32_t thread_id) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->known_thread(thread_id)) return std::nullopt;
  auto it = core_->input.find(thread_id);
  if (it == core_->input.end()) return GuiThreadInfo{};
  return GuiThreadInfo{it->second.active, it->second.focus, it->second.caret, it->second.caret_rect};
}

bool SimulatedWindows::attach_thread_input(std::uint32_t attach_from, std::uint32_t attach_to, bool attach) {
  std::lock_guard lock(core_->mutex);
  // A thread that attaches its own input gets its queue by the call, as any thread does by its
  // first windowing call.
  if (attach_from == current_thread_id() && attach_to != attach_from) (void)core_->own_queue(attach_from);
  if (attach_from == attach_to || !core_->known_thread(attach_from) || !core_->known_thread(attach_to)) return false;
  if (!attach) {
    return core_->attachments.erase({attach_from, attach_to}) + core_->attachments.erase({attach_to, attach_from}) > 0;
  }
  core_->attachments.insert({attach_from, attach_to});
  return true;
}

void SimulatedWindows::user_activates(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  Hwnd root = core_->table.root(window);
  const WindowRecord* w = core_->table.find(root);
  if (!w) return;
  core_->activate(root, window);
  core_->last_input_process = w->process_id;
}

void SimulatedWindows::user_focuses(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return;
  const Hwnd root = core_->table.root(window);
  core_->activate(root, window);
  core_->input[w->thread_id].focus = window;
  core_->last_input_process = w->process_id;
  core_->raise_win_event(kEventObjectFocus, window, kObjidClient, kChildidSelf, w->thread_id, w->process_id);
}

void SimulatedWindows::user_moves(Hwnd window, Rect rect) {
  std::lock_guard lock(core_->mutex);
  WindowRecord* w = core_->table.find(window);
  if (!w) return;
  const std::uint32_t thread = w->thread_id, process = w->process_id;
  core_->raise_win_event(kEventSystemMoveSizeStart, window, kObjidWindow, kChildidSelf, thread, process);
  w->rect = rect;
  core_->raise_win_event(kEventObjectLocationChange, window, kObjidWindow, kChildidSelf, thread, process);
  core_->raise_win_event(kEventSystemMoveSizeEnd, window, kObjidWindow, kChildidSelf, thread, process);
}

void SimulatedWindows::user_restores(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return;
  core_->raise_win_event(kEventSystemMinimizeEnd, window, kObjidWindow, kChildidSelf, w->thread_id, w->process_id);
}

void SimulatedWindows::program_scrolls(Hwnd window) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return;
  core_->raise_win_event(kEventSystemScrollingStart, window, kObjidWindow, kChildidSelf, w->thread_id, w->process_id);
}

void SimulatedWindows::program_moves_caret(Hwnd window, std::optional<Rect> client_rect) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return;
  InputState& state = core_->input[w->thread_id];
  state.caret = client_rect ? window : 0;
  state.caret_rect = client_rect.value_or(Rect{});
  core_->raise_win_event(kEventObjectLocationChange, window, kObjidCaret, kChildidSelf, w->thread_id, w->process_id);
}

// The frontmost visible top-level window at the point that does not let the mouse through (a
// layered window with WS_EX_TRANSPARENT does). The caller holds the lock.
Hwnd SimulatedWindows::Core::window_at(Point point) const {
  constexpr std::uint32_t kClickThrough = kWsExLayered | kWsExTransparent;
  for (Hwnd candidate : table.z_order()) {
    const WindowRecord* w = table.find(candidate);
    if (!(w->style & kWsVisible) || w->cloaked || w->destroying || !w->rect.contains(point)) continue;
    if ((w->ex_style & kClickThrough) == kClickThrough) continue;
    return candidate;
  }
  return 0;
}

Hwnd SimulatedWindows::user_clicks(Point point) {
  std::lock_guard lock(core_->mutex);
  const Hwnd hit = core_->window_at(point);
  const WindowRecord* w = core_->table.find(hit);
  if (!w) return 0;
  if (core_->activatable(*w)) core_->activate(hit, hit);
  core_->last_input_process = w->process_id;
  return hit;
}

Hwnd SimulatedWindows::window_from_point(Point point) const {
  std::lock_guard lock(core_->mutex);
  return core_->window_at(point);
}

void SimulatedWindows::set_caret(Hwnd window, std::optional<Rect> client_rect) {
  std::lock_guard lock(core_->mutex);
  const WindowRecord* w = core_->table.find(window);
  if (!w) return;
  InputState& state = core_->input[w->thread_id];
  state.caret = client_rect ? window : 0;
  state.caret_rect = client_rect.value_or(Rect{});
}

void SimulatedWindows::set_hung(Hwnd window, bool hung) {
  std::lock_guard lock(core_->mutex);
  if (hung)
    core_->hung.insert(window);
  else
    core_->hung.erase(window);
}

void SimulatedWindows::watch_own_windows(std::function<void(Hwnd)> changed) {
  std::lock_guard lock(core_->mutex);
  core_->own_window_watch = std::move(changed);
}

void SimulatedWindows::note_own_change(Hwnd window) const {
  std::function<void(Hwnd)> watch;
  {
    std::lock_guard lock(core_->mutex);
    const WindowRecord* w = core_->table.find(window);
    if (!w || w->process_id != core_->own_process_id || !core_->own_window_watch) return;
    watch = core_->own_window_watch;
  }
  watch(window);
}

void SimulatedWindows::note_input_received(std::uint32_t process_id) {
  std::lock_guard lock(core_->mutex);
  core_->last_input_process = process_id;
}

void SimulatedWindows::refuse_next_foreground(std::size_t count) {
  std::lock_guard lock(core_->mutex);
  core_->refuse_next = count;
}

std::size_t SimulatedWindows::foreground_refusals() const {
  std::lock_guard lock(core_->mutex);
  return core_->refusals;
}

}  // namespace qm::os
