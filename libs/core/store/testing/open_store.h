#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/clips/clip.h"
#include "core/store/db/sql_value.h"
#include "core/store/testing/store_fixture.h"

namespace qm::testing {

// A store fixture already opened, with statements run on the store's connection under its lock:
// for planting rows the way an older program or a damaged file left them, and for looking at
// the tables afterwards.
class OpenStore : public StoreFixture {
 public:
  OpenStore() { open(); }

  // Runs one statement with bound values, failing the test on error.
  void exec(std::string_view sql, const SqlValues& values = {});
  // Column 0 of the first row as an integer; -1 when there is no row.
  std::int64_t integer(std::string_view sql, const SqlValues& values = {});
  // Copies a text clip the way the capture pipeline stores it, at the fixture clock's time.
  Clip copy_text(std::string_view text, bool masked = false, std::optional<MaskedBy> reason = std::nullopt);
  // Column 0 of the first row as text; "<none>" when there is no row, "<null>" for NULL.
  std::string text(std::string_view sql, const SqlValues& values = {});
};

}  // namespace qm::testing
