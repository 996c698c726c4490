#include "core/store/testing/open_store.h"

#include <gtest/gtest.h>

#include "core/store/clips/captured_clip.h"
#include "core/store/db/connection.h"
#include "core/store/db/query.h"
#include "core/store/db/statement.h"

namespace qm::testing {

Clip OpenStore::copy_text(std::string_view text, bool masked, std::optional<MaskedBy> reason) {
  CapturedClip copy;
  copy.content = to_bytes(text);
  copy.size_bytes = text.size();
  copy.source_app = "Notepad";
  copy.source_process = "notepad";
  copy.masked = masked;
  copy.masked_by = std::move(reason);
  auto stored = store().insert_captured(std::move(copy));
  EXPECT_TRUE(stored) << stored.error().text();
  return stored ? stored->clip : Clip{};
}

void OpenStore::exec(std::string_view sql, const SqlValues& values) {
  auto locked = store().lock();
  auto statement = prepare_bound(locked.db(), sql, values);
  ASSERT_TRUE(statement) << sql << ": " << statement.error().text();
  auto ran = statement->run();
  ASSERT_TRUE(ran) << sql << ": " << ran.error().text();
}

std::int64_t OpenStore::integer(std::string_view sql, const SqlValues& values) {
  auto locked = store().lock();
  auto statement = prepare_bound(locked.db(), sql, values);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().text();
  if (!statement || !statement->step().value_or(false)) return -1;
  return statement->integer(0).value_or(-1);
}

std::string OpenStore::text(std::string_view sql, const SqlValues& values) {
  auto locked = store().lock();
  auto statement = prepare_bound(locked.db(), sql, values);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().text();
  if (!statement || !statement->step().value_or(false)) return "<none>";
  if (statement->is_null(0)) return "<null>";
  return statement->text(0).value_or("<not text>");
}

}  // namespace qm::testing
