#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/assignments/stored_assignment.h"
#include "core/store/assignments/stored_assignments.h"

namespace qm {

class Connection;
class ContentCipher;
class ClipDatabase;

// The answer of edit_clip_assignments.
struct AssignmentEdit {
  std::vector<StoredAssignment> before;
  std::optional<std::vector<StoredAssignment>> after;  // none when the edit changed nothing
  bool kept = false;                                   // the clip was saved or pinned before
};

// Receives the clip's current list; returns nothing for no change, or the complete new list.
// Runs under the store lock inside the edit's transaction: it must not call the store.
using AssignmentEditFn =
    std::function<std::optional<std::vector<StoredAssignment>>(const std::vector<StoredAssignment>&)>;

// Replaces the clip's whole list, carrying reminder marks; false when the clip does not exist.
std::expected<bool, StoreError> set_clip_assignments(ClipDatabase& store, const Id& clip_id,
                                                     std::span<const StoredAssignment> entries,
                                                     std::chrono::year_month_day today, std::uint32_t seconds_of_day);
// None when the clip does not exist.
std::expected<std::optional<AssignmentEdit>, StoreError> edit_clip_assignments(ClipDatabase& store, const Id& clip_id,
                                                                               std::chrono::year_month_day today,
                                                                               std::uint32_t seconds_of_day,
                                                                               const AssignmentEditFn& edit);
// Puts a new field target into the clip's assignment with that id (its schedule and the rest
// kept); false when the clip has no such assignment or it already holds that target.
std::expected<bool, StoreError> update_assignment_target(ClipDatabase& store, const Id& clip_id, const Id& assignment_id,
                                                         const AssignmentTarget::Field& target,
                                                         std::chrono::year_month_day today,
                                                         std::uint32_t seconds_of_day);
// None when the clip has no assignment with that id; else whether the clip was un-saved (only
// with `unsave` and when nothing else keeps it).
std::expected<std::optional<bool>, StoreError> remove_assignment(ClipDatabase& store, const Id& clip_id,
                                                                 const Id& assignment_id, bool unsave);
// Removes the assignments of one target (by its key text) from the listed clips, 500 clips per
// statement; the number of rows removed.
std::expected<std::int64_t, StoreError> remove_target_assignments(ClipDatabase& store, std::string_view key_text,
                                                                  std::span<const Id> clip_ids);

// Building blocks on the connection of a caller that holds the lock and the transaction.

// Appends the entries (normalised) after the clip's last position. A taken id gets a fresh one
// and no mark; a target the clip already has is skipped.
std::expected<void, StoreError> insert_assignments(const ContentCipher& cipher, Connection& db,
                                                   std::string_view clip_id_text,
                                                   std::span<const StoredAssignment> entries,
                                                   const ReminderMarks& marks);
// Deletes the clip's rows, inserts the list from position 0, and saves a clip left with any.
std::expected<void, StoreError> replace_assignment_rows(const ContentCipher& cipher, Connection& db,
                                                        std::string_view clip_id_text,
                                                        std::span<const StoredAssignment> entries,
                                                        const ReminderMarks& marks);
// The marks the new list keeps: a reminder added or moved while today's window has begun counts
// as shown today; an unchanged reminder keeps its history.
ReminderMarks carry_reminder_marks(std::span<const MarkedAssignment> old_list,
                                   std::span<const StoredAssignment> new_list, std::chrono::year_month_day today,
                                   std::uint32_t seconds_of_day);

}  // namespace qm
