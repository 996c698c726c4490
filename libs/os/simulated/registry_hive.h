#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"

namespace qm::os {

// The log target of the simulated registry and of its hive files.
inline constexpr std::string_view kRegistryLogTarget = "quillmere_os::registry";

struct RegistryValue {
  std::string name;
  std::uint32_t type = 0;
  Bytes data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One key: its sub keys and values, each found by its folded name. A deleted key stays alive
// while handles hold it, marked deleted and cut off from its parent.
struct RegistryKey {
  std::string name;
  RegistryKey* parent = nullptr;
  bool deleted = false;
  std::map<std::string, std::shared_ptr<RegistryKey>> keys;
  std::map<std::string, RegistryValue> values;

  std::shared_ptr<RegistryKey> find(std::string_view name) const;
  // The sub key, made when missing.
  std::shared_ptr<RegistryKey> make(std::string_view name);
  // Whether this key lies (strictly) below `ancestor`.
  bool below(const RegistryKey* ancestor) const;
  // The folded names from the hive's root down to this key.
  std::vector<std::string> path() const;
};

// Names compare without regard to letter case.
std::string fold_registry_name(std::string_view name);
// The components of a key path, folded or as written; empty components are skipped.
std::vector<std::string> split_key_path(std::string_view path, bool folded);
std::string join_key_path(const std::vector<std::string>& components);

// One hive: its tree of keys and the file that keeps it between runs.
class RegistryHive {
 public:
  using Seed = std::function<void(RegistryHive&)>;

  // The hive in `file`. A missing file starts a fresh hive from `seed` (as a new system comes
  // with its keys) and writes it; a file that does not parse as a hive is set aside as
  // "<file>.unreadable-<UTC stamp>" and the hive starts fresh the same way. A file that exists
  // but cannot be opened or read (no permission, an I/O error, a folder) is the error: it is
  // logged, and nothing is written.
  static std::expected<RegistryHive, std::error_code> load(std::filesystem::path file, const Seed& seed, TimeMs now);

  const std::shared_ptr<RegistryKey>& root() const { return root_; }
  // The key at the folded path, or null.
  std::shared_ptr<RegistryKey> find(const std::vector<std::string>& path) const;
  // The key at the path (as written), made with the keys on its way when missing.
  std::shared_ptr<RegistryKey> make(const std::vector<std::string>& path);
  void set(std::string_view key_path, std::string_view name, std::uint32_t type, Bytes data);

  // Writes the hive to its file atomically (its folder made private on the way).
  std::expected<void, std::error_code> save() const;

 private:
  explicit RegistryHive(std::filesystem::path file);

  std::filesystem::path file_;
  std::shared_ptr<RegistryKey> root_;
};

}  // namespace qm::os
