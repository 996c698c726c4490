#include "core/store/received_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHexA = "0123456789abcdef0123456789abcdef";
constexpr const char* kHexB = "fedcba9876543210fedcba9876543210";

void put_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

class ReceivedFilesTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  fs::path received_ = env_.data_dir() / "received";
  fs::path outside_ = env_.local_app_data() / "elsewhere";
};

TEST_F(ReceivedFilesTest, RemovesOnlyTheListedFilesOwnReceivedFolder) {
  put_file(received_ / kHexA / "a.txt");
  put_file(received_ / kHexA / "b.txt");
  put_file(received_ / kHexB / "c.txt");
  put_file(outside_ / "d.txt");
  remove_received_files(received_, {(received_ / kHexA / "a.txt").string(), (outside_ / "d.txt").string()});
  EXPECT_FALSE(fs::exists(received_ / kHexA));
  EXPECT_TRUE(fs::exists(received_ / kHexB / "c.txt"));
  EXPECT_TRUE(fs::exists(outside_ / "d.txt"));
}

// Paths from other programs and peers that name the received folder in their text but lie
// elsewhere, or are not one of its own folders: nothing is removed.
TEST_F(ReceivedFilesTest, PathsThatDoNotLieInAReceivedFolderRemoveNothing) {
  put_file(outside_ / kHexA / "victim.txt");
  put_file(received_ / "notes" / "n.txt");
  put_file(received_ / "0123456789ABCDEF0123456789ABCDEF" / "u.txt");
  put_file(received_ / kHexB / "deep" / "e.txt");
  put_file(received_ / "x.txt");
  put_file(received_ / "0123456789abcdef0123456789abcde" / "s.txt");
  fs::create_directories(received_);
  fs::create_directory_symlink(outside_ / kHexA, received_ / kHexA);
  struct Row {
    const char* what;
    fs::path path;
  } rows[] = {
      {"through .. out of received", received_ / kHexB / ".." / ".." / "elsewhere" / kHexA / "victim.txt"},
      {"a link in a received folder's place", received_ / kHexA / "victim.txt"},
      {"a folder not named by hex digits", received_ / "notes" / "n.txt"},
      {"upper-case hex digits", received_ / "0123456789ABCDEF0123456789ABCDEF" / "u.txt"},
      {"a file one level deeper", received_ / kHexB / "deep" / "e.txt"},
      {"a file in received itself", received_ / "x.txt"},
      {"31 hex digits", received_ / "0123456789abcdef0123456789abcde" / "s.txt"},
      {"a relative path", fs::path(kHexB) / "deep" / "e.txt"},
      {"the received folder itself", received_},
  };
  for (const Row& row : rows) remove_received_files(received_, {row.path.string()});
  EXPECT_TRUE(fs::exists(outside_ / kHexA / "victim.txt"));
  EXPECT_TRUE(fs::is_symlink(received_ / kHexA));
  EXPECT_TRUE(fs::exists(received_ / "notes" / "n.txt"));
  EXPECT_TRUE(fs::exists(received_ / "0123456789ABCDEF0123456789ABCDEF" / "u.txt"));
  EXPECT_TRUE(fs::exists(received_ / kHexB / "deep" / "e.txt"));
  EXPECT_TRUE(fs::exists(received_ / "x.txt"));
  EXPECT_TRUE(fs::exists(received_ / "0123456789abcdef0123456789abcde" / "s.txt"));
}

TEST_F(ReceivedFilesTest, AReceivedFolderReachedThroughALinkAboveItIsResolvedAndRemoved) {
  put_file(received_ / kHexA / "a.txt");
  const fs::path alias = env_.local_app_data() / "alias";
  fs::create_directory_symlink(env_.data_dir(), alias);
  remove_received_files(received_, {(alias / "received" / kHexA / "a.txt").string()});
  EXPECT_FALSE(fs::exists(received_ / kHexA));
}

TEST_F(ReceivedFilesTest, MissingFoldersAndAnEmptyListLogNothing) {
  testing::LogCapture log;
  remove_received_files(received_, {});
  remove_received_files(received_, {(received_ / kHexA / "gone.txt").string()});
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace qm
