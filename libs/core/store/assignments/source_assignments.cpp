#include "core/store/assignments/source_assignments.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/assignments/normalize_target.h"
#include "core/assignments/target_key.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/assignments/source_filter.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/sql_condition.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"

namespace qm {

namespace {

constexpr std::string_view kSourceClips =
    "SELECT c.id, c.source_app, c.source_process, c.source_exe FROM clips c WHERE {} ORDER BY c.created_at DESC";
constexpr std::string_view kSitePrefix = "site:";

struct SourceRow {
  std::string id;
  std::optional<std::string> app;
  std::optional<std::string> process;
  std::optional<std::string> exe;
};

std::expected<std::vector<SourceRow>, StoreError> selected_rows(Connection& db, const SqlCondition& filter) {
  std::vector<SourceRow> rows;
  std::string sql = fmt::format(fmt::runtime(kSourceClips), filter.where_text);
  QM_TRY(for_each_row(db, sql, filter.values, [&](const Statement& row) -> std::expected<void, StoreError> {
    QM_ASSIGN_OR_RETURN(auto id, row.text(0));
    QM_ASSIGN_OR_RETURN(auto app, row.opt_text(1));
    QM_ASSIGN_OR_RETURN(auto process, row.opt_text(2));
    QM_ASSIGN_OR_RETURN(auto exe, row.opt_text(3));
    rows.push_back({std::move(id), std::move(app), std::move(process), std::move(exe)});
    return {};
  }));
  return rows;
}

void keep_listed(std::vector<SourceRow>& rows, const std::vector<Id>& only) {
  std::vector<std::string> texts;
  for (const Id& id : only) texts.push_back(id_text(id));
  std::erase_if(rows,
                [&](const SourceRow& row) { return std::find(texts.begin(), texts.end(), row.id) == texts.end(); });
}

// A site key names its site alone; an app key takes the newest clip's program, with the newest
// path recorded among the selected clips.
std::optional<AssignmentTarget> source_target(std::string_view key, const std::vector<SourceRow>& rows) {
  if (key.size() >= kSitePrefix.size() && key.starts_with(kSitePrefix))
    return normalize_target(AssignmentTarget{AssignmentTarget::Site{std::string(key.substr(kSitePrefix.size()))}});
  auto with_path = std::find_if(rows.begin(), rows.end(), [](const SourceRow& row) { return row.exe.has_value(); });
  return target_from_context(rows.front().app, rows.front().process,
                             with_path == rows.end() ? std::nullopt : with_path->exe, std::nullopt);
}

}  // namespace

std::expected<std::optional<SourceAssignment>, StoreError> apply_source_assignments(
    ClipDatabase& store, std::string_view source_key, const std::optional<std::vector<Id>>& only) {
  auto locked = store.lock();
  Connection& db = locked.db();
  const ContentCipher& cipher = locked.cipher();
  QM_ASSIGN_OR_RETURN(auto transaction, Transaction::begin(db));

  QM_ASSIGN_OR_RETURN(auto filter, source_clip_filter(cipher, db, source_key));
  if (!filter) return std::optional<SourceAssignment>{};
  QM_ASSIGN_OR_RETURN(auto rows, selected_rows(db, *filter));
  if (only) keep_listed(rows, *only);
  if (rows.empty()) return std::optional<SourceAssignment>{};

  auto target = source_target(source_key, rows);
  if (!target || assignment_target_key(*target) != source_key) return std::optional<SourceAssignment>{};

  SourceAssignment out{*target, {}};
  for (const auto& row : rows) {
    StoredAssignment entry{Id::random_v4(), *target, std::nullopt, std::nullopt};
    QM_TRY(insert_assignments(cipher, db, row.id, {&entry, 1}, {}));
    if (auto id = Id::parse(row.id)) out.clip_ids.push_back(*id);
  }
  QM_TRY(transaction.commit());
  return std::optional<SourceAssignment>{std::move(out)};
}

}  // namespace qm
