#include "core/store/blob_sweep.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class BlobSweepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.open()); }
  fs::path blobs() const { return f_.data_dir() / "blobs"; }
  void put(const std::string& name) { ASSERT_TRUE(write_file_atomic(blobs() / name, std::string_view(name))); }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(blobs())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::StoreFixture f_;
  testing::LogCapture log_;
};

TEST_F(BlobSweepTest, RemovesPayloadFilesNoClipPointsAtAndKeepsTheRest) {
  f_.insert_raw({.content = "a", .blob_path = "blobs/kept.bin"});
  f_.insert_raw({.content = "b", .blob_path = "C:\\Users\\u\\AppData\\Local\\Quillmere\\blobs\\windows.bin"});
  for (const char* name : {"kept.bin", "windows.bin", "orphan.bin", "ORPHAN2.BIN", "notes.txt"}) put(name);
  fs::create_directories(blobs() / "folder.bin");
  EXPECT_EQ(sweep_blob_folder(f_.store(), blobs()), 2u);
  EXPECT_EQ(left(), (std::vector<std::string>{"folder.bin", "kept.bin", "notes.txt", "windows.bin"}));
  EXPECT_TRUE(log_.has(spdlog::level::info, "removed 2 blob file(s) no clip points at"));
}

TEST_F(BlobSweepTest, StaleTmpFilesOfInterruptedWritesAreRemoved) {
  f_.insert_raw({.content = "a", .blob_path = "blobs/kept.bin"});
  put("kept.bin");
  put("kept.bin.tmp");  // a write of the same clip cut short
  put("0123456789abcdef0123456789abcdef.bin.tmp");
  EXPECT_EQ(sweep_blob_folder(f_.store(), blobs()), 2u);
  EXPECT_EQ(left(), std::vector<std::string>{"kept.bin"});
}

TEST_F(BlobSweepTest, AMissingFolderSaysNothing) {
  testing::LogCapture log;
  EXPECT_EQ(sweep_blob_folder(f_.store(), f_.data_dir() / "no-such-folder"), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(BlobSweepTest, StoreErrorRemovesNothing) {
  put("orphan.bin");
  {
    auto locked = f_.store().lock();
    ASSERT_TRUE(locked.db().execute_batch("ALTER TABLE clips RENAME COLUMN blob_path TO gone"));
  }
  testing::LogCapture log;
  EXPECT_EQ(sweep_blob_folder(f_.store(), blobs()), 0u);
  EXPECT_EQ(left(), std::vector<std::string>{"orphan.bin"});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].message.starts_with("sweeping the blob folder failed: database: "))
      << log.lines()[0].message;
}

}  // namespace
}  // namespace qm
