#include "app/shell_webkit/webkit_window.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/shell_webkit/page_scheme.h"
#include "base/json/write.h"
#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kWindowLogTarget = "quillmere_lib::shell";
// The name pages post to: window.webkit.messageHandlers.quillmere.
constexpr const char* kMessageHandler = "quillmere";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const char* uri = webkit_web_view_get_uri(w.view);
  const bool own = uri && is_own_origin(uri);
  if (!jsc_value_is_string(value)) {
    if (own) log::get(kWindowLogTarget).warn("a message of the {} window was no text", w.label);
    return;
  }
  char* text = jsc_value_to_string(value);
  w.events.message(w.generation, own, text);
  g_free(text);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  // The log says when each page has loaded with what it needs (its scripts have run).
  if (event == WEBKIT_LOAD_STARTED) w.load_failed = false;
  if (event == WEBKIT_LOAD_FINISHED && !w.load_failed)
    log::get(kWindowLogTarget).info("the {} window's page is loaded", w.label);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  w.events.page_loaded(++w.generation);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  w.load_failed = true;
  // A load given up for another (a reload, a new address) is no failure to report.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  log::get(kWindowLogTarget).warn("the {} window's page {} could not be loaded: {}", w.label, uri ? uri : "",
                                  error ? error->message : "no reason given");
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
    w.press = {true, event->button, event->x_root, event->y_root, event->time};
  return FALSE;  // the page gets the press as usual
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) w.press.held = false;
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (width * scale != w.width || height * scale != w.height) {
    w.width = width * scale;
    w.height = height * scale;
    w.events.resized(w.width, w.height);
  }
  return FALSE;
}

// The program's windows live as long as the program. Closing one is the program's to decide on
// its desktop window, which the toolkit's window follows: hidden here alone, it would still be
// shown there, and the next showing would find nothing to show. Without that, it hides.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  if (!w.events.close_asked || !w.events.close_asked()) gtk_widget_hide(widget);
  return TRUE;
}

// A window shows the program's own pages only: a link, a script, a form or a dropped file that
// leads anywhere else (another site, a mail address, another host of the program's scheme, a
// file) leaves the page where it is, and the address goes to the opener's rules. The pages open
// no windows of their own either; an address they ask a new window for goes the same way.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool own = uri && is_own_origin(uri);
  if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (!own) static_cast<WebkitWindow*>(data)->events.left_for(uri ? uri : "");
  return TRUE;
}

// The pages open no windows of their own (a script's window.open comes here without a policy
// decision); an address outside the program's pages goes to the opener's rules.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && !is_own_origin(uri)) static_cast<WebkitWindow*>(data)->events.left_for(uri);
  return nullptr;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& w = *static_cast<WebkitWindow*>(data);
  log::get(kWindowLogTarget).warn("the {} window's page ended ({}); it is loaded again", w.label,
                            reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
  webkit_web_view_reload(view);
}

void set_icon(GtkWindow* window, const Bytes& icon) {
  const int size = static_cast<int>(std::lround(std::sqrt(icon.size() / 4.0)));
  if (size <= 0 || static_cast<std::size_t>(size) * size * 4 != icon.size()) return;
  GBytes* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

void apply_definition(GtkWindow* window, const WindowDefinition& d) {
  gtk_window_set_title(window, std::string(d.title).c_str());
  gtk_window_set_default_size(window, d.initial_size.width, d.initial_size.height);
  if (d.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = d.min_size->width;
    geometry.min_height = d.min_size->height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (d.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_focus_on_map(window, d.focused);
  gtk_window_set_accept_focus(window, d.focusable);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, d.skip_taskbar);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_deletable(window, d.closable);
  if (d.transparent) {
    GdkScreen* screen = gtk_window_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

WebKitWebView* create_view(WebkitWindow& w, WebKitWebContext* context, bool transparent, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string source = fmt::format("window.__quillmere=Object.freeze({{window:{}}});",
                                         json::write_compact(nlohmann::ordered_json(w.label)));
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::quillmere", G_CALLBACK(on_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);

  // Pages drawn without the GPU: a few small windows of our own pages, and no GL context held per
  // page. Set before the view exists: changed on a view afterwards, it would cost the page a
  // process of its own again.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A related view takes its context from the view it is related to.
  auto* view = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings",
                                                      settings, "related-view", related, nullptr)
                                       : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                      "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);  // the view holds it
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &w);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &w);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &w);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
  return view;
}

}  // namespace

GtkWindow* WebkitWindow::gtk() const { return GTK_WINDOW(window); }

WebkitWindow::~WebkitWindow() {
  if (!window) return;
  // Destroying the window destroys the view; no signal reaches this record afterwards.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
  g_signal_handlers_disconnect_by_data(view, this);
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_destroy(window);
}

std::unique_ptr<WebkitWindow> create_webkit_window(const WindowDefinition& definition, WebKitWebContext* context,
                                                   const Bytes& icon, WindowEvents events, WebKitWebView* related) {
  auto w = std::make_unique<WebkitWindow>();
  w->label = std::string(definition.label);
  w->events = std::move(events);
  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_definition(w->gtk(), definition);
  w->fixed_size = !definition.resizable;
  w->focusable = definition.focusable;
  set_icon(w->gtk(), icon);
  w->view = create_view(*w, context, definition.transparent, related);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  gtk_widget_show(GTK_WIDGET(w->view));  // shown with its window, which stays hidden for now
  g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w.get());
  g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w.get());
  if (!related) load_page(*w, definition);
  return w;
}

void set_window_size(WebkitWindow& window, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  GtkWindow* gtk = window.gtk();
  if (window.fixed_size) {
    // The toolkit holds a window it may not resize at a natural size of its own (200 pixels high
    // for a web view); one it may resize, with the size given as both its least and its most,
    // takes exactly that size and still cannot be resized by the user.
    gtk_window_set_resizable(gtk, TRUE);
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = width;
    geometry.min_height = geometry.max_height = height;
    gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_set_default_size(gtk, width, height);
  gtk_window_resize(gtk, width, height);
}

void set_window_icon(WebkitWindow& window, const Bytes& icon) { set_icon(window.gtk(), icon); }

void set_window_icons(WebkitWindow& window, const std::vector<WindowIcon>& icons) {
  GList* list = nullptr;
  for (const WindowIcon& icon : icons) {
    const int size = static_cast<int>(icon.size);
    if (size <= 0 || static_cast<std::size_t>(size) * size * 4 != icon.rgba.size()) continue;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    list = g_list_append(list, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4));
    g_bytes_unref(bytes);
  }
  if (list == nullptr) return;
  gtk_window_set_icon_list(window.gtk(), list);
  g_list_free_full(list, g_object_unref);
}

void load_page(WebkitWindow& window, const WindowDefinition& definition) {
  webkit_web_view_load_uri(window.view, page_address(definition.page).c_str());
}

void deliver_to_page(WebkitWindow& window, std::string_view message) {
  const std::string script =
      fmt::format("window.__quillmereReceive&&window.__quillmereReceive({});", message);
  webkit_web_view_evaluate_javascript(window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace qm::app
