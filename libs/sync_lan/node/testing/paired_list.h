#pragma once

// The paired devices a test's node knows, as the sync service's list answers for them.

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync_lan/node/device_directory.h"

namespace qm::sync_lan::testing {

struct PairedEntry {
  std::string device_id;
  noise::Key public_key{};
  std::string endpoint_id;
  std::optional<std::string> relay_url;
};

class PairedList final : public DeviceDirectory {
 public:
  void add(PairedEntry entry) {
    std::lock_guard lock(lock_);
    entries_.push_back(std::move(entry));
  }
  void remove(std::string_view device_id) {
    std::lock_guard lock(lock_);
    std::erase_if(entries_, [&](const PairedEntry& entry) { return entry.device_id == device_id; });
  }

  std::optional<noise::Key> public_key_of(std::string_view device_id) const override {
    return find([&](const PairedEntry& e) { return e.device_id == device_id; }, &PairedEntry::public_key);
  }
  std::optional<std::string> device_id_of_key(const noise::Key& key) const override {
    return find([&](const PairedEntry& e) { return e.public_key == key; }, &PairedEntry::device_id);
  }
  std::optional<std::string> device_id_of_endpoint(std::string_view endpoint_id) const override {
    if (endpoint_id.empty()) return std::nullopt;
    return find([&](const PairedEntry& e) { return e.endpoint_id == endpoint_id; }, &PairedEntry::device_id);
  }
  std::optional<DeviceAddress> address_of(std::string_view device_id) const override {
    std::lock_guard lock(lock_);
    for (const auto& e : entries_)
      if (e.device_id == device_id && !e.endpoint_id.empty()) return DeviceAddress{e.endpoint_id, e.relay_url};
    return std::nullopt;
  }

 private:
  template <typename Match, typename Field>
  auto find(Match match, Field field) const -> std::optional<std::remove_cvref_t<decltype(PairedEntry{}.*field)>> {
    std::lock_guard lock(lock_);
    for (const auto& e : entries_)
      if (match(e)) return e.*field;
    return std::nullopt;
  }

  mutable std::mutex lock_;
  std::vector<PairedEntry> entries_;
};

}  // namespace qm::sync_lan::testing
