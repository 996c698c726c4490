#include "core/store/testing/assignment_rows.h"

#include "core/assignments/testing/target_text.h"
#include "core/store/assignments/stored_assignments.h"

namespace qm::testing {

std::string insert_assignment(OpenStore& store, const std::string& clip_id_text, std::string_view target_json,
                              std::int64_t position, std::string assignment_id_text) {
  if (assignment_id_text.empty()) assignment_id_text = id_text(Id::random_v4());
  StoredAssignment entry{*Id::parse(assignment_id_text), target_from_text(target_json), std::nullopt, std::nullopt};
  auto encoded = encode_assignment(store.cipher(), entry, std::nullopt).value();
  store.exec("INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, ?, ?, ?)",
             {SqlValue::text(assignment_id_text), SqlValue::text(clip_id_text), SqlValue::blob(encoded.data),
              SqlValue::blob(encoded.target_key), SqlValue::integer(position)});
  return assignment_id_text;
}

StoredAssignment app_entry(std::string app) {
  return {
      Id::random_v4(), {AssignmentTarget::App{std::move(app), std::nullopt, std::nullopt}}, std::nullopt, std::nullopt};
}

}  // namespace qm::testing
