#include "core/store/library/named_lists.h"

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/query.h"
#include "core/store/db/transaction.h"
#include "core/store/library/clean_name.h"

namespace qm {

namespace {

struct ListStatements {
  std::string_view insert;
  std::string_view rename;
  std::string_view remove;
  std::string_view set_places;
};

constexpr ListStatements kCollections{
    "INSERT INTO collections (id, name, position) VALUES (?1, ?2, (SELECT COALESCE(MAX(position), -1) + 1 FROM "
    "collections))",
    "UPDATE collections SET name = ? WHERE id = ?",
    "DELETE FROM collections WHERE id = ?",
    "UPDATE collections SET places = ? WHERE id = ?",
};
constexpr ListStatements kForms{
    "INSERT INTO forms (id, name, position) VALUES (?1, ?2, (SELECT COALESCE(MAX(position), -1) + 1 FROM forms))",
    "UPDATE forms SET name = ? WHERE id = ?",
    "DELETE FROM forms WHERE id = ?",
    "UPDATE forms SET places = ?, target = NULL WHERE id = ?",
};

const ListStatements& statements(OrderedTable table) { return table == OrderedTable::Forms ? kForms : kCollections; }

}  // namespace

std::expected<std::optional<NewListRow>, StoreError> create_list_row(ClipDatabase& store, OrderedTable table,
                                                                     std::string_view name) {
  auto cleaned = clean_name(name, kNameMaxChars);
  if (!cleaned) return std::optional<NewListRow>{};
  Id id = Id::random_v4();
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt_text(*cleaned));
  auto inserted =
      run_changes(locked.db(), statements(table).insert, {SqlValue::text(id_text(id)), SqlValue::blob(sealed)});
  QM_TRY(inserted);
  return std::optional<NewListRow>{NewListRow{id, std::move(*cleaned)}};
}

std::expected<bool, StoreError> rename_list_row(ClipDatabase& store, OrderedTable table, const Id& id,
                                                std::string_view name) {
  auto cleaned = clean_name(name, kNameMaxChars);
  if (!cleaned) return false;
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto sealed, store.cipher().encrypt_text(*cleaned));
  auto changed =
      run_changes(locked.db(), statements(table).rename, {SqlValue::blob(sealed), SqlValue::text(id_text(id))});
  QM_TRY(changed);
  return *changed > 0;
}

std::expected<bool, StoreError> delete_list_row(ClipDatabase& store, OrderedTable table, const Id& id) {
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto deleted, run_changes(locked.db(), statements(table).remove, {SqlValue::text(id_text(id))}));
  return deleted > 0;
}

std::expected<bool, StoreError> move_list_row(ClipDatabase& store, OrderedTable table, const Id& id,
                                              const std::optional<Id>& before) {
  std::string moved = id_text(id);
  std::optional<std::string> before_text;
  if (before) before_text = id_text(*before);
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(locked.db()));
  QM_ASSIGN_OR_RETURN(auto found, move_in_order(locked.db(), table, moved, before_text));
  QM_TRY(tx.commit());
  return found;
}

std::expected<bool, StoreError> set_list_row_places(ClipDatabase& store, OrderedTable table, const Id& id,
                                                    const CollectionPlaces& places) {
  QM_ASSIGN_OR_RETURN(auto encoded, encode_places(store.cipher(), places));
  SqlValue column = encoded ? SqlValue::blob(std::move(*encoded)) : SqlValue::null();
  auto locked = store.lock();
  QM_ASSIGN_OR_RETURN(auto changed, run_changes(locked.db(), statements(table).set_places,
                                                {std::move(column), SqlValue::text(id_text(id))}));
  return changed > 0;
}

}  // namespace qm
