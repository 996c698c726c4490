#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace qm::app {

// The shell's shared records, one per type (the application state, each subsystem's record, the
// pending import, ...), registered once during set-up and found by type from any thread. The
// start-up sequence fills a store of its own, which the set-up step hands over whole.
class StateStore {
 public:
  // False, keeping the earlier record, when a record of this type is already registered.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return records_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // Registers every record of `other` as `manage` would; false when a type was registered
  // already (that one keeps its earlier record, the others join).
  bool manage_all(const StateStore& other) {
    if (&other == this) return false;
    std::shared_lock from(other.mutex_);
    std::unique_lock lock(mutex_);
    bool all = true;
    for (const auto& [type, record] : other.records_) all = records_.emplace(type, record).second && all;
    return all;
  }

  // The registered record, or null before it is registered.
  template <typename T>
  std::shared_ptr<T> find() const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(std::type_index(typeid(T)));
    if (it == records_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace qm::app
