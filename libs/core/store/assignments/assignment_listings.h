#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/assignments/stored_assignment.h"

namespace qm {

class ClipDatabase;

// The assignments of all clips at once, newest clip first, each clip's assignments in their
// order. Rows are read under the store lock and decoded after it is released.

struct ClipAssignment {
  Id clip_id;
  StoredAssignment assignment;
};

struct ReminderAssignment {
  StoredAssignment assignment;
  Id clip_id;
  std::optional<std::chrono::year_month_day> reminded_day;  // none: never recorded
  std::uint16_t reminded_minute = 0;
};

struct FieldAssignment {
  Id clip_id;
  std::int64_t created_at = 0;
  std::uint8_t clip_type = 0;
  StoredAssignment assignment;  // its target is a Field target
};

// Every readable assignment; an unreadable one is logged and left out.
std::expected<std::vector<ClipAssignment>, StoreError> list_stored_assignments(ClipDatabase& store);
// The listing of list_stored_assignments kept between calls: read and decoded again only when
// the store's assignment generation moved (an assignment row changed, or the time of a clip that
// has one), or when another store is asked. Any thread may call it.
class StoredAssignmentsCache {
 public:
  using Listing = std::shared_ptr<const std::vector<ClipAssignment>>;
  std::expected<Listing, StoreError> list(ClipDatabase& store);

 private:
  struct Stamp {
    const ClipDatabase* store = nullptr;
    std::string tag;
    std::int64_t generation = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::mutex mutex_;
  std::optional<Stamp> stamp_;
  Listing listing_;
};

// The assignments whose schedule has hours and asks for a reminder, with their marks.
std::expected<std::vector<ReminderAssignment>, StoreError> list_reminder_assignments(ClipDatabase& store);
// The assignments to input fields, with their clip's time and type.
std::expected<std::vector<FieldAssignment>, StoreError> list_assignments(ClipDatabase& store);

// Rewrites one assignment's reminder mark (none removes it). False when there is no such
// assignment or it cannot be read; the row is then left as it was.
std::expected<bool, StoreError> update_assignment_data(ClipDatabase& store, const Id& assignment_id,
                                                       std::optional<std::chrono::year_month_day> day,
                                                       std::uint16_t minute);

}  // namespace qm
