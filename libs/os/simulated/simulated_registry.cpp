#include "os/simulated/simulated_registry.h"

#include <cstdlib>

#include "base/expected_macros.h"
#include "base/id.h"
#include "base/log.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "os/simulated/desktop.h"
#include "os/simulated/state_folders.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::string_view kMachineHive = "machine";
constexpr std::string_view kUserHivePrefix = "user/";
constexpr std::uint32_t kWriteRights = kKeySetValue | kKeyCreateSubKey | kDelete;

Bytes sz(std::string_view text) {
  Bytes out = utf16le_bytes(utf16_from_utf8(text));
  out.insert(out.end(), {0, 0});
  return out;
}

Bytes dword(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

std::string new_machine_guid() {
  const std::string hex = id_text(Id::random_v4());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// What a new installation of the system comes with.
void seed_machine(RegistryHive& hive) {
  hive.set("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", kRegSz, sz(new_machine_guid()));
  constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  hive.set(kCurrentVersion, "CurrentBuildNumber", kRegSz, sz("22631"));
  hive.set(kCurrentVersion, "CurrentBuild", kRegSz, sz("22631"));
  hive.set(kCurrentVersion, "DisplayVersion", kRegSz, sz("23H2"));
  hive.set(kCurrentVersion, "ProductName", kRegSz, sz("Windows 10 Pro"));
  hive.make({"SOFTWARE", "Policies"});
  hive.make({"SOFTWARE", "WOW6432Node"});
}

void seed_user(RegistryHive& hive) {
  hive.set("Software\\Microsoft\\Windows\\DWM", "AccentColor", kRegDword, dword(0xFFD77800));
  hive.set("Software\\Microsoft\\Windows\\DWM", "ColorPrevalence", kRegDword, dword(0));
  constexpr std::string_view kPersonalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  hive.set(kPersonalize, "AppsUseLightTheme", kRegDword, dword(1));
  hive.set(kPersonalize, "SystemUsesLightTheme", kRegDword, dword(1));
  hive.make(split_key_path("Software\\Microsoft\\Windows\\CurrentVersion\\Run", false));
  hive.make(split_key_path("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", false));
}

// The 32-bit view of the machine's software keys, except the shared policies.
void redirect_to_32_bit(std::vector<std::string>& written, std::vector<std::string>& folded) {
  if (folded.empty() || folded[0] != "software") return;
  if (folded.size() > 1 && (folded[1] == "wow6432node" || folded[1] == "policies")) return;
  written.insert(written.begin() + 1, "WOW6432Node");
  folded.insert(folded.begin() + 1, "wow6432node");
}

std::uint32_t restriction_bit(std::uint32_t type) {
  switch (type) {
    case kRegNone: return kRrfRtRegNone;
    case kRegSz: return kRrfRtRegSz;
    case kRegExpandSz: return kRrfRtRegExpandSz;
    case kRegBinary: return kRrfRtRegBinary;
    case kRegDword: return kRrfRtRegDword;
    case kRegMultiSz: return kRrfRtRegMultiSz;
    case kRegQword: return kRrfRtRegQword;
    default: return 0;
  }
}

// %NAME% replaced by the environment variable, left as written when the variable is unset.
std::string expand_environment(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += text[i++];
      continue;
    }
    const std::string name(text.substr(i + 1, close - i - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += value ? std::string_view(value) : text.substr(i, close - i + 1);
    i = close + 1;
  }
  return out;
}

// A text value as the read call hands it out: whole UTF-16 units (an odd last byte is no
// character and is left out), ending in NUL (a list in two).
Bytes terminated(Bytes data, std::uint32_t type) {
  if (data.size() % 2) data.pop_back();
  const std::size_t nuls = type == kRegMultiSz ? 2 : 1;
  std::size_t trailing = 0;
  for (std::size_t i = data.size(); i >= 2 && trailing < nuls && data[i - 1] == 0 && data[i - 2] == 0; i -= 2) ++trailing;
  for (; trailing < nuls; ++trailing) data.insert(data.end(), {0, 0});
  return data;
}

void detach(RegistryKey& key) {
  for (auto& [name, sub] : key.keys) detach(*sub);
  key.keys.clear();
  key.deleted = true;
  key.parent = nullptr;
}

}  // namespace

SimulatedRegistry::SimulatedRegistry(Desktop& desktop, KernelEvents& events) : desktop_(desktop), events_(events) {}

SimulatedRegistry::~SimulatedRegistry() = default;

std::string SimulatedRegistry::hive_name(Hkey root) const {
  if (root == kHkeyLocalMachine) return std::string(kMachineHive);
  return std::string(kUserHivePrefix) + desktop_.current_user();
}

std::expected<RegistryHive*, std::uint32_t> SimulatedRegistry::hive(const std::string& name) const {
  if (auto it = hives_.find(name); it != hives_.end()) return &it->second;
  if (unreadable_.contains(name)) return std::unexpected(kErrorRegistryIoFailed);
  const bool machine = name == kMachineHive;
  const auto folder = machine ? machine_state_folder(desktop_.root())
                              : user_state_folder(desktop_.root(), std::string_view(name).substr(kUserHivePrefix.size()));
  auto loaded = RegistryHive::load(folder / "registry.hive", machine ? seed_machine : seed_user,
                                   desktop_.clock().now_ms());
  if (!loaded) {
    unreadable_.insert(name);
    return std::unexpected(kErrorRegistryIoFailed);
  }
  return &hives_.emplace(name, std::move(*loaded)).first->second;
}

void SimulatedRegistry::save(const std::string& name) {
  auto found = hive(name);
  if (!found) return;
  if (auto saved = (*found)->save(); !saved)
    log::get(kRegistryLogTarget).warn("the hive {} cannot be written: {}", name, saved.error().message());
}

std::expected<SimulatedRegistry::OpenKey, std::uint32_t> SimulatedRegistry::resolve(Hkey key) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) {
    std::string name = hive_name(key);
    QM_ASSIGN_OR_RETURN(RegistryHive * found, hive(name));
    auto root = found->root();
    return OpenKey{std::move(name), std::move(root), 0xFFFFFFFF, true};
  }
  auto it = handles_.find(key);
  if (it == handles_.end()) return std::unexpected(kErrorInvalidHandle);
  if (it->second.key->deleted) return std::unexpected(kErrorKeyDeleted);
  return it->second;
}

std::expected<SimulatedRegistry::Target, std::uint32_t> SimulatedRegistry::locate(Hkey key, std::string_view sub_key,
                                                                                  bool wow64_32) {
  QM_ASSIGN_OR_RETURN(auto open, resolve(key));
  auto written = split_key_path(sub_key, false);
  auto folded = split_key_path(sub_key, true);
  if (open.predefined && open.hive == kMachineHive && wow64_32) redirect_to_32_bit(written, folded);
  Target target{open.hive, nullptr, open.key->path(), open.key, {}};
  for (std::size_t i = 0; i < folded.size(); ++i) {
    target.path.push_back(folded[i]);
    if (target.missing.empty()) {
      if (auto it = target.base->keys.find(folded[i]); it != target.base->keys.end()) {
        target.base = it->second;
        continue;
      }
    }
    target.missing.push_back(written[i]);
  }
  if (target.missing.empty()) target.key = target.base;
  return target;
}

std::shared_ptr<RegistryKey> SimulatedRegistry::make_keys(std::shared_ptr<RegistryKey> at,
                                                          const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto existing = at->find(name);
    if (!existing) {
      existing = at->make(name);
      changed(*at, kRegNotifyChangeName);
    }
    at = std::move(existing);
  }
  return at;
}

bool SimulatedRegistry::denied(const std::string& hive, const std::vector<std::string>& path) const {
  return denied_.contains({hive, join_key_path(path)});
}

bool SimulatedRegistry::may_write(const std::string& hive) const { return hive != kMachineHive || elevated_; }

Hkey SimulatedRegistry::add_handle(OpenKey open) {
  const Hkey handle = next_handle_;
  next_handle_ += 4;
  handles_.emplace(handle, std::move(open));
  return handle;
}

std::expected<Hkey, std::uint32_t> SimulatedRegistry::open(Hkey key, std::string_view sub_key, std::uint32_t access,
                                                           bool create) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto target, locate(key, sub_key, (access & kKeyWow6432Key) != 0));
  if (denied(target.hive, target.path)) return std::unexpected(kErrorAccessDenied);
  if ((access & kWriteRights) && !may_write(target.hive)) return std::unexpected(kErrorAccessDenied);
  if (!target.key) {
    if (!create) return std::unexpected(kErrorFileNotFound);
    if (!may_write(target.hive)) return std::unexpected(kErrorAccessDenied);
    target.key = make_keys(target.base, target.missing);
    save(target.hive);
  }
  return add_handle(OpenKey{target.hive, target.key, access & ~(kKeyWow6432Key | kKeyWow6464Key), false});
}

std::expected<Hkey, std::uint32_t> SimulatedRegistry::reg_open_key_ex(Hkey key, std::string_view sub_key,
                                                                      std::uint32_t, std::uint32_t access) {
  return open(key, sub_key, access, false);
}

std::expected<Hkey, std::uint32_t> SimulatedRegistry::reg_create_key_ex(Hkey key, std::string_view sub_key,
                                                                        std::uint32_t, std::uint32_t access) {
  return open(key, sub_key, access, true);
}

std::uint32_t SimulatedRegistry::reg_close_key(Hkey key) {
  if (key == kHkeyCurrentUser || key == kHkeyLocalMachine) return 0;
  std::lock_guard lock(mutex_);
  if (handles_.erase(key) == 0) return kErrorInvalidHandle;
  std::erase_if(notifications_, [&](const Notification& n) {
    if (n.handle != key) return false;
    (void)events_.set_event(n.event);
    return true;
  });
  return 0;
}

std::uint32_t SimulatedRegistry::reg_get_value(Hkey key, std::string_view sub_key, std::string_view value_name,
                                               std::uint32_t flags, std::uint32_t* type, std::uint8_t* data,
                                               std::uint32_t* size) {
  const std::uint32_t restriction = flags & kRrfRtAny;
  const bool both_views = (flags & kRrfSubkeyWow6464Key) && (flags & kRrfSubkeyWow6432Key);
  const bool expand_without_noexpand = restriction == kRrfRtRegExpandSz && !(flags & kRrfNoExpand);
  if (restriction == 0 || both_views || expand_without_noexpand || (data && !size)) return kErrorInvalidParameter;
  const std::uint32_t status = [&]() -> std::uint32_t {
    std::lock_guard lock(mutex_);
    auto target = locate(key, sub_key, (flags & kRrfSubkeyWow6432Key) != 0);
    if (!target) return target.error();
    if (denied(target->hive, target->path)) return kErrorAccessDenied;
    if (!target->key) return kErrorFileNotFound;
    auto open = resolve(key);
    if (sub_key.empty() && !open->predefined && !(open->access & kKeyQueryValue)) return kErrorAccessDenied;
    auto it = target->key->values.find(fold_registry_name(value_name));
    if (it == target->key->values.end()) return kErrorFileNotFound;
    std::uint32_t kind = it->second.type;
    Bytes bytes = it->second.data;
    if (kind == kRegExpandSz && !(flags & kRrfNoExpand)) {
      const auto text = utf8_from_utf16(up_to_first_zero(utf16_from_le_bytes(bytes)));
      bytes = sz(expand_environment(text));
      kind = kRegSz;
    }
    if (restriction != kRrfRtAny && !(restriction & restriction_bit(kind))) return kErrorUnsupportedType;
    if (kind == kRegSz || kind == kRegExpandSz || kind == kRegMultiSz) bytes = terminated(std::move(bytes), kind);
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (type) *type = kind;
    if (!data) {
      if (size) *size = needed;
      return 0;
    }
    const std::uint32_t room = *size;
    *size = needed;
    if (room < needed) return kErrorMoreData;
    std::copy(bytes.begin(), bytes.end(), data);
    return 0;
  }();
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = after_read_;
  }
  if (hook) hook();
  return status;
}

std::uint32_t SimulatedRegistry::reg_set_value_ex(Hkey key, std::string_view value_name, std::uint32_t type,
                                                  ByteView data) {
  std::lock_guard lock(mutex_);
  auto open = resolve(key);
  if (!open) return open.error();
  if (open->predefined ? !may_write(open->hive) : !(open->access & kKeySetValue)) return kErrorAccessDenied;
  if (denied(open->hive, open->key->path())) return kErrorAccessDenied;
  open->key->values[fold_registry_name(value_name)] = RegistryValue{utf8_lossy(value_name), type, {data.begin(), data.end()}};
  changed(*open->key, kRegNotifyChangeLastSet);
  save(open->hive);
  return 0;
}

std::uint32_t SimulatedRegistry::reg_delete_value(Hkey key, std::string_view value_name) {
  std::lock_guard lock(mutex_);
  auto open = resolve(key);
  if (!open) return open.error();
  if (open->predefined ? !may_write(open->hive) : !(open->access & kKeySetValue)) return kErrorAccessDenied;
  if (denied(open->hive, open->key->path())) return kErrorAccessDenied;
  if (open->key->values.erase(fold_registry_name(value_name)) == 0) return kErrorFileNotFound;
  changed(*open->key, kRegNotifyChangeLastSet);
  save(open->hive);
  return 0;
}

std::uint32_t SimulatedRegistry::reg_delete_key(Hkey key, std::string_view sub_key) {
  std::lock_guard lock(mutex_);
  auto target = locate(key, sub_key, false);
  if (!target) return target.error();
  if (denied(target->hive, target->path)) return kErrorAccessDenied;
  if (!target->key) return kErrorFileNotFound;
  if (!may_write(target->hive) || !target->key->parent || !target->key->keys.empty()) return kErrorAccessDenied;
  remove(*target->key);
  save(target->hive);
  return 0;
}

std::expected<std::string, std::uint32_t> SimulatedRegistry::reg_enum_key_ex(Hkey key, std::uint32_t index,
                                                                             std::uint32_t name_capacity) {
  std::lock_guard lock(mutex_);
  QM_ASSIGN_OR_RETURN(auto open, resolve(key));
  if (!open.predefined && !(open.access & kKeyEnumerateSubKeys)) return std::unexpected(kErrorAccessDenied);
  if (index >= open.key->keys.size()) return std::unexpected(kErrorNoMoreItems);
  const std::string& name = std::next(open.key->keys.begin(), index)->second->name;
  if (utf16_from_utf8(name).size() + 1 > name_capacity) return std::unexpected(kErrorMoreData);
  return name;
}

std::uint32_t SimulatedRegistry::reg_notify_change_key_value(Hkey key, bool watch_subtree, std::uint32_t filter,
                                                             Handle event, bool asynchronous) {
  std::lock_guard lock(mutex_);
  auto open = resolve(key);
  if (!open) return open.error();
  // Only the asynchronous form is simulated: a program that waits inside the call is not modelled.
  if (!asynchronous || event == 0 || filter == 0) return kErrorInvalidParameter;
  if (!open->predefined && !(open->access & kKeyNotify)) return kErrorAccessDenied;
  notifications_.push_back(Notification{key, open->key, watch_subtree, filter, event});
  return 0;
}

void SimulatedRegistry::changed(const RegistryKey& key, std::uint32_t what) {
  std::erase_if(notifications_, [&](const Notification& n) {
    auto watched = n.key.lock();
    if (!watched) return false;
    const bool covered = (n.filter & what) && (watched.get() == &key || (n.subtree && key.below(watched.get())));
    if (covered) (void)events_.set_event(n.event);
    return covered;
  });
}

void SimulatedRegistry::remove(RegistryKey& key) {
  std::erase_if(notifications_, [&](const Notification& n) {
    auto watched = n.key.lock();
    if (!watched || (watched.get() != &key && !watched->below(&key))) return false;
    (void)events_.set_event(n.event);
    return true;
  });
  RegistryKey* parent = key.parent;
  auto keep = parent->keys.at(fold_registry_name(key.name));  // alive until detached
  parent->keys.erase(fold_registry_name(key.name));
  detach(*keep);
  changed(*parent, kRegNotifyChangeName);
}

void SimulatedRegistry::set_value(Hkey root, std::string_view path, std::string_view name, std::uint32_t type,
                                  ByteView data) {
  std::lock_guard lock(mutex_);
  const std::string hive_id = hive_name(root);
  auto found = hive(hive_id);
  if (!found) return;
  auto key = make_keys((*found)->root(), split_key_path(path, false));
  key->values[fold_registry_name(name)] = RegistryValue{utf8_lossy(name), type, {data.begin(), data.end()}};
  changed(*key, kRegNotifyChangeLastSet);
  save(hive_id);
}

void SimulatedRegistry::set_dword(Hkey root, std::string_view path, std::string_view name, std::uint32_t value) {
  set_value(root, path, name, kRegDword, dword(value));
}

void SimulatedRegistry::set_string(Hkey root, std::string_view path, std::string_view name, std::string_view text) {
  set_value(root, path, name, kRegSz, sz(text));
}

void SimulatedRegistry::set_multi_string(Hkey root, std::string_view path, std::string_view name,
                                         const std::vector<std::string>& items) {
  Bytes data;
  for (const auto& item : items) {
    Bytes one = sz(item);
    data.insert(data.end(), one.begin(), one.end());
  }
  data.insert(data.end(), {0, 0});
  set_value(root, path, name, kRegMultiSz, data);
}

void SimulatedRegistry::create_key(Hkey root, std::string_view path) {
  std::lock_guard lock(mutex_);
  const std::string hive_id = hive_name(root);
  auto found = hive(hive_id);
  if (!found) return;
  make_keys((*found)->root(), split_key_path(path, false));
  save(hive_id);
}

void SimulatedRegistry::delete_value(Hkey root, std::string_view path, std::string_view name) {
  std::lock_guard lock(mutex_);
  const std::string hive_id = hive_name(root);
  auto found = hive(hive_id);
  if (!found) return;
  auto key = (*found)->find(split_key_path(path, true));
  if (!key || key->values.erase(fold_registry_name(name)) == 0) return;
  changed(*key, kRegNotifyChangeLastSet);
  save(hive_id);
}

void SimulatedRegistry::delete_tree(Hkey root, std::string_view path) {
  std::lock_guard lock(mutex_);
  const std::string hive_id = hive_name(root);
  auto found = hive(hive_id);
  if (!found) return;
  auto key = (*found)->find(split_key_path(path, true));
  if (!key || !key->parent) return;
  remove(*key);
  save(hive_id);
}

std::optional<RegistryValue> SimulatedRegistry::value(Hkey root, std::string_view path, std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = hive(hive_name(root));
  if (!found) return std::nullopt;
  auto key = (*found)->find(split_key_path(path, true));
  if (!key) return std::nullopt;
  auto it = key->values.find(fold_registry_name(name));
  if (it == key->values.end()) return std::nullopt;
  return it->second;
}

bool SimulatedRegistry::key_exists(Hkey root, std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto found = hive(hive_name(root));
  return found && (*found)->find(split_key_path(path, true)) != nullptr;
}

void SimulatedRegistry::deny_access(Hkey root, std::string_view path, bool denied) {
  std::lock_guard lock(mutex_);
  std::pair<std::string, std::string> entry{hive_name(root), join_key_path(split_key_path(path, true))};
  if (denied)
    denied_.insert(std::move(entry));
  else
    denied_.erase(entry);
}

void SimulatedRegistry::set_elevated(bool elevated) {
  std::lock_guard lock(mutex_);
  elevated_ = elevated;
}

void SimulatedRegistry::set_after_read(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  after_read_ = std::move(hook);
}

std::size_t SimulatedRegistry::open_keys() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

std::size_t SimulatedRegistry::pending_notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_.size();
}

}  // namespace qm::os
