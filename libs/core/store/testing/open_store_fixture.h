#pragma once

#include <memory>
#include <string_view>

#include "core/common/clock.h"
#include "core/crypto/content_cipher.h"
#include "core/store/sql_value.h"
#include "core/store/sqlite_clip_store.h"
#include "testing/temp_env.h"

namespace qm::testing {

// A clock that stands still until a test moves it.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimeMs now) : now_(now) {}
  TimeMs now_ms() const override { return now_; }
  void set(TimeMs now) { now_ = now; }

 private:
  TimeMs now_;
};

// A migrated store on a real database file in a fresh data folder, with a real cipher, and
// helpers to look at or plant rows directly.
class StoreFixture {
 public:
  StoreFixture();

  SqliteClipStore& store() { return *store_; }
  const ContentCipher& cipher() const { return *cipher_; }
  FixedClock& clock() { return *clock_; }

  // Runs one statement with bound values on the store's connection (under the store lock).
  void exec(std::string_view sql, SqlValues values = {});
  // Column 0 of the first row as an integer; fails the test when there is no row.
  std::int64_t integer(std::string_view sql, SqlValues values = {});

 private:
  TempEnv env_;
  std::shared_ptr<const ContentCipher> cipher_;
  std::shared_ptr<FixedClock> clock_;
  std::shared_ptr<SqliteClipStore> store_;
};

}  // namespace qm::testing
