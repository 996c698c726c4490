#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesTargetAndLeavesNoTmp) {
  testing::TempDir dir;
  auto target = dir.path() / "settings.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old")));
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new")));
  auto read = read_file(target);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->begin(), read->end()), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "settings.json.tmp"));
}

TEST(AtomicFile, FailureLeavesTargetUnchanged) {
  testing::TempDir dir;
  auto target = dir.path() / "a.txt";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("kept")));
  fs::create_directory(dir.path() / "a.txt.tmp");  // the temporary name cannot be written
  EXPECT_FALSE(write_file_atomic(target, std::string_view("lost")));
  auto read = read_file(target);
  EXPECT_EQ(std::string(read->begin(), read->end()), "kept");
}

TEST(AtomicFile, ReadOfMissingFileSaysSo) {
  testing::TempDir dir;
  auto read = read_file(dir.path() / "none");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::errc::no_such_file_or_directory);
}

TEST(AtomicFile, UnusedPathNeverReturnsAnExistingName) {
  testing::TempDir dir;
  auto wanted = dir.path() / "unreadable-20261215112935";
  EXPECT_EQ(unused_path(wanted), wanted);
  fs::create_directory(wanted);
  auto second = unused_path(wanted);
  EXPECT_EQ(second.filename(), "unreadable-20261215112935-2");
  fs::create_directory(second);
  EXPECT_EQ(unused_path(wanted).filename(), "unreadable-20261215112935-3");
}

}  // namespace
}  // namespace qm
