// The floor of windows_footprint: a bare WebKitGTK window showing an empty page, with WebKit's
// own defaults, in a process of its own. Prints "loaded" once the page has loaded, then runs
// until it is ended (SIGTERM).

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::puts("loaded");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>floor</title><p>floor</p>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
