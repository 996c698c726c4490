#include "core/store/assignments/clip_assignments.h"

#include "base/expected_macros.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm {

namespace {

constexpr std::string_view kClipAssignments = "SELECT id, data FROM assignments WHERE clip_id = ? ORDER BY position";

}  // namespace

std::expected<std::vector<MarkedAssignment>, StoreError> clip_assignments(Connection& db, const ContentCipher& cipher,
                                                                          std::string_view clip_id_text) {
  std::vector<MarkedAssignment> assignments;
  QM_TRY(for_each_row(db, kClipAssignments, {SqlValue::text(std::string(clip_id_text))},
                      [&](const Statement& row) -> std::expected<void, StoreError> {
                        QM_ASSIGN_OR_RETURN(auto id, row.text(0));
                        QM_ASSIGN_OR_RETURN(auto data, row.blob(1));
                        if (auto read = read_assignment_logged(cipher, clip_id_text, id, data))
                          assignments.push_back(std::move(*read));
                        return {};
                      }));
  return assignments;
}

}  // namespace qm
