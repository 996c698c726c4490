#include "app/shell_webkit/desktop_opener.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "app/shell_webkit/toolkit_environment.h"

namespace qm::app {

GAppLaunchContext* outside_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : toolkit_environment_set()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

std::expected<void, std::string> launch_default_handler(std::string_view uri) {
  const std::string text(uri);
  GError* error = nullptr;
  GAppLaunchContext* context = outside_launch_context();
  const bool launched = g_app_info_launch_default_for_uri(text.c_str(), context, &error);
  g_object_unref(context);
  if (launched) return {};
  std::string message = error ? error->message : "no program opens " + text;
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

std::optional<std::filesystem::path> run_save_file_chooser(GtkWindow* parent, const SaveFileDialog& dialog) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(dialog.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                   "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                   nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_local_only(files, TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, dialog.type_name.c_str());
  gtk_file_filter_add_pattern(filter, dialog.pattern.c_str());
  gtk_file_chooser_add_filter(files, filter);  // the chooser owns it now
  gtk_file_chooser_set_current_name(files, dialog.default_name.c_str());
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);

  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(files)) {
      chosen = std::filesystem::path(name);
      g_free(name);
      if (!chosen->has_extension() && !dialog.default_extension.empty())
        *chosen += "." + dialog.default_extension;
    }
  }
  gtk_widget_destroy(chooser);
  return chosen;
}

}  // namespace qm::app
