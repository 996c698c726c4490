#include "app/shell_webkit/desktop_opener.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "app/shell_webkit/toolkit_environment.h"

namespace qm::app {

namespace {

std::string take_error(GError* error, std::string_view otherwise) {
  std::string message = error ? error->message : std::string(otherwise);
  if (error) g_error_free(error);
  return message;
}

// A modal chooser over `parent` (none: unowned) with one filter, local files only.
GtkFileChooser* new_file_chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                                 const char* accept, const std::string& type_name, const std::string& pattern) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                   accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, type_name.c_str());
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  gtk_file_chooser_add_filter(files, filter);  // the chooser owns it now
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  return files;
}

// Runs the chooser until it closes and destroys it: the accepted file, or none.
std::optional<std::filesystem::path> run_file_chooser(GtkFileChooser* files) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(files)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(files)) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(files));
  return chosen;
}

}  // namespace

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
  return std::unexpected(take_error(error, "no program opens " + text));
}

std::expected<void, std::string> show_items_in_file_manager(std::string_view file_uri, std::chrono::milliseconds wait) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return std::unexpected(take_error(error, "no session bus"));
  // A connection of its own: the address is read at each call, and no other user of the shared
  // connection waits behind a file manager that is being started.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) return std::unexpected(take_error(error, "the session bus cannot be reached"));
  const std::string uri(file_uri);
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<gint>(wait.count()), nullptr, &error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return std::unexpected(take_error(error, "the file manager did not answer"));
  g_variant_unref(reply);
  return {};
}

std::optional<std::filesystem::path> run_save_file_chooser(GtkWindow* parent, const SaveFileDialog& dialog) {
  GtkFileChooser* files = new_file_chooser(parent, dialog.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
                                           dialog.type_name, dialog.pattern);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_name(files, dialog.default_name.c_str());
  std::optional<std::filesystem::path> chosen = run_file_chooser(files);
  if (chosen && !chosen->has_extension() && !dialog.default_extension.empty())
    *chosen += "." + dialog.default_extension;
  return chosen;
}

std::optional<std::filesystem::path> run_open_file_chooser(GtkWindow* parent, const OpenFileDialog& dialog) {
  return run_file_chooser(new_file_chooser(parent, dialog.title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
                                           dialog.type_name, dialog.pattern));
}

std::optional<std::filesystem::path> run_folder_chooser(GtkWindow* parent, const FolderDialog& dialog) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(dialog.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                   "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT,
                                                   nullptr);
  GtkFileChooser* folders = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(folders, TRUE);
  gtk_file_chooser_set_create_folders(folders, TRUE);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  return run_file_chooser(folders);
}

}  // namespace qm::app
