#include <gtest/gtest.h>

#include "core/store/db/connection.h"
#include "core/store/db/statement.h"
#include "core/store/db/transaction.h"
#include "core/store/testing/store_fixture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

using testing::exec;
using testing::query_int;

class SqliteTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  Connection db_ = Connection::open(dir_.path() / "t.db").value();
};

TEST(PlaceholderList, JoinsQuestionMarks) {
  EXPECT_EQ(placeholder_list(0), "");
  EXPECT_EQ(placeholder_list(1), "?");
  EXPECT_EQ(placeholder_list(3), "?, ?, ?");
}

TEST_F(SqliteTest, BindsEveryValueKindAsItsStorageClass) {
  exec(db_, "CREATE TABLE t (v)");
  auto insert = db_.prepare("INSERT INTO t (v) VALUES (?)").value();
  SqlValue values[] = {SqlValue::null(),
                       SqlValue::integer(-9223372036854775807 - 1),
                       SqlValue::real(1.5),
                       SqlValue::text("t\xC3\xA9xt"),
                       SqlValue::blob(Bytes{0, 1, 2}),
                       SqlValue::blob(Bytes{})};
  for (const auto& v : values) {
    insert.reset();
    ASSERT_TRUE(insert.bind({v}));
    ASSERT_TRUE(insert.run());
  }
  auto read = db_.prepare("SELECT typeof(v), length(v) FROM t ORDER BY rowid").value();
  std::vector<std::string> kinds;
  while (read.step().value()) kinds.push_back(read.text(0).value());
  // An empty blob stays a zero-length blob, not NULL.
  EXPECT_EQ(kinds, (std::vector<std::string>{"null", "integer", "real", "text", "blob", "blob"}));
}

TEST_F(SqliteTest, WrongParameterCountIsADatabaseError) {
  auto stmt = db_.prepare("SELECT ?, ?").value();
  for (std::size_t n : {0u, 1u, 3u}) {
    SqlValues values(n, SqlValue::integer(1));
    auto bound = bind_value_params(stmt, values);
    ASSERT_FALSE(bound) << n;
    EXPECT_EQ(bound.error().kind, StoreError::Kind::Database);
    EXPECT_NE(bound.error().text().find("got " + std::to_string(n) + ", needed 2"), std::string::npos)
        << bound.error().text();
  }
  EXPECT_TRUE(bind_value_params(stmt, SqlValues(2, SqlValue::integer(1))));
}

TEST_F(SqliteTest, ColumnReadersRefuseOtherStorageClasses) {
  auto stmt = db_.prepare("SELECT 'text' AS a, 5 AS b, NULL AS c, x'00' AS d").value();
  ASSERT_TRUE(stmt.step().value());
  auto i = stmt.integer(0);
  ASSERT_FALSE(i);
  EXPECT_EQ(i.error().text(), "database: invalid column type Text at index: 0, name: a");
  EXPECT_FALSE(stmt.text(1));
  EXPECT_FALSE(stmt.integer(2));
  EXPECT_EQ(stmt.opt_integer(2).value(), std::nullopt);
  EXPECT_FALSE(stmt.blob(0));
  EXPECT_FALSE(stmt.text(3));
  EXPECT_EQ(stmt.blob(3).value().size(), 1u);
  EXPECT_EQ(stmt.integer(1).value(), 5);
  EXPECT_FALSE(stmt.integer(9));
}

TEST_F(SqliteTest, FlagsReadAnyNonZeroAsTrue) {
  auto stmt = db_.prepare("SELECT 0, 1, -4, 2").value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_FALSE(stmt.flag(0).value());
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(stmt.flag(i).value()) << i;
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  exec(db_, "CREATE TABLE t (v INTEGER)");
  {
    auto tx = Transaction::begin(db_).value();
    exec(db_, "INSERT INTO t VALUES (1)");
  }
  EXPECT_FALSE(db_.in_transaction());
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM t"), 0);
  {
    auto tx = Transaction::begin(db_).value();
    exec(db_, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(tx.commit());
  }
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM t"), 1);
}

TEST_F(SqliteTest, CachedStatementInUseIsNeverHandedOutTwice) {
  const char* sql = "SELECT ? + 0";
  auto outer = db_.prepare_cached(sql).value();
  ASSERT_TRUE(outer.bind({SqlValue::integer(1)}));
  ASSERT_TRUE(outer.step().value());
  void* reused = nullptr;
  {
    auto inner = db_.prepare_cached(sql).value();
    EXPECT_NE(inner.raw(), outer.raw());
    reused = inner.raw();
    ASSERT_TRUE(inner.bind({SqlValue::integer(2)}));
    ASSERT_TRUE(inner.step().value());
    EXPECT_EQ(inner.integer(0).value(), 2);
  }
  EXPECT_EQ(outer.integer(0).value(), 1);
  outer = Statement();
  auto again = db_.prepare_cached(sql).value();
  EXPECT_EQ(static_cast<void*>(again.raw()), reused) << "a finished statement is reused";
  // Handed back reset: it binds afresh.
  ASSERT_TRUE(again.bind({SqlValue::integer(3)}));
  ASSERT_TRUE(again.step().value());
  EXPECT_EQ(again.integer(0).value(), 3);
}

TEST_F(SqliteTest, PrepareErrorCarriesTheMessage) {
  auto stmt = db_.prepare("SELEKT 1");
  ASSERT_FALSE(stmt);
  EXPECT_EQ(stmt.error().text(), "database: near \"SELEKT\": syntax error");
}

TEST(StoreErrorText, EachVariantFormats) {
  EXPECT_EQ(StoreError::database("x").text(), "database: x");
  EXPECT_EQ(StoreError::io(std::make_error_code(std::errc::permission_denied)).text(), "io: Permission denied");
  EXPECT_EQ(StoreError::crypto("authentication failed").text(), "crypto: authentication failed");
  EXPECT_EQ(StoreError::schema_too_new(22, 21).text(), "schema version 22 is newer than supported 21");
  EXPECT_EQ(StoreError::already_paired().text(), "this device is already paired; unpair it first");
}

}  // namespace
}  // namespace qm
