#include "core/store/assignments/assignment_listings.h"

#include "base/expected_macros.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kStoredRows =
    "SELECT a.clip_id, a.id, a.data FROM assignments a JOIN clips c ON c.id = a.clip_id ORDER BY c.created_at DESC, "
    "a.clip_id, a.position";
constexpr std::string_view kFieldRows =
    "SELECT a.clip_id, a.id, a.data, c.created_at, c.type FROM assignments a JOIN clips c ON c.id = a.clip_id ORDER "
    "BY c.created_at DESC, a.clip_id, a.position";
constexpr std::string_view kGeneration = "SELECT tag, generation FROM assignment_generation WHERE id = 1";
constexpr std::string_view kOneRow = "SELECT clip_id, data FROM assignments WHERE id = ?";
constexpr std::string_view kUpdateData = "UPDATE assignments SET data = ? WHERE id = ?";

struct ListedRow {
  AssignmentRow row;
  std::int64_t created_at = 0;
  std::int64_t type = 0;
};

// Reads every row of the statement on a connection whose caller holds the store lock; the clip's
// time and type when `with_clip`. Each listing runs often (a pick's payload, the reminders' pass,
// each popup opening's after a change): kept prepared.
std::expected<std::vector<ListedRow>, StoreError> listed_rows(Connection& db, std::string_view sql, bool with_clip) {
  return query_rows(db, cached(sql), {}, [&](const Statement& row) -> std::expected<ListedRow, StoreError> {
    QM_ASSIGN_OR_RETURN(auto clip, row.text(0));
    QM_ASSIGN_OR_RETURN(auto id, row.text(1));
    QM_ASSIGN_OR_RETURN(auto data, row.blob(2));
    ListedRow listed{{std::move(clip), std::move(id), Bytes(data.begin(), data.end())}, 0, 0};
    if (with_clip) {
      QM_ASSIGN_OR_RETURN(listed.created_at, row.integer(3));
      QM_ASSIGN_OR_RETURN(listed.type, row.integer(4));
    }
    return listed;
  });
}

std::expected<std::vector<ListedRow>, StoreError> listed_rows(ClipDatabase& store, std::string_view sql,
                                                              bool with_clip) {
  auto locked = store.lock();
  return listed_rows(locked.db(), sql, with_clip);
}

std::vector<ClipAssignment> decode_stored(ClipDatabase& store, const std::vector<ListedRow>& rows) {
  std::vector<ClipAssignment> out;
  out.reserve(rows.size());
  for (const auto& [row, created_at, type] : rows) {
    auto clip = Id::parse(row.clip_id_text);
    if (!clip) continue;
    auto read = read_assignment_logged(store.cipher(), row.clip_id_text, row.id_text, row.data);
    if (!read) continue;
    out.push_back({*clip, std::move(read->assignment)});
  }
  return out;
}

bool asks_for_reminder(const StoredAssignment& assignment) {
  return assignment.schedule && assignment.schedule->hours && assignment.schedule->remind;
}

}  // namespace

std::expected<std::vector<ClipAssignment>, StoreError> list_stored_assignments(ClipDatabase& store) {
  QM_ASSIGN_OR_RETURN(auto rows, listed_rows(store, kStoredRows, false));
  return decode_stored(store, rows);
}

std::expected<StoredAssignmentsCache::Listing, StoreError> StoredAssignmentsCache::list(ClipDatabase& store) {
  std::vector<ListedRow> rows;
  Stamp stamp;
  {
    // The generation and the rows under one hold of the lock, so the rows are those of that generation.
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(auto read, query_one(locked.db(), cached(kGeneration), {},
                                             [&](const Statement& row) -> std::expected<Stamp, StoreError> {
                                               QM_ASSIGN_OR_RETURN(auto tag, row.blob(0));
                                               QM_ASSIGN_OR_RETURN(auto generation, row.integer(1));
                                               return Stamp{&store, std::string(as_text(tag)), generation};
                                             }));
    if (!read) return std::unexpected(StoreError::database("the assignment generation is missing"));
    stamp = std::move(*read);
    {
      std::lock_guard lock(mutex_);
      if (stamp_ == stamp) return listing_;
    }
    QM_ASSIGN_OR_RETURN(rows, listed_rows(locked.db(), kStoredRows, false));
  }
  auto listing = std::make_shared<const std::vector<ClipAssignment>>(decode_stored(store, rows));
  std::lock_guard lock(mutex_);
  stamp_ = std::move(stamp);
  listing_ = listing;
  return listing;
}

std::expected<std::vector<ReminderAssignment>, StoreError> list_reminder_assignments(ClipDatabase& store) {
  QM_ASSIGN_OR_RETURN(auto rows, listed_rows(store, kStoredRows, false));
  std::vector<ReminderAssignment> out;
  for (const auto& [row, created_at, type] : rows) {
    auto clip = Id::parse(row.clip_id_text);
    if (!clip) continue;
    auto read = read_assignment(store.cipher(), row.id_text, row.data);
    if (!read || !asks_for_reminder(read->assignment)) continue;
    ReminderAssignment reminder{std::move(read->assignment), *clip, std::nullopt, 0};
    if (read->mark) {
      reminder.reminded_day = read->mark->day;
      reminder.reminded_minute = read->mark->minute;
    }
    out.push_back(std::move(reminder));
  }
  return out;
}

std::expected<std::vector<FieldAssignment>, StoreError> list_assignments(ClipDatabase& store) {
  QM_ASSIGN_OR_RETURN(auto rows, listed_rows(store, kFieldRows, true));
  std::vector<FieldAssignment> out;
  for (const auto& [row, created_at, type] : rows) {
    auto clip = Id::parse(row.clip_id_text);
    if (!clip) continue;
    if (static_cast<std::uint64_t>(type) > 2) continue;  // negative types too
    auto read = read_assignment(store.cipher(), row.id_text, row.data);
    if (!read || !read->assignment.target.field()) continue;
    out.push_back({*clip, created_at, static_cast<std::uint8_t>(type), std::move(read->assignment)});
  }
  return out;
}

std::expected<bool, StoreError> update_assignment_data(ClipDatabase& store, const Id& assignment_id,
                                                       std::optional<std::chrono::year_month_day> day,
                                                       std::uint16_t minute) {
  std::string id = id_text(assignment_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  struct Stored {
    std::string clip_id_text;
    Bytes data;
  };
  QM_ASSIGN_OR_RETURN(auto stored, query_one(db, kOneRow, {SqlValue::text(id)},
                                             [](const Statement& row) -> std::expected<Stored, StoreError> {
                                               QM_ASSIGN_OR_RETURN(auto clip, row.text(0));
                                               QM_ASSIGN_OR_RETURN(auto data, row.blob(1));
                                               return Stored{std::move(clip), Bytes(data.begin(), data.end())};
                                             }));
  if (!stored) return false;
  auto read = read_assignment_logged(store.cipher(), stored->clip_id_text, id, stored->data);
  if (!read) return false;
  std::optional<ReminderMark> mark;
  if (day) mark = ReminderMark{*day, minute};
  QM_ASSIGN_OR_RETURN(auto encoded, encode_assignment(store.cipher(), read->assignment, mark));
  QM_ASSIGN_OR_RETURN(auto changed,
                      run_changes(db, kUpdateData, {SqlValue::blob(std::move(encoded.data)), SqlValue::text(id)}));
  return changed > 0;
}

}  // namespace qm
