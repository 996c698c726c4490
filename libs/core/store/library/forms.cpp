#include "core/store/library/forms.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"
#include "core/store/db/store_log.h"
#include "core/store/db/transaction.h"
#include "core/store/library/named_lists.h"

namespace qm {

namespace {

// The form rows and, in a second statement, their slots in position order. The slots are read
// apart from the forms because SQLite 3.40 has no ordered group_concat and leaves the order of
// a plain group_concat unspecified.
constexpr std::string_view kAllForms =
    "SELECT f.id, f.name, f.places, f.target FROM forms f WHERE 1 ORDER BY f.position, f.id";
constexpr std::string_view kOneForm =
    "SELECT f.id, f.name, f.places, f.target FROM forms f WHERE f.id = ? ORDER BY f.position, f.id";
constexpr std::string_view kAllSlots =
    "SELECT ff.form_id, ff.clip_id FROM form_fields ff ORDER BY ff.form_id, ff.position";
constexpr std::string_view kOneFormSlots =
    "SELECT ff.form_id, ff.clip_id FROM form_fields ff WHERE ff.form_id = ? ORDER BY ff.form_id, ff.position";

constexpr std::string_view kFormExists = "SELECT 1 FROM forms WHERE id = ?";
constexpr std::string_view kNextSlot = "SELECT COALESCE(MAX(position) + 1, 0) FROM form_fields WHERE form_id = ?";
constexpr std::string_view kAppendSlot =
    "INSERT OR IGNORE INTO form_fields (form_id, position, clip_id) SELECT ?1, ?2, id FROM clips WHERE id = ?3";
constexpr std::string_view kSaveClip = "UPDATE clips SET saved = 1 WHERE id = ?";
constexpr std::string_view kClipExists = "SELECT COUNT(*) FROM clips WHERE id = ?";
constexpr std::string_view kCountSavedIn = "SELECT COUNT(*) FROM clips WHERE saved = 1 AND id IN ({})";
constexpr std::string_view kDeleteSlots = "DELETE FROM form_fields WHERE form_id = ?";
constexpr std::string_view kInsertSlot = "INSERT INTO form_fields (form_id, position, clip_id) VALUES (?, ?, ?)";
constexpr std::string_view kRaiseRevision = "UPDATE forms SET revision = revision + 1 WHERE id = ?";

struct FormRow {
  std::string id;
  Bytes name;
  std::optional<Bytes> places;
  std::optional<Bytes> target;
};

std::expected<std::vector<FormRow>, StoreError> form_rows(Connection& db, std::optional<std::string_view> id) {
  SqlValues values;
  if (id) values.push_back(SqlValue::text(std::string(*id)));
  return query_rows(db, id ? kOneForm : kAllForms, values,
                    [](const Statement& row) -> std::expected<FormRow, StoreError> {
                      QM_ASSIGN_OR_RETURN(auto form_id, row.text(0));
                      QM_ASSIGN_OR_RETURN(auto name, row.blob_bytes(1));
                      QM_ASSIGN_OR_RETURN(auto places, row.opt_blob_bytes(2));
                      QM_ASSIGN_OR_RETURN(auto target, row.opt_blob_bytes(3));
                      return FormRow{std::move(form_id), std::move(name), std::move(places), std::move(target)};
                    });
}

// Slots by form id text, each list in position order. A clip id that is no id reads as an empty
// slot.
std::expected<std::map<std::string, FormSlots, std::less<>>, StoreError> slot_rows(Connection& db,
                                                                                   std::optional<std::string_view> id) {
  SqlValues values;
  if (id) values.push_back(SqlValue::text(std::string(*id)));
  std::map<std::string, FormSlots, std::less<>> slots;
  QM_TRY(for_each_row(db, id ? kOneFormSlots : kAllSlots, values,
                      [&](const Statement& row) -> std::expected<void, StoreError> {
                        QM_ASSIGN_OR_RETURN(auto form_id, row.text(0));
                        QM_ASSIGN_OR_RETURN(auto clip, row.opt_text(1));
                        slots[form_id].push_back(clip ? Id::parse(*clip) : std::nullopt);
                        return {};
                      }));
  return slots;
}

CollectionPlaces form_places(const ContentCipher& cipher, const FormRow& row) {
  if (row.places) return read_places(cipher, "form", row.id, ByteView(*row.places));
  if (!row.target) return {};
  auto unreadable = [&](const std::string& why) {
    store_log().warn("form {}: cannot read where it shows ({}); shown nowhere", row.id, why);
    return CollectionPlaces{};
  };
  auto plain = cipher.decrypt(*row.target);
  if (!plain) return unreadable(plain.error().text());
  auto target = parse_stored_assignments(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!target) return unreadable(target.error().text());
  return normalize_places({false, {std::move(*target)}});
}

SqlValue slot_value(const std::optional<Id>& slot) { return slot ? SqlValue::text(id_text(*slot)) : SqlValue::null(); }

}  // namespace

std::expected<std::vector<Form>, StoreError> form_list(Connection& db, const ContentCipher& cipher,
                                                       std::optional<std::string_view> id_text) {
  QM_ASSIGN_OR_RETURN(auto rows, form_rows(db, id_text));
  QM_ASSIGN_OR_RETURN(auto slots, slot_rows(db, id_text));
  std::vector<Form> forms;
  for (const auto& row : rows) {
    auto id = Id::parse(row.id);
    if (!id) {
      store_log().warn("form row with invalid id {} skipped", row.id);
      continue;
    }
    auto name = cipher.decrypt_text(row.name);
    if (!name) {
      store_log().warn("form {}: cannot decrypt its name ({}); skipped", row.id, name.error().text());
      continue;
    }
    FormSlots fields;
    if (auto found = slots.find(row.id); found != slots.end()) fields = std::move(found->second);
    forms.push_back({*id, std::move(*name), form_places(cipher, row), std::move(fields)});
  }
  return forms;
}

std::expected<std::optional<Form>, StoreError> get_form(Connection& db, const ContentCipher& cipher,
                                                        std::string_view id_text) {
  QM_ASSIGN_OR_RETURN(auto forms, form_list(db, cipher, id_text));
  if (forms.empty()) return std::optional<Form>{};
  return std::optional<Form>{std::move(forms.front())};
}

std::expected<std::vector<Form>, StoreError> list_forms(ClipDatabase& store) {
  auto locked = store.lock();
  return form_list(locked.db(), store.cipher(), std::nullopt);
}

std::expected<std::optional<Form>, StoreError> find_form(ClipDatabase& store, const Id& id) {
  auto locked = store.lock();
  return get_form(locked.db(), store.cipher(), id_text(id));
}

std::expected<std::optional<Form>, StoreError> create_form(ClipDatabase& store, std::string_view name) {
  QM_ASSIGN_OR_RETURN(auto row, create_list_row(store, OrderedTable::Forms, name));
  if (!row) return std::optional<Form>{};
  return std::optional<Form>{Form{row->id, std::move(row->name), {}, {}}};
}

std::expected<bool, StoreError> rename_form(ClipDatabase& store, const Id& id, std::string_view name) {
  return rename_list_row(store, OrderedTable::Forms, id, name);
}

std::expected<bool, StoreError> delete_form(ClipDatabase& store, const Id& id) {
  return delete_list_row(store, OrderedTable::Forms, id);
}

std::expected<bool, StoreError> move_form(ClipDatabase& store, const Id& id, const std::optional<Id>& before) {
  return move_list_row(store, OrderedTable::Forms, id, before);
}

std::expected<bool, StoreError> set_form_places(ClipDatabase& store, const Id& id, const CollectionPlaces& places) {
  return set_list_row_places(store, OrderedTable::Forms, id, places);
}

std::expected<std::int64_t, StoreError> add_clips_to_form(ClipDatabase& store, const Id& form_id,
                                                          std::span<const Id> clip_ids) {
  std::string form = id_text(form_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto exists, has_row(db, kFormExists, {SqlValue::text(form)}));
  if (!exists) return 0;
  QM_ASSIGN_OR_RETURN(auto next, run_count(db, kNextSlot, {SqlValue::text(form)}));
  auto position = static_cast<std::int64_t>(next);
  std::int64_t appended = 0;
  for (const Id& clip_id : clip_ids) {
    std::string clip = id_text(clip_id);
    QM_ASSIGN_OR_RETURN(
        auto inserted,
        run_changes(db, kAppendSlot, {SqlValue::text(form), SqlValue::integer(position), SqlValue::text(clip)}));
    if (inserted == 0) continue;  // no such clip, or already in the form
    QM_TRY(run_changes(db, kSaveClip, {SqlValue::text(clip)}));
    ++position;
    ++appended;
  }
  QM_TRY(tx.commit());
  return appended;
}

FormSlots dedupe_form_fields(const FormSlots& slots) {
  FormSlots kept;
  std::set<Id> seen;
  for (const auto& slot : slots) {
    if (slot && !seen.insert(*slot).second) continue;
    kept.push_back(slot);
  }
  return kept;
}

std::expected<std::optional<FormFieldsUpdate>, StoreError> set_form_fields(ClipDatabase& store, const Id& form_id,
                                                                           const FormSlots& expected,
                                                                           const FormSlots& slots) {
  using Result = std::optional<FormFieldsUpdate>;
  std::string form = id_text(form_id);
  auto locked = store.lock();
  Connection& db = locked.db();
  QM_ASSIGN_OR_RETURN(auto tx, Transaction::begin(db));
  QM_ASSIGN_OR_RETURN(auto current, get_form(db, store.cipher(), form));
  if (!current) return Result{};

  FormSlots wanted = dedupe_form_fields(slots);
  SqlValues clips;
  for (const auto& slot : wanted)
    if (slot) clips.push_back(SqlValue::text(id_text(*slot)));
  bool usable = true;
  if (!clips.empty()) {
    QM_ASSIGN_OR_RETURN(auto saved,
                        run_count(db, fmt::format(fmt::runtime(kCountSavedIn), placeholder_list(clips.size())), clips));
    usable = saved == clips.size();
  }
  if (current->fields != expected || !usable) return Result{FormFieldsUpdate{false, std::move(*current)}};

  QM_TRY(run_changes(db, kDeleteSlots, {SqlValue::text(form)}));
  for (std::size_t j = 0; j < wanted.size(); ++j) {
    QM_TRY(run_changes(db, kInsertSlot,
                       {SqlValue::text(form), SqlValue::integer(static_cast<std::int64_t>(j)), slot_value(wanted[j])}));
  }
  QM_TRY(run_changes(db, kRaiseRevision, {SqlValue::text(form)}));
  QM_ASSIGN_OR_RETURN(auto stored, get_form(db, store.cipher(), form));
  if (!stored) return std::unexpected(StoreError::database("the form vanished while its fields were replaced"));
  QM_TRY(tx.commit());
  return Result{FormFieldsUpdate{true, std::move(*stored)}};
}

std::expected<std::optional<std::size_t>, StoreError> first_missing_field(ClipDatabase& store, const FormSlots& fields) {
  std::size_t empty = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!fields[i]) {
      empty = i;
      break;
    }
  for (std::size_t i = 0; i < empty; ++i) {
    // One statement per field, each under the store lock on its own.
    auto locked = store.lock();
    QM_ASSIGN_OR_RETURN(const std::uint64_t found, run_count(locked.db(), kClipExists, {SqlValue::text(id_text(*fields[i]))}));
    if (found == 0) return std::optional<std::size_t>(i + 1);
  }
  if (empty < fields.size()) return std::optional<std::size_t>(empty + 1);
  return std::optional<std::size_t>();
}

}  // namespace qm
