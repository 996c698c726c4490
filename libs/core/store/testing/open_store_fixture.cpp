#include "core/store/testing/open_store_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/crypto/master_key.h"

namespace qm::testing {

StoreFixture::StoreFixture()
    : cipher_(std::make_shared<const ContentCipher>(MasterKey::random())),
      clock_(std::make_shared<FixedClock>(1'700'000'000'000)) {
  std::filesystem::create_directories(env_.data_dir());
  auto opened = open_store(env_.data_dir() / "quillmere.db", cipher_, clock_);
  if (!opened) {
    ADD_FAILURE() << opened.error().text();
    std::abort();
  }
  store_ = std::move(*opened);
  if (auto migrated = store_->migrate_and_index(); !migrated) ADD_FAILURE() << migrated.error().text();
}

void StoreFixture::exec(std::string_view sql, SqlValues values) {
  auto locked = store_->lock();
  auto statement = locked.db().prepare(sql);
  ASSERT_TRUE(statement) << statement.error().text();
  ASSERT_TRUE(statement->bind(values)) << sql;
  auto ran = statement->run();
  ASSERT_TRUE(ran) << ran.error().text();
}

std::int64_t StoreFixture::integer(std::string_view sql, SqlValues values) {
  auto locked = store_->lock();
  auto statement = locked.db().prepare(sql);
  EXPECT_TRUE(statement) << statement.error().text();
  if (!statement) return -1;
  EXPECT_TRUE(statement->bind(values)) << sql;
  auto row = statement->step();
  EXPECT_TRUE(row && *row) << sql;
  if (!row || !*row) return -1;
  auto value = statement->integer(0);
  EXPECT_TRUE(value) << sql;
  return value ? *value : -1;
}

}  // namespace qm::testing
