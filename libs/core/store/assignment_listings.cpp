#include "core/store/assignment_listings.h"

#include "base/expected_macros.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"
#include "core/store/stored_assignments.h"

namespace qm {

namespace {

constexpr std::string_view kStoredRows =
    "SELECT a.clip_id, a.id, a.data FROM assignments a JOIN clips c ON c.id = a.clip_id ORDER BY c.created_at DESC, "
    "a.clip_id, a.position";
constexpr std::string_view kFieldRows =
    "SELECT a.clip_id, a.id, a.data, c.created_at, c.type FROM assignments a JOIN clips c ON c.id = a.clip_id ORDER "
    "BY c.created_at DESC, a.clip_id, a.position";
constexpr std::string_view kOneRow = "SELECT clip_id, data FROM assignments WHERE id = ?";
constexpr std::string_view kUpdateData = "UPDATE assignments SET data = ? WHERE id = ?";

struct ListedRow {
  RawAssignmentRow row;
  std::int64_t created_at = 0;
  std::int64_t type = 0;
};

// Reads every row of the statement under the lock; the clip's time and type when `with_clip`.
std::expected<std::vector<ListedRow>, StoreError> listed_rows(SqliteClipStore& store, std::string_view sql,
                                                              bool with_clip) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto select, locked.db().prepare(sql));
  std::vector<ListedRow> rows;
  for (;;) {
    QM_ASSIGN_OR_RETURN(auto more, select.step());
    if (!more) return rows;
    QM_ASSIGN_OR_RETURN(auto clip, select.text(0));
    QM_ASSIGN_OR_RETURN(auto id, select.text(1));
    QM_ASSIGN_OR_RETURN(auto data, select.blob(2));
    ListedRow listed{{std::move(clip), std::move(id), Bytes(data.begin(), data.end())}, 0, 0};
    if (with_clip) {
      QM_ASSIGN_OR_RETURN(auto created, select.integer(3));
      QM_ASSIGN_OR_RETURN(auto type, select.integer(4));
      listed.created_at = created;
      listed.type = type;
    }
    rows.push_back(std::move(listed));
  }
}

bool asks_for_reminder(const StoredAssignment& assignment) {
  return assignment.schedule && assignment.schedule->hours && assignment.schedule->remind;
}

}  // namespace

std::expected<std::vector<ClipAssignment>, StoreError> list_stored_assignments(SqliteClipStore& store) {
  QM_ASSIGN_OR_RETURN(auto rows, listed_rows(store, kStoredRows, false));
  std::vector<ClipAssignment> out;
  for (const auto& [row, created_at, type] : rows) {
    auto clip = Id::parse(row.clip_id_text);
    if (!clip) continue;
    auto read = read_assignment_logged(store.cipher(), row.clip_id_text, row.id_text, row.data);
    if (!read) continue;
    out.push_back({*clip, std::move(read->assignment)});
  }
  return out;
}

std::expected<std::vector<ReminderAssignment>, StoreError> list_reminder_assignments(SqliteClipStore& store) {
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

std::expected<std::vector<FieldAssignment>, StoreError> list_assignments(SqliteClipStore& store) {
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

std::expected<bool, StoreError> update_assignment_data(SqliteClipStore& store, const Id& assignment_id,
                                                       std::optional<std::chrono::year_month_day> day,
                                                       std::uint16_t minute) {
  std::string id = id_text(assignment_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  std::optional<MarkedAssignment> read;
  {
    QM_ASSIGN_OR_RETURN(auto select, db.prepare(kOneRow));
    QM_TRY(select.bind({SqlValue::text(id)}));
    QM_ASSIGN_OR_RETURN(auto found, select.step());
    if (!found) return false;
    QM_ASSIGN_OR_RETURN(auto clip, select.text(0));
    QM_ASSIGN_OR_RETURN(auto data, select.blob(1));
    read = read_assignment_logged(store.cipher(), clip, id, data);
  }
  if (!read) return false;
  std::optional<ReminderMark> mark;
  if (day) mark = ReminderMark{*day, minute};
  QM_ASSIGN_OR_RETURN(auto encoded, encode_assignment(store.cipher(), read->assignment, mark));
  QM_ASSIGN_OR_RETURN(auto changed,
                      run_changes(db, kUpdateData, {SqlValue::blob(std::move(encoded.data)), SqlValue::text(id)}));
  return changed > 0;
}

}  // namespace qm
