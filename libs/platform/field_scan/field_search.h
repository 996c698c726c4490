#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/field_scan/marked_fields.h"

namespace qm::os {
class Automation;
}  // namespace qm::os

namespace qm::platform {

// What the search of one window gave.
struct WindowFields {
  enum class Outcome : std::uint8_t { kFound, kFailed, kTimedOut };
  Outcome outcome = Outcome::kFailed;
  std::vector<FoundField> fields;  // kFound only; may be empty
};

// The scan thread's automation objects: one search condition for every editable field and one
// cache request for the few properties the overlay needs, so a window costs one call.
class FieldSearch {
 public:
  // None when UI Automation is not available. The calling thread must have COM.
  static std::optional<FieldSearch> set_up(os::Automation& automation);
  ~FieldSearch();
  FieldSearch(FieldSearch&&) noexcept;
  FieldSearch& operator=(FieldSearch&&) noexcept;

  // The editable fields of the window's tree: edit boxes and documents, combo boxes one can type
  // into unless they hold another found field; at most the first 64 matches are looked at.
  WindowFields find_fields_in_window(std::uint64_t window) const;
  // Whether a content window's accessibility tree has been built: its element has a child that
  // has a child.
  bool content_tree_ready(std::uint64_t window) const;

 private:
  struct Objects;
  explicit FieldSearch(std::unique_ptr<Objects> objects);
  std::unique_ptr<Objects> objects_;
};

inline constexpr std::uint32_t kFieldSearchTimeoutMs = 500;

}  // namespace qm::platform
