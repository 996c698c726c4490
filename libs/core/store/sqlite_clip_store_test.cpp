#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/store/db/connection.h"
#include "core/store/db/database_error.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/full_disk_vfs.h"
#include "core/store/testing/open_store.h"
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

const std::string kDiskFull = "database: " + std::string(kDiskFullMessage);

std::filesystem::perms mode_of(const std::filesystem::path& file) {
  return std::filesystem::status(file).permissions();
}

TEST(ClipStoreFiles, DatabaseAndItsLogFilesAreOpenToTheUserOnly) {
  constexpr auto kPrivate = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  testing::OpenStore f;
  f.copy_text("program names and times");
  for (const char* name : {"quillmere.db", "quillmere.db-wal", "quillmere.db-shm"})
    EXPECT_EQ(mode_of(f.data_dir() / name), kPrivate) << name;

  // Files an earlier version left readable by others are narrowed at the next open.
  f.close();
  std::filesystem::permissions(f.db_path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
  ASSERT_TRUE(f.open());
  EXPECT_EQ(mode_of(f.db_path()), kPrivate);
}

TEST(ClipStoreBusy, ASecondConnectionHoldingTheDatabaseIsWaitedForAndTheCaptureKept) {
  testing::OpenStore f;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(f.db_path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::jthread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  Clip kept = f.copy_text("copied while another program held the file");
  release.join();
  sqlite3_close(other);
  auto read = f.store().get_clip(kept.id);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_TRUE(read->has_value());
}

TEST(ClipStoreFullDisk, OpeningOnAFullDiskSaysSoAndSetsNothingAside) {
  testing::FullDiskVfs disk;
  testing::OpenStore f;
  Clip kept = f.copy_text("kept");
  f.close();  // a clean exit: the log index goes with the last connection

  disk.set_full(true);
  auto opened = open_store(f.db_path(), f.shared_cipher(), std::make_shared<testing::ManualClock>());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), kDiskFull);
  // Nothing is damaged, so nothing is set aside.
  for (const auto& entry : std::filesystem::directory_iterator(f.data_dir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("unreadable-")) << entry.path();
  EXPECT_TRUE(std::filesystem::exists(f.db_path()));

  disk.set_full(false);
  ASSERT_TRUE(f.open());
  EXPECT_TRUE(f.store().get_clip(kept.id).value());
  f.close();
}

TEST(ClipStoreFullDisk, CaptureOnAFullDiskSaysSoAndResumesWhenThereIsSpace) {
  testing::FullDiskVfs disk;
  testing::OpenStore f;
  disk.set_full(true);
  CapturedClip copy;
  copy.content = to_bytes("lost to the full disk");
  copy.size_bytes = copy.content.size();
  auto failed = f.store().insert_captured(copy);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), kDiskFull);

  disk.set_full(false);
  Clip stored = f.copy_text("space again");
  EXPECT_TRUE(f.store().get_clip(stored.id).value());
  EXPECT_EQ(f.store().count_clips().value(), 1u);
  f.close();
}

}  // namespace
}  // namespace qm
