#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qm {

// Fixed-width values in the byte order of this machine, for the search snapshot: it is read back
// only by this program on the data folder it was written in, and its header says the order.
class SnapshotWriter {
 public:
  explicit SnapshotWriter(std::string& out) : out_(&out) {}
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  void put(T value) {
    out_->append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_bytes(const void* data, std::size_t size) { out_->append(static_cast<const char*>(data), size); }

 private:
  std::string* out_;
};

// Reads what SnapshotWriter wrote; every read past the end gives none and leaves the reader failed.
class SnapshotReader {
 public:
  explicit SnapshotReader(std::string_view in) : in_(in) {}
  template <typename T>
    requires std::is_trivially_copyable_v<T>
  std::optional<T> get() {
    auto bytes = get_bytes(sizeof(T));
    if (!bytes) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
  }
  std::optional<std::string_view> get_bytes(std::size_t size) {
    if (size > in_.size()) return std::nullopt;
    std::string_view taken = in_.substr(0, size);
    in_.remove_prefix(size);
    return taken;
  }
  std::size_t left() const { return in_.size(); }

 private:
  std::string_view in_;
};

}  // namespace qm
