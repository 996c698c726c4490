#include "os/simulated/window_table.h"

#include <algorithm>

#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr Hwnd kHandleStep = 0x10;

bool topmost(const WindowRecord& w) { return (w.ex_style & kWsExTopmost) != 0; }

}  // namespace

Hwnd WindowTable::add(WindowRecord record) {
  Hwnd handle = next_;
  next_ += kHandleStep;
  record.handle = handle;
  bool top_level = record.parent == 0 && !record.message_only;
  windows_.emplace(handle, std::move(record));
  if (top_level) {
    z_order_.push_back(handle);
    raise(handle);
  }
  return handle;
}

void WindowTable::remove(Hwnd window) {
  unlink(window);
  windows_.erase(window);
}

WindowRecord* WindowTable::find(Hwnd window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const WindowRecord* WindowTable::find(Hwnd window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

std::vector<Hwnd> WindowTable::message_only_windows() const {
  std::vector<Hwnd> out;
  for (const auto& [handle, w] : windows_)
    if (w.message_only) out.push_back(handle);
  return out;
}

std::vector<Hwnd> WindowTable::children(Hwnd parent) const {
  std::vector<Hwnd> out;
  for (const auto& [handle, w] : windows_)
    if (w.parent == parent && parent != 0) out.push_back(handle);
  return out;
}

std::vector<Hwnd> WindowTable::descendants(Hwnd parent) const {
  std::vector<Hwnd> out;
  for (Hwnd child : children(parent)) {
    out.push_back(child);
    auto below = descendants(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

std::vector<Hwnd> WindowTable::destruction_order(Hwnd window) const {
  std::vector<Hwnd> out;
  const WindowRecord* w = find(window);
  if (!w) return out;
  for (const auto& [handle, other] : windows_) {
    if (other.owner != window || other.thread_id != w->thread_id) continue;
    auto owned = destruction_order(handle);
    out.insert(out.end(), owned.begin(), owned.end());
  }
  out.push_back(window);
  auto below = descendants(window);
  out.insert(out.end(), below.begin(), below.end());
  return out;
}

std::vector<Hwnd> WindowTable::of_thread(std::uint32_t thread_id) const {
  std::vector<Hwnd> out;
  for (const auto& [handle, w] : windows_)
    if (w.thread_id == thread_id) out.push_back(handle);
  return out;
}

bool WindowTable::owns_windows(std::uint32_t thread_id) const {
  return std::any_of(windows_.begin(), windows_.end(), [&](const auto& e) { return e.second.thread_id == thread_id; });
}

Hwnd WindowTable::root(Hwnd window) const {
  const WindowRecord* w = find(window);
  while (w && w->parent) {
    window = w->parent;
    w = find(window);
  }
  return w ? window : 0;
}

Hwnd WindowTable::root_owner(Hwnd window) const {
  Hwnd r = root(window);
  const WindowRecord* w = find(r);
  while (w && w->owner) {
    r = root(w->owner);
    w = find(r);
  }
  return w ? r : 0;
}

bool WindowTable::is_self_or_descendant(Hwnd window, Hwnd ancestor) const {
  for (const WindowRecord* w = find(window); w; w = find(w->parent)) {
    if (w->handle == ancestor) return true;
    if (!w->parent) break;
  }
  return false;
}

void WindowTable::unlink(Hwnd window) { std::erase(z_order_, window); }

void WindowTable::raise(Hwnd window) {
  const WindowRecord* w = find(window);
  if (!w || std::find(z_order_.begin(), z_order_.end(), window) == z_order_.end()) return;
  unlink(window);
  // Front of the band: the topmost band starts the list, the normal band starts after it.
  auto pos = z_order_.begin();
  if (!topmost(*w))
    pos = std::find_if(z_order_.begin(), z_order_.end(), [&](Hwnd h) { return !topmost(*find(h)); });
  z_order_.insert(pos, window);
}

void WindowTable::lower(Hwnd window) {
  if (std::find(z_order_.begin(), z_order_.end(), window) == z_order_.end()) return;
  unlink(window);
  z_order_.push_back(window);
}

void WindowTable::set_topmost(Hwnd window, bool on) {
  WindowRecord* w = find(window);
  if (!w) return;
  w->ex_style = on ? w->ex_style | kWsExTopmost : w->ex_style & ~kWsExTopmost;
  raise(window);
}

void WindowTable::place_after(Hwnd window, Hwnd after) {
  WindowRecord* w = find(window);
  const WindowRecord* a = find(after);
  if (!w || !a || window == after) return;
  if (std::find(z_order_.begin(), z_order_.end(), window) == z_order_.end()) return;
  w->ex_style = topmost(*a) ? w->ex_style | kWsExTopmost : w->ex_style & ~kWsExTopmost;
  unlink(window);
  auto pos = std::find(z_order_.begin(), z_order_.end(), after);
  z_order_.insert(pos == z_order_.end() ? pos : pos + 1, window);
}

}  // namespace qm::os
