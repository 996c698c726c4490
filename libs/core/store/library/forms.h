#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"
#include "core/store/library/collection_places.h"

namespace qm {

// A form's id, name, places, target and its slot list (clip ids, "" for an empty slot, in
// position order), built with group_concat over an ordered sub-select (see clip_columns.h).
inline constexpr std::string_view kFormColumns =
    "f.id, f.name, f.places, f.target, "
    "(SELECT group_concat(s, ',') FROM (SELECT COALESCE(ff.clip_id, '') AS s FROM form_fields ff "
    "WHERE ff.form_id = f.id ORDER BY ff.position))";

class Connection;
class ContentCipher;
class ClipDatabase;

// A form's slots in position order; an empty slot is none.
using FormSlots = std::vector<std::optional<Id>>;

// A named, user-ordered list of slots, each holding one saved clip or nothing.
struct Form {
  Id id;
  std::string name;
  CollectionPlaces places;
  FormSlots fields;
};

// The answer of set_form_fields: whether the new slots were stored, and the form as stored after
// the call.
struct FormFieldsUpdate {
  bool applied = false;
  Form form;
};

// Every readable form (or only the one with `id_text`) in list order. Runs on the connection of a
// caller that holds the store lock.
std::expected<std::vector<Form>, StoreError> form_list(Connection& db, const ContentCipher& cipher,
                                                       std::optional<std::string_view> id_text);
// The form, or none. Same conditions as form_list.
std::expected<std::optional<Form>, StoreError> get_form(Connection& db, const ContentCipher& cipher,
                                                        std::string_view id_text);

// Every readable form in list order, under the store lock.
std::expected<std::vector<Form>, StoreError> list_forms(ClipDatabase& store);
// The form with the id, or none, under the store lock.
std::expected<std::optional<Form>, StoreError> find_form(ClipDatabase& store, const Id& id);
// A new form at the end of the list; none when the cleaned name is empty.
std::expected<std::optional<Form>, StoreError> create_form(ClipDatabase& store, std::string_view name);
std::expected<bool, StoreError> rename_form(ClipDatabase& store, const Id& id, std::string_view name);
std::expected<bool, StoreError> delete_form(ClipDatabase& store, const Id& id);
std::expected<bool, StoreError> move_form(ClipDatabase& store, const Id& id, const std::optional<Id>& before);
// Sets the places and clears the older single target.
std::expected<bool, StoreError> set_form_places(ClipDatabase& store, const Id& id, const CollectionPlaces& places);
// Appends the clips that exist and are not yet in the form, marking them saved; how many.
std::expected<std::int64_t, StoreError> add_clips_to_form(ClipDatabase& store, const Id& form_id,
                                                          std::span<const Id> clip_ids);
// Replaces the slots when the stored ones equal `expected` and every clip of `slots` is saved;
// raises the revision by one. None when the form does not exist.
std::expected<std::optional<FormFieldsUpdate>, StoreError> set_form_fields(ClipDatabase& store, const Id& form_id,
                                                                           const FormSlots& expected,
                                                                           const FormSlots& slots);

// The slots without repeated clips: a later slot holding a clip seen before is removed, so the
// slots after it move up. Empty slots always stay.
FormSlots dedupe_form_fields(const FormSlots& slots);

// The 1-based position of the first field that cannot be pasted: a clip gone before the first
// empty field, else that empty field; none when every field holds a clip that exists.
std::expected<std::optional<std::size_t>, StoreError> first_missing_field(ClipDatabase& store, const FormSlots& fields);

}  // namespace qm
