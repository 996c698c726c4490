#include "app/shell_loopback/loopback_windows.h"

#include <nlohmann/json.hpp>

#include "app/shell_channel/window_args.h"

namespace qm::app {

using nlohmann::ordered_json;

LoopbackWindows::LoopbackWindows(std::span<const WindowDefinition> definitions) {
  for (const auto& d : definitions) windows_[std::string(d.label)] = Window{.size = d.initial_size};
}

void LoopbackWindows::mirror(std::string_view label, const WindowLook& look) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  Window& w = it->second;
  w.visible = look.shown;
  if (look.width <= 0 || look.height <= 0) return;
  w.x = look.x;
  w.y = look.y;
  w.size = {look.width, look.height};
}

void LoopbackWindows::run(std::string_view label, ShellOperation operation, const json::Node& args, Resolver resolver) {
  std::unique_lock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::move(resolver).reject("the window is gone");
  Window& w = it->second;
  switch (operation) {
    case ShellOperation::WindowClose:
    case ShellOperation::WindowHide: w.visible = false; break;
    case ShellOperation::WindowShow: w.visible = true; break;
    case ShellOperation::WindowMaximize: w.maximized = true; break;
    case ShellOperation::WindowUnmaximize: w.maximized = false; break;
    case ShellOperation::WindowToggleMaximize: w.maximized = !w.maximized; break;
    case ShellOperation::WindowMinimize: w.minimized = true; break;
    case ShellOperation::WindowSetFocus: w.minimized = false; break;
    case ShellOperation::WindowStartDragging: break;  // no pointer to hand over
    case ShellOperation::WindowInnerSize:
    case ShellOperation::WindowOuterSize:
      return std::move(resolver).resolve(ordered_json{{"width", w.size.width}, {"height", w.size.height}});
    case ShellOperation::WindowIsMaximized: return std::move(resolver).resolve(ordered_json(w.maximized));
    case ShellOperation::WindowIsVisible: return std::move(resolver).resolve(ordered_json(w.visible));
    case ShellOperation::WindowTheme: return std::move(resolver).resolve(ordered_json("light"));
    case ShellOperation::WindowSetPosition: {
      auto at = read_position_args(args);
      if (!at) return std::move(resolver).reject(std::move(at.error()));
      w.x = at->x;
      w.y = at->y;
      break;
    }
    case ShellOperation::WindowSetSize: {
      auto size = read_size_args(args);
      if (!size) return std::move(resolver).reject(std::move(size.error()));
      w.size = {size->width, size->height};
      break;
    }
    default: return std::move(resolver).reject("not a window operation");
  }
  std::move(resolver).resolve_null();
}

}  // namespace qm::app
