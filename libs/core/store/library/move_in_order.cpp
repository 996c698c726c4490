#include "core/store/library/move_in_order.h"

#include <algorithm>
#include <ranges>
#include <string>
#include <vector>

#include "base/expected_macros.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kSelectCollections = "SELECT id FROM collections ORDER BY position, id";
constexpr std::string_view kSelectForms = "SELECT id FROM forms ORDER BY position, id";
constexpr std::string_view kUpdateCollections = "UPDATE collections SET position = ? WHERE id = ?";
constexpr std::string_view kUpdateForms = "UPDATE forms SET position = ? WHERE id = ?";

std::expected<std::vector<std::string>, StoreError> ids_in_order(Connection& db, std::string_view sql) {
  return query_rows(db, sql, {}, [](const Statement& row) { return row.text(0); });
}

}  // namespace

std::expected<bool, StoreError> move_in_order(Connection& db, OrderedTable table, std::string_view id,
                                              std::optional<std::string_view> before) {
  bool forms = table == OrderedTable::Forms;
  QM_ASSIGN_OR_RETURN(auto ids, ids_in_order(db, forms ? kSelectForms : kSelectCollections));
  auto moved = std::find(ids.begin(), ids.end(), id);
  if (moved == ids.end()) return false;
  if (before && *before == id) return true;

  std::string moving = std::move(*moved);
  ids.erase(moved);
  auto at = before ? std::find(ids.begin(), ids.end(), *before) : ids.end();
  ids.insert(at, std::move(moving));

  QM_TRY(
      run_for_each(db, forms ? kUpdateForms : kUpdateCollections, std::views::iota(std::size_t{0}, ids.size()),
                   [&](std::size_t index) {
                     return SqlValues{SqlValue::integer(static_cast<std::int64_t>(index)), SqlValue::text(ids[index])};
                   }));
  return true;
}

}  // namespace qm
