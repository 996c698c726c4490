#include "core/store/triggers.h"

#include "base/utf8.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"

namespace qm {

namespace {

constexpr std::string_view kClipExists = "SELECT 1 FROM clips WHERE id = ?";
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

// Every row of a (id, text_trigger, trigger_ignore_case) statement, read before any comparison.
std::expected<std::vector<TriggerRow>, StoreError> read_trigger_rows(Statement& stmt) {
  std::vector<TriggerRow> rows;
  while (true) {
    auto row = stmt.step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    auto id = stmt.text(0);
    if (!id) return std::unexpected(id.error());
    auto text = stmt.text(1);
    if (!text) return std::unexpected(text.error());
    auto flag = stmt.flag(2);
    if (!flag) return std::unexpected(flag.error());
    rows.push_back({std::move(*id), std::move(*text), *flag});
  }
}

}  // namespace

bool triggers_collide(TriggerText a, TriggerText b) {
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

std::expected<bool, StoreError> clip_exists(Connection& db, std::string_view id_text) {
  auto stmt = db.prepare(kClipExists);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind({SqlValue::text(std::string(id_text))}); !bound) return std::unexpected(bound.error());
  return stmt->step();
}

std::expected<std::optional<Id>, StoreError> trigger_collisions(Connection& db, std::string_view text,
                                                                bool ignore_case, std::string_view own_id_text) {
  auto stmt = db.prepare(kOtherTriggers);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind({SqlValue::text(std::string(own_id_text))}); !bound)
    return std::unexpected(bound.error());
  auto rows = read_trigger_rows(*stmt);
  if (!rows) return std::unexpected(rows.error());
  for (const auto& row : *rows)
    if (triggers_collide({text, ignore_case}, {row.text, row.ignore_case})) return Id::parse(row.id_text);
  return std::optional<Id>{};
}

std::expected<TriggerSetOutcome, StoreError> set_text_trigger(SqliteClipStore& store, const Id& clip_id,
                                                              const std::optional<std::string>& trigger,
                                                              bool ignore_case) {
  std::optional<std::string> cleaned = clean_trigger(trigger);
  std::string id = id_text(clip_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  auto tx = Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  auto exists = clip_exists(db, id);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return TriggerSetOutcome::gone();
  if (!cleaned) {
    if (auto cleared = run_changes(db, kClearTrigger, {SqlValue::text(id)}); !cleared)
      return std::unexpected(cleared.error());
  } else {
    auto other = trigger_collisions(db, *cleaned, ignore_case, id);
    if (!other) return std::unexpected(other.error());
    if (*other) return TriggerSetOutcome::collides(**other);
    auto written = run_changes(db, kSetTrigger,
                               {SqlValue::text(*cleaned), SqlValue::integer(ignore_case ? 1 : 0), SqlValue::text(id)});
    if (!written) return std::unexpected(written.error());
  }
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return TriggerSetOutcome::set();
}

std::expected<std::vector<StoredTrigger>, StoreError> list_text_triggers(SqliteClipStore& store) {
  auto locked = store.lock();
  auto stmt = locked.db().prepare(kListTriggers);
  if (!stmt) return std::unexpected(stmt.error());
  auto rows = read_trigger_rows(*stmt);
  if (!rows) return std::unexpected(rows.error());
  std::vector<StoredTrigger> triggers;
  for (auto& row : *rows)
    if (auto id = Id::parse(row.id_text)) triggers.push_back({*id, std::move(row.text), row.ignore_case});
  return triggers;
}

}  // namespace qm
