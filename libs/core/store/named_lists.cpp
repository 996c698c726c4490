#include "core/store/named_lists.h"

#include "core/store/clean_name.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/statement_run.h"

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

const ListStatements& statements(OrderedTable table) {
  return table == OrderedTable::Forms ? kForms : kCollections;
}

}  // namespace

std::expected<std::optional<NewListRow>, StoreError> create_list_row(SqliteClipStore& store, OrderedTable table,
                                                                     std::string_view name) {
  auto cleaned = clean_name(name, kNameMaxChars);
  if (!cleaned) return std::optional<NewListRow>{};
  Id id = Id::random_v4();
  auto locked = store.lock();
  auto sealed = store.cipher().encrypt_text(*cleaned);
  if (!sealed) return std::unexpected(sealed.error());
  auto inserted =
      run_changes(locked.db(), statements(table).insert, {SqlValue::text(id_text(id)), SqlValue::blob(*sealed)});
  if (!inserted) return std::unexpected(inserted.error());
  return std::optional<NewListRow>{NewListRow{id, std::move(*cleaned)}};
}

std::expected<bool, StoreError> rename_list_row(SqliteClipStore& store, OrderedTable table, const Id& id,
                                                std::string_view name) {
  auto cleaned = clean_name(name, kNameMaxChars);
  if (!cleaned) return false;
  auto locked = store.lock();
  auto sealed = store.cipher().encrypt_text(*cleaned);
  if (!sealed) return std::unexpected(sealed.error());
  auto changed =
      run_changes(locked.db(), statements(table).rename, {SqlValue::blob(*sealed), SqlValue::text(id_text(id))});
  if (!changed) return std::unexpected(changed.error());
  return *changed > 0;
}

std::expected<bool, StoreError> delete_list_row(SqliteClipStore& store, OrderedTable table, const Id& id) {
  auto locked = store.lock();
  auto deleted = run_changes(locked.db(), statements(table).remove, {SqlValue::text(id_text(id))});
  if (!deleted) return std::unexpected(deleted.error());
  return *deleted > 0;
}

std::expected<bool, StoreError> move_list_row(SqliteClipStore& store, OrderedTable table, const Id& id,
                                              const std::optional<Id>& before) {
  std::string moved = id_text(id);
  std::optional<std::string> before_text;
  if (before) before_text = id_text(*before);
  auto locked = store.lock();
  auto tx = Transaction::begin(locked.db());
  if (!tx) return std::unexpected(tx.error());
  auto found = move_in_order(locked.db(), table, moved, before_text);
  if (!found) return found;
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return *found;
}

std::expected<bool, StoreError> set_list_row_places(SqliteClipStore& store, OrderedTable table, const Id& id,
                                                    const CollectionPlaces& places) {
  auto encoded = encode_places(store.cipher(), places);
  if (!encoded) return std::unexpected(encoded.error());
  SqlValue column = *encoded ? SqlValue::blob(std::move(**encoded)) : SqlValue::null();
  auto locked = store.lock();
  auto changed = run_changes(locked.db(), statements(table).set_places, {std::move(column), SqlValue::text(id_text(id))});
  if (!changed) return std::unexpected(changed.error());
  return *changed > 0;
}

}  // namespace qm
