#include "core/store/received_sweep.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class ReceivedSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(f_.open());
    fs::create_directories(received());
  }
  fs::path received() const { return f_.data_dir() / "received"; }
  void folder_with_file(const std::string& folder) {
    fs::create_directories(received() / folder);
    ASSERT_TRUE(write_file_atomic(received() / folder / "doc.pdf", std::string_view("pdf")));
  }
  void files_clip(const std::vector<std::string>& paths) {
    std::string json = "[";
    for (const auto& p : paths) json += (json.size() > 1 ? ",\"" : "\"") + p + "\"";
    f_.insert_raw({.type = 2, .content = json + "]"});
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(received())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::StoreFixture f_;
  testing::LogCapture log_;
};

TEST_F(ReceivedSweepTest, FoldersNoFilesClipListsGoAndPartFilesGo) {
  folder_with_file("listed");
  folder_with_file("orphan");
  ASSERT_TRUE(write_file_atomic(received() / ".part-123", std::string_view("half")));
  ASSERT_TRUE(write_file_atomic(received() / "loose.txt", std::string_view("x")));
  files_clip({(received() / "listed" / "doc.pdf").string()});
  EXPECT_EQ(sweep_received_folder(f_.store(), received()), 2u);
  EXPECT_EQ(left(), (std::vector<std::string>{"listed", "loose.txt"}));
  EXPECT_TRUE(log_.has(spdlog::level::info, "removed 2 received file folder(s) no clip points at"));
}

TEST_F(ReceivedSweepTest, AFolderIsMatchedByWholeComponentsNotByText) {
  folder_with_file("abc");
  folder_with_file("ab");
  files_clip({(received() / "abc" / "doc.pdf").string()});
  EXPECT_EQ(sweep_received_folder(f_.store(), received()), 1u);
  EXPECT_EQ(left(), std::vector<std::string>{"abc"});
}

TEST_F(ReceivedSweepTest, FolderOfAFilesClipThatCouldNotBeReadIsNotDeleted) {
  folder_with_file("listed-by-the-unreadable-clip");
  folder_with_file("listed");
  f_.insert_raw({.type = 2, .content = "not a list"});
  files_clip({(received() / "listed" / "doc.pdf").string()});
  ASSERT_TRUE(write_file_atomic(received() / ".part-9", std::string_view("half")));
  EXPECT_EQ(sweep_received_folder(f_.store(), received()), 1u);  // only the cut-short transfer
  EXPECT_EQ(left(), (std::vector<std::string>{"listed", "listed-by-the-unreadable-clip"}));
}

TEST_F(ReceivedSweepTest, FolderOfAFilesClipBeyondTheCapIsNotDeleted) {
  folder_with_file("first");
  folder_with_file("second");
  files_clip({(received() / "first" / "doc.pdf").string()});
  files_clip({(received() / "elsewhere" / "doc.pdf").string()});
  EXPECT_EQ(sweep_received_folder(f_.store(), received(), 2), 0u);
  EXPECT_EQ(left(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(ReceivedSweepTest, AMissingFolderSaysNothing) {
  fs::remove_all(received());
  testing::LogCapture log;
  EXPECT_EQ(sweep_received_folder(f_.store(), received()), 0u);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace qm
