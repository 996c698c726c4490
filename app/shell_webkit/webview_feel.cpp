#include "app/shell_webkit/webview_feel.h"

#include <webkit2/webkit2.h>

#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kFeelLogTarget = "quillmere_lib::webview_feel";

// Returning true keeps the browser's own menu closed. A page that opens its own menu prevents
// the event's default, and then this is never asked.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

void tune(const std::string& label, WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (!settings) {
    log::get(kFeelLogTarget).warn("the {} window keeps some browser behaviour: {}", label, "the web view has no settings");
    return;
  }
  g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_caret_browsing(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
}

}  // namespace

void tune_webview(EventLoop& loop, std::string label, WebKitWebView* view) {
  auto posted = loop.post([label, view] { tune(label, view); });
  if (!posted) log::get(kFeelLogTarget).warn("the {} window's WebView could not be reached: {}", label, posted.error());
}

}  // namespace qm::app
