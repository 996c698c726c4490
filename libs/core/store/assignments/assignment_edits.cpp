#include "core/store/assignments/assignment_edits.h"

#include <algorithm>

#include "base/expected_macros.h"
#include "core/store/assignments/clip_assignments.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/search_table.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::size_t kBatch = 500;

constexpr std::string_view kNextPosition = "SELECT COALESCE(MAX(position) + 1, 0) FROM assignments WHERE clip_id = ?";
constexpr std::string_view kIdTaken = "SELECT 1 FROM assignments WHERE id = ?";
constexpr std::string_view kTargetTaken = "SELECT 1 FROM assignments WHERE clip_id = ? AND target_key = ?";
constexpr std::string_view kInsert =
    "INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kDeleteOfClip = "DELETE FROM assignments WHERE clip_id = ?";
constexpr std::string_view kSaveAssigned =
    "UPDATE clips SET saved = 1 WHERE id = ?1 AND EXISTS (SELECT 1 FROM assignments a WHERE a.clip_id = ?1)";
constexpr std::string_view kKept = "SELECT saved OR pinned FROM clips WHERE id = ?";
constexpr std::string_view kDeleteOne = "DELETE FROM assignments WHERE id = ? AND clip_id = ?";
constexpr std::string_view kUnsave =
    "UPDATE clips SET saved = 0 WHERE id = ?1 AND saved = 1 AND pinned = 0 AND title IS NULL AND text_trigger IS NULL "
    "AND quick_transform IS NULL AND NOT EXISTS (SELECT 1 FROM clip_collections cc WHERE cc.clip_id = ?1) AND NOT "
    "EXISTS (SELECT 1 FROM form_fields ff WHERE ff.clip_id = ?1) AND NOT EXISTS (SELECT 1 FROM assignments a WHERE "
    "a.clip_id = ?1)";
constexpr std::string_view kDeleteTargetPrefix = "DELETE FROM assignments WHERE target_key = ? AND clip_id IN (";

std::vector<StoredAssignment> without_marks(const std::vector<MarkedAssignment>& marked) {
  std::vector<StoredAssignment> plain;
  plain.reserve(marked.size());
  for (const auto& m : marked) plain.push_back(m.assignment);
  return plain;
}

bool reminds(const StoredAssignment& a) { return a.schedule && a.schedule->hours && a.schedule->remind; }

bool has_day(const Schedule& schedule, Weekday day) {
  return std::find(schedule.days.begin(), schedule.days.end(), day) != schedule.days.end();
}

Weekday weekday_of(std::chrono::year_month_day date) {
  return static_cast<Weekday>(std::chrono::weekday{std::chrono::sys_days{date}}.iso_encoding() - 1);
}

// Normalises the new list, carries the marks from the clip's current list and rewrites its rows.
std::expected<void, StoreError> rewrite_list(const ContentCipher& cipher, Connection& db, std::string_view clip,
                                             const std::vector<MarkedAssignment>& current,
                                             std::span<const StoredAssignment> entries,
                                             std::chrono::year_month_day today, std::uint32_t seconds) {
  std::vector<StoredAssignment> normal = normalize_assignments(entries);
  ReminderMarks marks = carry_reminder_marks(current, normal, today, seconds);
  return replace_assignment_rows(cipher, db, clip, normal, marks);
}

}  // namespace

ReminderMarks carry_reminder_marks(std::span<const MarkedAssignment> old_list,
                                   std::span<const StoredAssignment> new_list, std::chrono::year_month_day today,
                                   std::uint32_t seconds_of_day) {
  Weekday day = weekday_of(today);
  auto minute = static_cast<std::uint32_t>((seconds_of_day / 3600) * 60 + (seconds_of_day / 60) % 60);
  ReminderMarks marks;
  for (const auto& entry : new_list) {
    auto old = std::find_if(old_list.begin(), old_list.end(),
                            [&](const MarkedAssignment& m) { return m.assignment.id == entry.id; });
    auto keep_old = [&] {
      if (old != old_list.end() && old->mark) marks[entry.id] = *old->mark;
    };
    if (!reminds(entry)) {
      keep_old();
      continue;
    }
    const Schedule& schedule = *entry.schedule;
    bool unchanged = old != old_list.end() && reminds(old->assignment) &&
                     old->assignment.schedule->hours->from == schedule.hours->from &&
                     has_day(*old->assignment.schedule, day);
    if (!unchanged && has_day(schedule, day) && minute >= schedule.hours->from) {
      marks[entry.id] = ReminderMark{today, schedule.hours->from};
      continue;
    }
    keep_old();
  }
  return marks;
}

std::expected<void, StoreError> insert_assignments(const ContentCipher& cipher, Connection& db,
                                                   std::string_view clip_id_text,
                                                   std::span<const StoredAssignment> entries,
                                                   const ReminderMarks& marks) {
  SqlValue clip = SqlValue::text(std::string(clip_id_text));
  QM_ASSIGN_OR_RETURN(auto next, run_count(db, kNextPosition, {clip}));
  auto position = static_cast<std::int64_t>(next);
  for (StoredAssignment entry : normalize_assignments(entries)) {
    std::optional<ReminderMark> mark;
    QM_ASSIGN_OR_RETURN(auto taken, has_row(db, kIdTaken, {SqlValue::text(id_text(entry.id))}));
    if (taken) {
      entry.id = Id::random_v4();
    } else if (auto found = marks.find(entry.id); found != marks.end()) {
      mark = found->second;
    }
    QM_ASSIGN_OR_RETURN(auto encoded, encode_assignment(cipher, entry, mark));
    QM_ASSIGN_OR_RETURN(auto duplicate, has_row(db, kTargetTaken, {clip, SqlValue::blob(encoded.target_key)}));
    if (duplicate) continue;
    QM_TRY(run_changes(db, kInsert,
                       {SqlValue::text(id_text(entry.id)), clip, SqlValue::blob(std::move(encoded.data)),
                        SqlValue::blob(std::move(encoded.target_key)), SqlValue::integer(position)}));
    ++position;
  }
  return {};
}

std::expected<void, StoreError> replace_assignment_rows(const ContentCipher& cipher, Connection& db,
                                                        std::string_view clip_id_text,
                                                        std::span<const StoredAssignment> entries,
                                                        const ReminderMarks& marks) {
  SqlValue clip = SqlValue::text(std::string(clip_id_text));
  QM_TRY(run_changes(db, kDeleteOfClip, {clip}));
  QM_TRY(insert_assignments(cipher, db, clip_id_text, entries, marks));
  QM_TRY(run_changes(db, kSaveAssigned, {clip}));
  return {};
}

std::expected<bool, StoreError> set_clip_assignments(ClipDatabase& store, const Id& clip_id,
                                                     std::span<const StoredAssignment> entries,
                                                     std::chrono::year_month_day today, std::uint32_t seconds_of_day) {
  std::string clip = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, clip_exists(db, clip));
  if (!exists) return false;
  QM_ASSIGN_OR_RETURN(auto current, clip_assignments(db, store.cipher(), clip));
  QM_TRY(rewrite_list(store.cipher(), db, clip, current, entries, today, seconds_of_day));
  QM_TRY(tx.commit());
  return true;
}

std::expected<std::optional<AssignmentEdit>, StoreError> edit_clip_assignments(ClipDatabase& store, const Id& clip_id,
                                                                               std::chrono::year_month_day today,
                                                                               std::uint32_t seconds_of_day,
                                                                               const AssignmentEditFn& edit) {
  using Result = std::optional<AssignmentEdit>;
  std::string clip = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, clip_exists(db, clip));
  if (!exists) return Result{};
  QM_ASSIGN_OR_RETURN(auto kept, run_count(db, kKept, {SqlValue::text(clip)}));
  QM_ASSIGN_OR_RETURN(auto current, clip_assignments(db, store.cipher(), clip));
  AssignmentEdit answer{without_marks(current), std::nullopt, kept != 0};

  auto wanted = edit(answer.before);
  if (!wanted) return Result{std::move(answer)};  // rolled back: nothing was written
  QM_TRY(rewrite_list(store.cipher(), db, clip, current, *wanted, today, seconds_of_day));
  QM_ASSIGN_OR_RETURN(auto after, clip_assignments(db, store.cipher(), clip));
  answer.after = without_marks(after);
  QM_TRY(tx.commit());
  return Result{std::move(answer)};
}

std::expected<std::optional<bool>, StoreError> remove_assignment(ClipDatabase& store, const Id& clip_id,
                                                                 const Id& assignment_id, bool unsave) {
  using Result = std::optional<bool>;
  std::string clip = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto deleted,
                      run_changes(db, kDeleteOne, {SqlValue::text(id_text(assignment_id)), SqlValue::text(clip)}));
  if (deleted == 0) return Result{};
  bool unsaved = false;
  if (unsave) {
    QM_ASSIGN_OR_RETURN(auto changed, run_changes(db, kUnsave, {SqlValue::text(clip)}));
    unsaved = changed > 0;
    if (unsaved) QM_TRY(refresh_search_row(db, store.cipher(), clip));
  }
  QM_TRY(tx.commit());
  return Result{unsaved};
}

std::expected<std::int64_t, StoreError> remove_target_assignments(ClipDatabase& store, std::string_view key_text,
                                                                  std::span<const Id> clip_ids) {
  ContentCipher::Hash hash = target_key_hash(store.cipher(), key_text);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  std::int64_t removed = 0;
  for (std::size_t start = 0; start < clip_ids.size(); start += kBatch) {
    auto batch = clip_ids.subspan(start, std::min(kBatch, clip_ids.size() - start));
    SqlValues values{SqlValue::blob(ByteView(hash))};
    for (const Id& id : batch) values.push_back(SqlValue::text(id_text(id)));
    std::string sql = std::string(kDeleteTargetPrefix) + placeholder_list(batch.size()) + ")";
    QM_ASSIGN_OR_RETURN(auto deleted, run_changes(db, sql, values));
    removed += deleted;
  }
  QM_TRY(tx.commit());
  return removed;
}

std::expected<bool, StoreError> update_assignment_target(ClipDatabase& store, const Id& clip_id, const Id& assignment_id,
                                                         const AssignmentTarget::Field& target,
                                                         std::chrono::year_month_day today,
                                                         std::uint32_t seconds_of_day) {
  auto edit = edit_clip_assignments(
      store, clip_id, today, seconds_of_day,
      [&](const std::vector<StoredAssignment>& current) -> std::optional<std::vector<StoredAssignment>> {
        std::vector<StoredAssignment> next = current;
        for (StoredAssignment& entry : next) {
          if (entry.id != assignment_id || !entry.target.field() || *entry.target.field() == target) continue;
          entry.target.value = target;
          return next;
        }
        return std::nullopt;
      });
  if (!edit) return std::unexpected(edit.error());
  return *edit && (*edit)->after.has_value();
}

}  // namespace qm
