#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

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

TEST(AtomicFile, KeepingExistingFilesRefusesATakenNameAndLeavesNoTmp) {
  testing::TempDir dir;
  auto target = dir.path() / "Picture.png";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("first"), {.keep_existing = true}));
  auto second = write_file_atomic(target, std::string_view("second"), {.keep_existing = true});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::file_exists);
  auto read = read_file(target);
  EXPECT_EQ(std::string(read->begin(), read->end()), "first");
  EXPECT_FALSE(fs::exists(dir.path() / "Picture.png.tmp"));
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

TEST(AtomicFile, FailedRenameRemovesItsTmp) {
  testing::TempDir dir;
  auto target = dir.path() / "blob.bin";
  fs::create_directories(target / "occupied");  // a folder that is not empty cannot be replaced
  EXPECT_FALSE(write_file_atomic(target, std::string_view("payload")));
  EXPECT_FALSE(fs::exists(dir.path() / "blob.bin.tmp"));
  EXPECT_TRUE(fs::is_directory(target / "occupied"));
}

TEST(AtomicFileDeathTest, WriteFailingOnAFullDiskRemovesItsTmp) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  testing::TempDir dir;
  auto target = dir.path() / "blob.bin";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("kept")));
  // In the child only: files may not grow beyond 4 KiB, as on a disk that is full.
  auto write_on_a_full_disk = [&target] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_file_atomic(target, std::string(64 * 1024, 'x'));
    std::exit(!written && written.error() == std::errc::file_too_large ? 0 : 1);
  };
  EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(dir.path() / "blob.bin.tmp"));
  EXPECT_EQ(as_text(read_file(target).value()), "kept");
}

TEST(AtomicFile, SymbolicLinksAreNotFollowedWhereRefused) {
  testing::TempDir dir;
  auto secret = dir.path() / "elsewhere.txt";
  ASSERT_TRUE(write_file_atomic(secret, std::string_view("not ours")));
  fs::create_symlink(secret, dir.path() / "link.bin");
  EXPECT_EQ(as_text(read_file(dir.path() / "link.bin").value()), "not ours");
  auto refused = read_file(dir.path() / "link.bin", Links::refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::too_many_symbolic_link_levels);

  // A link placed at the temporary name is not written through either.
  fs::create_symlink(secret, dir.path() / "target.bin.tmp");
  EXPECT_FALSE(write_file_atomic(dir.path() / "target.bin", std::string_view("sealed")));
  EXPECT_EQ(as_text(read_file(secret).value()), "not ours");
}

TEST(AtomicFile, FolderSyncIsAnOptionThatStillReplacesTheFile) {
  testing::TempDir dir;
  auto target = dir.path() / "master.key";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("old"), {.sync_folder = true}));
  ASSERT_TRUE(write_file_atomic(target, std::string_view("new"), {.sync_folder = true}));
  EXPECT_EQ(as_text(read_file(target).value()), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "master.key.tmp"));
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

namespace qm {
namespace {

// A named pipe where a file is expected (a hostile settings.json) waited for a writer before the
// start's first log line: it is refused at once, with the error a folder gets.
TEST(ReadFile, WhatIsNoRegularFileIsRefusedAsAFolderIsWithoutWaiting) {
  testing::TempDir dir;
  const std::filesystem::path pipe = dir.path() / "settings.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::promise<std::expected<Bytes, std::error_code>> read;
  auto answer = read.get_future();
  std::thread([&read, pipe] { read.set_value(read_file(pipe)); }).detach();
  const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) {
    // Let the stuck reader go before the test's folder does.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    answer.wait();
  }
  ASSERT_TRUE(answered) << "the read waited for a writer";
  const auto got = answer.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error() == std::errc::is_a_directory) << got.error().message();
  EXPECT_TRUE(read_file(dir.path()).error() == std::errc::is_a_directory);
}

}  // namespace
}  // namespace qm
