#include "core/crypto/blob_files.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class BlobFilesTest : public ::testing::Test {
 protected:
  testing::TempDir data_;
  std::shared_ptr<ContentCipher> cipher_ = std::make_shared<ContentCipher>(MasterKey::random());
  BlobFiles blobs_{data_.path() / "blobs", cipher_};
  Id id_ = Id::random_v4();
};

TEST_F(BlobFilesTest, WriteCreatesFolderAndStoresOnlyCiphertext) {
  Bytes payload(1000, 0x42);
  auto path = blobs_.write_blob(id_, payload);
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(*path, "blobs/" + id_text(id_) + ".bin");
  fs::path file = data_.path() / "blobs" / (id_text(id_) + ".bin");
  auto raw = read_file(file);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->size(), payload.size() + 29);
  EXPECT_EQ(cipher_->decrypt(*raw).value(), payload);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(BlobFilesTest, WriteReplacesAnExistingFile) {
  ASSERT_TRUE(blobs_.write_blob(id_, to_bytes("first")));
  auto again = blobs_.write_blob(id_, to_bytes("second"));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "blobs/" + id_text(id_) + ".bin");
  EXPECT_EQ(blobs_.read_blob(*again).value(), to_bytes("second"));
}

TEST_F(BlobFilesTest, StoredPathsResolveToTheirLastComponentInsideBlobs) {
  auto stored = blobs_.write_blob(id_, to_bytes("payload"));
  ASSERT_TRUE(stored);
  std::string name = id_text(id_) + ".bin";
  // A file of the same name outside the blobs folder must never be reached.
  ASSERT_TRUE(write_file_atomic(data_.path() / name, std::string_view("outside")));
  const std::string finds[] = {
      "blobs/" + name,          "  blobs/" + name + "\t\n", name,
      "../" + name,             "../../etc/" + name,         "other/folder/" + name,
      "C:\\Users\\x\\" + name,  "blobs\\" + name,
  };
  for (const auto& path : finds) {
    auto read = blobs_.read_blob(path);
    ASSERT_TRUE(read) << path;
    ASSERT_TRUE(read->has_value()) << path;
    EXPECT_EQ(**read, to_bytes("payload")) << path;
  }
  const std::string none[] = {"", "   ", "blobs/", "blobs/.", "blobs/..", ".", "..", "../..", "a/b/", "\\"};
  for (const auto& path : none) {
    EXPECT_FALSE(blobs_.resolve(path)) << path;
    auto read = blobs_.read_blob(path);
    ASSERT_TRUE(read) << path;
    EXPECT_FALSE(read->has_value()) << path;
    EXPECT_TRUE(blobs_.remove_blob(path)) << path;
  }
  // Removing through any of those names left everything in place.
  EXPECT_TRUE(fs::exists(data_.path() / "blobs" / name));
  EXPECT_TRUE(fs::exists(data_.path() / name));
}

TEST_F(BlobFilesTest, RemoveDeletesOnlyTheNamedFileAndToleratesMissingOnes) {
  auto stored = blobs_.write_blob(id_, to_bytes("x"));
  ASSERT_TRUE(stored);
  std::string name = id_text(id_) + ".bin";
  ASSERT_TRUE(write_file_atomic(data_.path() / name, std::string_view("outside")));
  EXPECT_TRUE(blobs_.remove_blob("../" + name));
  EXPECT_FALSE(fs::exists(data_.path() / "blobs" / name));
  EXPECT_TRUE(fs::exists(data_.path() / name));
  EXPECT_TRUE(blobs_.remove_blob(*stored));  // already gone
  EXPECT_FALSE(blobs_.read_blob(*stored).value().has_value());
}

TEST_F(BlobFilesTest, SymbolicLinkInTheFolderIsNotFollowedOnRead) {
  auto real = blobs_.write_blob(id_, to_bytes("the real payload"));
  ASSERT_TRUE(real);
  const std::string linked = "blobs/" + blob_file_name(Id::random_v4());
  fs::create_symlink(data_.path() / *real, data_.path() / linked);
  auto read = blobs_.read_blob(linked);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, StoreError::Kind::Io);
  EXPECT_EQ(blobs_.read_blob(*real).value(), to_bytes("the real payload"));
}

TEST_F(BlobFilesTest, DamagedFileGivesTheCipherError) {
  auto stored = blobs_.write_blob(id_, to_bytes("payload"));
  ASSERT_TRUE(stored);
  fs::path file = data_.path() / "blobs" / (id_text(id_) + ".bin");
  auto raw = read_file(file).value();
  raw.resize(20);
  ASSERT_TRUE(write_file_atomic(file, ByteView(raw)));
  auto read = blobs_.read_blob(*stored);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "crypto: content blob is truncated");
  // The damaged file is left as it was for recovery.
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(BlobFilesTest, UnwritableFolderIsAnIoFailure) {
  ASSERT_TRUE(write_file_atomic(data_.path() / "blobs", std::string_view("a file where the folder goes")));
  auto path = blobs_.write_blob(id_, to_bytes("x"));
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().kind, StoreError::Kind::Io);
}

}  // namespace
}  // namespace qm
