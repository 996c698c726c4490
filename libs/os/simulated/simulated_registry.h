#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "os/registry.h"
#include "os/simulated/registry_hive.h"

namespace qm::os {

class Desktop;

// The registry of the simulated desktop. The machine's hive lives in "machine/registry.hive"
// under the desktop's root, each user's in "users/<name>/registry.hive"; every change is written
// through at once, so what one run wrote is there in the next. A fresh hive comes with the keys
// a new system has (the machine's identity and build, the user's theme and start-up keys).
// Each desktop reads a hive once, on first use: two desktops on one root at the same time do
// not see each other's changes. A hive whose file is there but cannot be read fails every call
// that reaches it (ERROR_REGISTRY_IO_FAILED), and its file is left as it is.
class SimulatedRegistry final : public Registry {
 public:
  SimulatedRegistry(Desktop& desktop, KernelEvents& events);
  ~SimulatedRegistry() override;
  SimulatedRegistry(const SimulatedRegistry&) = delete;
  SimulatedRegistry& operator=(const SimulatedRegistry&) = delete;

  std::expected<Hkey, std::uint32_t> reg_open_key_ex(Hkey key, std::string_view sub_key, std::uint32_t options,
                                                     std::uint32_t access) override;
  std::expected<Hkey, std::uint32_t> reg_create_key_ex(Hkey key, std::string_view sub_key, std::uint32_t options,
                                                       std::uint32_t access) override;
  std::uint32_t reg_close_key(Hkey key) override;
  std::uint32_t reg_get_value(Hkey key, std::string_view sub_key, std::string_view value_name, std::uint32_t flags,
                              std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override;
  std::uint32_t reg_set_value_ex(Hkey key, std::string_view value_name, std::uint32_t type, ByteView data) override;
  std::uint32_t reg_delete_value(Hkey key, std::string_view value_name) override;
  std::uint32_t reg_delete_key(Hkey key, std::string_view sub_key) override;
  std::expected<std::string, std::uint32_t> reg_enum_key_ex(Hkey key, std::uint32_t index,
                                                            std::uint32_t name_capacity) override;
  std::uint32_t reg_notify_change_key_value(Hkey key, bool watch_subtree, std::uint32_t filter, Handle event,
                                            bool asynchronous) override;

  // Administrators, installers and other programs: changes that need no rights, under paths as
  // stored (no view applies; the 32-bit view's keys are written under "SOFTWARE\WOW6432Node").
  // Keys on the way are made. Watches see these changes like any other.
  void set_value(Hkey root, std::string_view path, std::string_view name, std::uint32_t type, ByteView data);
  void set_dword(Hkey root, std::string_view path, std::string_view name, std::uint32_t value);
  // REG_SZ with its terminating NUL.
  void set_string(Hkey root, std::string_view path, std::string_view name, std::string_view text);
  // REG_MULTI_SZ: each item with its NUL, then the final NUL.
  void set_multi_string(Hkey root, std::string_view path, std::string_view name,
                        const std::vector<std::string>& items);
  void create_key(Hkey root, std::string_view path);
  void delete_value(Hkey root, std::string_view path, std::string_view name);
  // The key with everything below it.
  void delete_tree(Hkey root, std::string_view path);

  // What is stored, under paths as stored.
  std::optional<RegistryValue> value(Hkey root, std::string_view path, std::string_view name) const;
  bool key_exists(Hkey root, std::string_view path) const;

  // Every call of the program that reaches the key (opening, creating, reading or deleting it)
  // answers ERROR_ACCESS_DENIED, as a key whose permissions shut the user out would.
  void deny_access(Hkey root, std::string_view path, bool denied = true);
  // The program runs elevated and may write the machine's keys (it may not by default).
  void set_elevated(bool elevated);
  // Runs after each reg_get_value of the program, outside the registry's lock: a change made
  // there lands between two reads.
  void set_after_read(std::function<void()> hook);

  // Key handles the program holds open, and change requests not yet signalled.
  std::size_t open_keys() const;
  std::size_t pending_notifications() const;

 private:
  struct OpenKey {
    std::string hive;
    std::shared_ptr<RegistryKey> key;
    std::uint32_t access = 0;
    bool predefined = false;
  };
  struct Notification {
    Hkey handle = 0;
    std::weak_ptr<RegistryKey> key;
    bool subtree = false;
    std::uint32_t filter = 0;
    Handle event = 0;
  };
  // Where a path leads: the key (null when missing), its folded path from the hive's root, and
  // the deepest key on the way with the names (as written) still missing below it.
  struct Target {
    std::string hive;
    std::shared_ptr<RegistryKey> key;
    std::vector<std::string> path;
    std::shared_ptr<RegistryKey> base;
    std::vector<std::string> missing;
  };

  std::string hive_name(Hkey root) const;
  // The hive, read on first use; ERROR_REGISTRY_IO_FAILED when its file cannot be read.
  std::expected<RegistryHive*, std::uint32_t> hive(const std::string& name) const;
  std::expected<OpenKey, std::uint32_t> resolve(Hkey key);
  std::expected<Target, std::uint32_t> locate(Hkey key, std::string_view sub_key, bool wow64_32);
  bool denied(const std::string& hive, const std::vector<std::string>& path) const;
  bool may_write(const std::string& hive) const;
  Hkey add_handle(OpenKey open);
  std::expected<Hkey, std::uint32_t> open(Hkey key, std::string_view sub_key, std::uint32_t access, bool create);
  std::shared_ptr<RegistryKey> make_keys(std::shared_ptr<RegistryKey> at, const std::vector<std::string>& names);
  // Signals the change requests that cover a change of `what` in `key`.
  void changed(const RegistryKey& key, std::uint32_t what);
  // Takes the key out of its parent; change requests on it or below it are signalled.
  void remove(RegistryKey& key);
  void save(const std::string& hive);

  Desktop& desktop_;
  KernelEvents& events_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, RegistryHive> hives_;
  // Hives whose file could not be read: they stay out of reach for this desktop.
  mutable std::set<std::string> unreadable_;
  std::map<Hkey, OpenKey> handles_;
  std::vector<Notification> notifications_;
  std::set<std::pair<std::string, std::string>> denied_;
  Hkey next_handle_ = 0x2000;
  bool elevated_ = false;
  std::function<void()> after_read_;
};

}  // namespace qm::os
