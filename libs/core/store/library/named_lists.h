#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/library/collection_places.h"
#include "core/store/library/move_in_order.h"

namespace qm {

class ClipDatabase;

// The operations collections and forms share: a sealed name, a place at the end of the list, a
// move, and places. Each takes the store lock for its whole run.

struct NewListRow {
  Id id;
  std::string name;  // as cleaned and stored
};

// A new row at the end of the list; none when the cleaned name is empty (nothing is written).
std::expected<std::optional<NewListRow>, StoreError> create_list_row(ClipDatabase& store, OrderedTable table,
                                                                     std::string_view name);
// False when the cleaned name is empty or no row has the id.
std::expected<bool, StoreError> rename_list_row(ClipDatabase& store, OrderedTable table, const Id& id,
                                                std::string_view name);
std::expected<bool, StoreError> delete_list_row(ClipDatabase& store, OrderedTable table, const Id& id);
// move_in_order in its own transaction.
std::expected<bool, StoreError> move_list_row(ClipDatabase& store, OrderedTable table, const Id& id,
                                              const std::optional<Id>& before);
// For forms this also clears the older single target.
std::expected<bool, StoreError> set_list_row_places(ClipDatabase& store, OrderedTable table, const Id& id,
                                                    const CollectionPlaces& places);

}  // namespace qm
