#include "app/shell_webkit/testing/file_manager_bus.h"

#include <cstdlib>

#include <gio/gio.h>

namespace qm::testing {

namespace {

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/>"
    "<arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) before_ = before;
  bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus_);  // sets DBUS_SESSION_BUS_ADDRESS
}

PrivateSessionBus::~PrivateSessionBus() {
  g_test_dbus_stop(bus_);
  g_object_unref(bus_);
  if (before_) setenv("DBUS_SESSION_BUS_ADDRESS", before_->c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::string PrivateSessionBus::address() const { return g_test_dbus_get_bus_address(bus_); }

FakeFileManager::FakeFileManager(const std::string& address) {
  thread_ = std::jthread([this, address] { serve(address); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return owned_ || failed_; });
}

FakeFileManager::~FakeFileManager() {
  // Quit from inside the loop: a quit before the loop runs would be forgotten once it starts. A
  // manager that never served has no loop running.
  if (!serving()) return;
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, g_main_loop_get_context(loop_));
  g_source_unref(quit);
  thread_.join();
}

bool FakeFileManager::serving() {
  std::lock_guard lock(mutex_);
  return owned_;
}

std::vector<std::vector<std::string>> FakeFileManager::shown() {
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeFileManager::serve(const std::string& address) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<FakeFileManager*>(self)->show(parameters);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  if (bus) g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                             nullptr, nullptr);
  GVariant* owned = bus ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.FileManager1", 0u),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
                        : nullptr;
  loop_ = g_main_loop_new(context, FALSE);
  {
    std::lock_guard lock(mutex_);
    owned_ = owned != nullptr;
    failed_ = !owned_;
  }
  changed_.notify_all();
  if (owned) {
    g_variant_unref(owned);
    g_main_loop_run(loop_);
  }
  if (error) g_error_free(error);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

void FakeFileManager::show(GVariant* parameters) {
  GVariant* uris = g_variant_get_child_value(parameters, 0);
  std::vector<std::string> asked;
  gsize count = 0;
  const gchar** texts = g_variant_get_strv(uris, &count);
  for (gsize i = 0; i < count; ++i) asked.emplace_back(texts[i]);
  g_free(texts);
  g_variant_unref(uris);
  std::lock_guard lock(mutex_);
  shown_.push_back(std::move(asked));
}

}  // namespace qm::testing
