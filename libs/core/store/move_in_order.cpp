#include "core/store/move_in_order.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/store/sqlite.h"

namespace qm {

namespace {

constexpr std::string_view kSelectCollections = "SELECT id FROM collections ORDER BY position, id";
constexpr std::string_view kSelectForms = "SELECT id FROM forms ORDER BY position, id";
constexpr std::string_view kUpdateCollections = "UPDATE collections SET position = ? WHERE id = ?";
constexpr std::string_view kUpdateForms = "UPDATE forms SET position = ? WHERE id = ?";

std::expected<std::vector<std::string>, StoreError> ids_in_order(Connection& db, std::string_view sql) {
  auto select = db.prepare(sql);
  if (!select) return std::unexpected(select.error());
  std::vector<std::string> ids;
  for (;;) {
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return ids;
    auto id = select->text(0);
    if (!id) return std::unexpected(id.error());
    ids.push_back(std::move(*id));
  }
}

}  // namespace

std::expected<bool, StoreError> move_in_order(Connection& db, OrderedTable table, std::string_view id,
                                              std::optional<std::string_view> before) {
  bool forms = table == OrderedTable::Forms;
  auto ids = ids_in_order(db, forms ? kSelectForms : kSelectCollections);
  if (!ids) return std::unexpected(ids.error());
  auto moved = std::find(ids->begin(), ids->end(), id);
  if (moved == ids->end()) return false;
  if (before && *before == id) return true;

  std::string moving = std::move(*moved);
  ids->erase(moved);
  auto at = before ? std::find(ids->begin(), ids->end(), *before) : ids->end();
  ids->insert(at, std::move(moving));

  auto update = db.prepare(forms ? kUpdateForms : kUpdateCollections);
  if (!update) return std::unexpected(update.error());
  for (std::size_t index = 0; index < ids->size(); ++index) {
    update->reset();
    auto bound = update->bind({SqlValue::integer(static_cast<std::int64_t>(index)), SqlValue::text((*ids)[index])});
    if (!bound) return std::unexpected(bound.error());
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
  }
  return true;
}

}  // namespace qm
