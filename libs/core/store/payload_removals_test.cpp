#include "core/store/payload_removals.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/crypto/blob_files.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/store_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class PayloadRemovalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = fx.open();
    blobs = std::make_shared<BlobFiles>(fx.store().blobs_dir(), fx.shared_cipher());
  }
  // A payload file of a clip that is no longer in the store.
  std::pair<Id, std::string> deleted_picture() {
    Id id = Id::random_v4();
    Bytes png{0x89, 'P', 'N', 'G'};
    return {id, blobs->write_blob(id, png).value()};
  }
  bool exists(const std::string& path) { return fs::exists(*blobs->resolve(path)); }

  testing::StoreFixture fx;
  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<BlobFiles> blobs;
};

TEST_F(PayloadRemovalsTest, FileStaysWhileTheUndoRecordCanRestoreIt) {
  auto [id, path] = deleted_picture();
  PendingPayloadRemovals pending(blobs, store);
  pending.hold(id, path);
  EXPECT_TRUE(pending.holds(id));
  EXPECT_TRUE(exists(path));
  // The undone clip shows its picture: the file is still readable.
  auto bytes = blobs->read_blob(path);
  ASSERT_TRUE(bytes && *bytes);
  EXPECT_EQ(**bytes, (Bytes{0x89, 'P', 'N', 'G'}));
}

TEST_F(PayloadRemovalsTest, DroppingTheRecordRemovesTheFile) {
  auto [id, path] = deleted_picture();
  auto [other, other_path] = deleted_picture();
  PendingPayloadRemovals pending(blobs, store);
  pending.hold(id, path);
  pending.hold(other, other_path);
  pending.drop(id);
  EXPECT_FALSE(exists(path));
  EXPECT_TRUE(exists(other_path));
  EXPECT_FALSE(pending.holds(id));
}

TEST_F(PayloadRemovalsTest, RestoredClipKeepsItsFileAfterExit) {
  auto [id, path] = deleted_picture();
  {
    PendingPayloadRemovals pending(blobs, store);
    pending.hold(id, path);
    pending.release(id);
  }
  EXPECT_TRUE(exists(path));
}

TEST_F(PayloadRemovalsTest, ExitRemovesEveryFileStillHeld) {
  auto [a, a_path] = deleted_picture();
  auto [b, b_path] = deleted_picture();
  {
    PendingPayloadRemovals pending(blobs, store);
    pending.hold(a, a_path);
    pending.hold(b, b_path);
    pending.hold(Id::random_v4(), std::nullopt);  // a text clip has no file
  }
  EXPECT_FALSE(exists(a_path));
  EXPECT_FALSE(exists(b_path));
}

TEST_F(PayloadRemovalsTest, FileAStoredClipUsesIsKept) {
  auto [id, path] = deleted_picture();
  testing::RawClip clip;
  clip.id = id_text(id);
  clip.type = 1;
  clip.content = R"({"width":1,"height":1,"format":"png"})";
  clip.blob_path = path;  // the clip came back by another way (sync, import)
  fx.insert_raw(clip);
  PendingPayloadRemovals pending(blobs, store);
  pending.hold(id, path);
  pending.drop(id);
  EXPECT_TRUE(exists(path));
}

}  // namespace
}  // namespace qm
