#include "app/shell_webkit/window_operations.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/shell_channel/window_args.h"
#include "app/shell_webkit/webkit_window.h"

namespace qm::app {

namespace {

using nlohmann::ordered_json;

ordered_json size_json(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

ordered_json outer_size(GtkWindow* window, int scale) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    // Before the window manager has framed the window the frame is empty.
    if (frame.width > 0 && frame.height > 0) return size_json(frame.width, frame.height, scale);
  }
  return size_json(width, height, scale);
}

bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme, nullptr);
  const bool dark_theme = theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  return dark || dark_theme;
}

void start_dragging(WebkitWindow& w, Resolver resolver) {
  if (!w.press.held) return std::move(resolver).reject("no pointer press is in progress");
  gtk_window_begin_move_drag(w.gtk(), static_cast<gint>(w.press.button), static_cast<gint>(w.press.x_root),
                             static_cast<gint>(w.press.y_root), w.press.time);
  w.press.held = false;  // the window manager has the press now
  std::move(resolver).resolve_null();
}

// The view's own Cut, Copy and Paste, as its Edit menu would run them on the focused field: they
// reach the system clipboard, which the page's script may not read. True once the view ran it.
void edit_in_view(WebkitWindow& w, const json::Node& args, Resolver resolver) {
  static constexpr std::pair<std::string_view, const char*> kCommands[] = {
      {"cut", WEBKIT_EDITING_COMMAND_CUT},
      {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE},
  };
  const json::Node* asked = args.find("command");
  const auto known = std::ranges::find_if(kCommands, [&](const auto& entry) {
    return asked && asked->kind == json::Kind::String && asked->text == entry.first;
  });
  if (known == std::end(kCommands)) return std::move(resolver).reject("the editing command is one of cut, copy, paste");
  webkit_web_view_execute_editing_command(w.view, known->second);
  std::move(resolver).resolve(ordered_json(true));
}

}  // namespace

void run_window_operation(WebkitWindow& w, ShellOperation operation, const json::Node& args, Resolver resolver) {
  GtkWindow* window = w.gtk();
  const int scale = gtk_widget_get_scale_factor(w.window);
  switch (operation) {
    case ShellOperation::WindowClose: gtk_window_close(window); break;
    case ShellOperation::WindowHide: gtk_widget_hide(w.window); break;
    case ShellOperation::WindowShow: gtk_widget_show(w.window); break;
    case ShellOperation::WindowMaximize: gtk_window_maximize(window); break;
    case ShellOperation::WindowUnmaximize: gtk_window_unmaximize(window); break;
    case ShellOperation::WindowMinimize: gtk_window_iconify(window); break;
    case ShellOperation::WindowSetFocus: gtk_window_present(window); break;
    case ShellOperation::WindowToggleMaximize:
      if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
      else gtk_window_maximize(window);
      break;
    case ShellOperation::WindowInnerSize: {
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      return std::move(resolver).resolve(size_json(width, height, scale));
    }
    case ShellOperation::WindowOuterSize: return std::move(resolver).resolve(outer_size(window, scale));
    case ShellOperation::WindowIsMaximized: return std::move(resolver).resolve(ordered_json(bool(gtk_window_is_maximized(window))));
    case ShellOperation::WindowIsVisible: return std::move(resolver).resolve(ordered_json(bool(gtk_widget_get_visible(w.window))));
    case ShellOperation::WindowTheme: return std::move(resolver).resolve(ordered_json(prefers_dark() ? "dark" : "light"));
    case ShellOperation::WindowStartDragging: return start_dragging(w, std::move(resolver));
    case ShellOperation::ViewEdit: return edit_in_view(w, args, std::move(resolver));
    case ShellOperation::WindowSetPosition: {
      auto at = read_position_args(args);
      if (!at) return std::move(resolver).reject(std::move(at.error()));
      gtk_window_move(window, at->x / scale, at->y / scale);
      break;
    }
    case ShellOperation::WindowSetSize: {
      auto size = read_size_args(args);
      if (!size) return std::move(resolver).reject(std::move(size.error()));
      set_window_size(w, size->width / scale, size->height / scale);
      break;
    }
    default: return std::move(resolver).reject("not a window operation");
  }
  std::move(resolver).resolve_null();
}

}  // namespace qm::app
