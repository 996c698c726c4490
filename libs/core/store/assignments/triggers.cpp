#include "core/store/assignments/triggers.h"

#include "base/expected_macros.h"
#include "base/utf8.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kOtherTriggers =
    "SELECT id, text_trigger, trigger_ignore_case FROM clips              WHERE text_trigger IS NOT NULL AND id <> ?";
constexpr std::string_view kClearTrigger = "UPDATE clips SET text_trigger = NULL, trigger_ignore_case = 0 WHERE id = ?";
constexpr std::string_view kSetTrigger =
    "UPDATE clips SET text_trigger = ?, trigger_ignore_case = ?, saved = 1 WHERE id = ?";
constexpr std::string_view kListTriggers =
    "SELECT id, text_trigger, trigger_ignore_case FROM clips WHERE text_trigger IS NOT NULL";

struct TriggerRow {
  std::string id_text;
  std::string text;
  bool ignore_case = false;
};

// One row of an (id, text_trigger, trigger_ignore_case) statement; all are read before any
// comparison.
std::expected<TriggerRow, StoreError> read_trigger_row(const Statement& row) {
  QM_ASSIGN_OR_RETURN(auto id, row.text(0));
  QM_ASSIGN_OR_RETURN(auto text, row.text(1));
  QM_ASSIGN_OR_RETURN(auto flag, row.flag(2));
  return TriggerRow{std::move(id), std::move(text), flag};
}

}  // namespace

bool triggers_collide(ComparedTrigger a, ComparedTrigger b) {
  if (a.text == b.text) return true;
  if (!a.ignore_case && !b.ignore_case) return false;
  return unicode_lower(a.text) == unicode_lower(b.text);
}

std::optional<std::string> clean_trigger(const std::optional<std::string>& trigger) {
  if (!trigger) return std::nullopt;
  std::string valid = utf8_error(*trigger) ? utf8_lossy(*trigger) : *trigger;
  auto trimmed = trim_unicode(valid);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<std::optional<Id>, StoreError> trigger_collisions(Connection& db, std::string_view text, bool ignore_case,
                                                                std::string_view own_id_text) {
  QM_ASSIGN_OR_RETURN(auto rows,
                      query_rows(db, kOtherTriggers, {SqlValue::text(std::string(own_id_text))}, read_trigger_row));
  for (const auto& row : rows)
    if (triggers_collide({text, ignore_case}, {row.text, row.ignore_case})) return Id::parse(row.id_text);
  return std::optional<Id>{};
}

std::expected<TriggerSetOutcome, StoreError> set_text_trigger(ClipDatabase& store, const Id& clip_id,
                                                              const std::optional<std::string>& trigger,
                                                              bool ignore_case) {
  std::optional<std::string> cleaned = clean_trigger(trigger);
  std::string id = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, clip_exists(db, id));
  if (!exists) return TriggerSetOutcome::gone();
  if (!cleaned) {
    QM_TRY(run_changes(db, kClearTrigger, {SqlValue::text(id)}));
  } else {
    QM_ASSIGN_OR_RETURN(auto other, trigger_collisions(db, *cleaned, ignore_case, id));
    if (other) return TriggerSetOutcome::collides(*other);
    QM_TRY(run_changes(db, kSetTrigger,
                       {SqlValue::text(*cleaned), SqlValue::integer(ignore_case ? 1 : 0), SqlValue::text(id)}));
  }
  QM_TRY(tx.commit());
  return TriggerSetOutcome::set();
}

std::expected<std::vector<StoredTrigger>, StoreError> list_text_triggers(ClipDatabase& store) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto rows, query_rows(locked.db(), kListTriggers, {}, read_trigger_row));
  std::vector<StoredTrigger> triggers;
  for (auto& row : rows)
    if (auto id = Id::parse(row.id_text)) triggers.push_back({*id, std::move(row.text), row.ignore_case});
  return triggers;
}

}  // namespace qm
