#include <algorithm>

#include <gtest/gtest.h>

#include "core/store/db/connection.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::RawClip;
using testing::StoreFixture;

class SqliteClipStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.open()); }
  void set_rich(const std::string& id, std::optional<Bytes> rtf, std::optional<Bytes> html) {
    auto locked = f_.store().lock();
    auto stmt = locked.db().prepare("UPDATE clips SET rich_rtf = ?, rich_html = ? WHERE id = ?").value();
    ASSERT_TRUE(stmt.bind({rtf ? SqlValue::blob(*rtf) : SqlValue::null(), html ? SqlValue::blob(*html) : SqlValue::null(),
                           SqlValue::text(id)}));
    ASSERT_TRUE(stmt.run());
  }
  StoreFixture f_;
};

TEST_F(SqliteClipStoreTest, RichFormatsGivesTheReadableParts) {
  ContentCipher other(MasterKey::random());
  Id both = Id::random_v4(), neither = Id::random_v4(), half = Id::random_v4();
  for (const Id& id : {both, neither, half}) f_.insert_raw({.id = id_text(id), .content = id_text(id)});
  set_rich(id_text(both), f_.cipher().encrypt_text("{\\rtf1}").value(), f_.cipher().encrypt_text("<b>x</b>").value());
  set_rich(id_text(half), f_.cipher().encrypt_text("{\\rtf1 ok}").value(), other.encrypt_text("<i>").value());

  auto full = f_.store().rich_formats(both).value();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->rtf, to_bytes("{\\rtf1}"));
  EXPECT_EQ(full->html, to_bytes("<b>x</b>"));

  EXPECT_EQ(f_.store().rich_formats(neither).value(), std::nullopt);
  EXPECT_EQ(f_.store().rich_formats(Id::random_v4()).value(), std::nullopt);

  testing::LogCapture log;
  auto partial = f_.store().rich_formats(half).value();
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->rtf, to_bytes("{\\rtf1 ok}"));
  EXPECT_EQ(partial->html, std::nullopt);
  EXPECT_TRUE(log.has(spdlog::level::warn, "clip " + id_text(half) +
                                               ": cannot decrypt its HTML formatting (crypto: authentication failed); left out"));
}

TEST_F(SqliteClipStoreTest, BlobPathsListsEveryStoredPath) {
  EXPECT_TRUE(f_.store().blob_paths().value().empty());
  f_.insert_raw({.content = "a", .blob_path = "blobs/a.bin"});
  f_.insert_raw({.content = "b"});
  f_.insert_raw({.content = "c", .blob_path = "blobs/c.bin"});
  auto paths = f_.store().blob_paths().value();
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"blobs/a.bin", "blobs/c.bin"}));
}

TEST_F(SqliteClipStoreTest, LockOfAFailedOperationStaysUsable) {
  {
    auto locked = f_.store().lock();
    EXPECT_FALSE(locked.db().prepare("SELECT nothing FROM nowhere"));
  }
  EXPECT_TRUE(f_.store().blob_paths());
}

}  // namespace
}  // namespace qm
