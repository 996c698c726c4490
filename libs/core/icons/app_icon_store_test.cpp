#include "core/icons/app_icon_store.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "core/icons/app_icon_extractor.h"
#include "core/icons/image_mime.h"
#include "core/pictures/encode_png.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

Bytes icon_png(std::uint32_t side, std::uint8_t shade) {
  return *encode_png(side, side, Bytes(side * side * 4, shade));
}

// Program files as the system shows them: an icon and a write time per path, each extraction
// counted; an extraction can be held until the test lets it go.
class ScriptedExtractor final : public AppIconExtractor {
 public:
  std::optional<Bytes> app_icon_png(std::string_view path) const override {
    std::unique_lock lock(mutex_);
    ++extractions_[std::string(path)];
    ++running_;
    max_running_ = std::max(max_running_, running_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !hold_; });
    --running_;
    auto it = icons_.find(path);
    return it == icons_.end() ? std::nullopt : it->second;
  }
  std::optional<TimeMs> program_written_at(std::string_view path) const override {
    std::lock_guard lock(mutex_);
    auto it = times_.find(path);
    return it == times_.end() ? std::nullopt : std::optional(it->second);
  }

  void set(std::string path, std::optional<Bytes> icon, std::optional<TimeMs> written = std::nullopt) {
    std::lock_guard lock(mutex_);
    icons_[path] = std::move(icon);
    if (written) times_[path] = *written;
  }
  int extractions(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return extractions_[path];
  }
  int max_running() const {
    std::lock_guard lock(mutex_);
    return max_running_;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void wait_until_extracting() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::optional<Bytes>, std::less<>> icons_;
  std::map<std::string, TimeMs, std::less<>> times_;
  mutable std::map<std::string, int> extractions_;
  mutable int running_ = 0;
  mutable int max_running_ = 0;
  bool hold_ = false;
};

TimeMs file_time(const fs::path& file) {
  const auto system = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

class AppIconStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppIconStore> fresh_store() { return std::make_shared<AppIconStore>(folder_, extractor_); }
  std::map<std::string, std::string> icons() const {
    auto list = store_->app_icons();
    return {list.begin(), list.end()};
  }
  fs::path file_of(std::string_view key) const { return folder_ / AppIconStore::icon_file_name(key); }
  static std::string url(const Bytes& png) { return image_data_url("image/png", png); }

  testing::TempDir dir_;
  fs::path folder_ = dir_.path() / "icons";
  std::shared_ptr<ScriptedExtractor> extractor_ = std::make_shared<ScriptedExtractor>();
  std::shared_ptr<AppIconStore> store_ = fresh_store();
};

TEST(IconFileName, IsTheFirstEightBytesOfTheKeysSha256) {
  EXPECT_EQ(AppIconStore::icon_file_name("notepad"), "b7b479e0123d4907.png");
  EXPECT_EQ(AppIconStore::icon_file_name(""), "e3b0c44298fc1c14.png");
}

TEST(LocalProgramPath, OnlyDriveLetterExecutables) {
  const struct {
    std::string path;
    bool local;
  } cases[] = {
      {"C:\\Windows\\notepad.exe", true},
      {"d:/tools/App.EXE", true},
      {"C:\\a.exe", true},
      {"C:\\.exe", false},
      {"\\\\server\\share\\tool.exe", false},
      {"//server/share/tool.exe", false},
      {"\\\\?\\C:\\Windows\\notepad.exe", false},
      {"\\\\.\\pipe\\x.exe", false},
      {" C:\\Windows\\notepad.exe", false},
      {"C:\\Windows\\notepad.exe ", false},
      {"C:\\Windows\\readme.txt", false},
      {"C:notepad.exe", false},
      {"notepad.exe", false},
      {"C:\\Win\ndows\\notepad.exe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_program_path(c.path), c.local) << c.path;
}

TEST_F(AppIconStoreTest, KeysTrimAndLowerCaseTheNameAndFilesAreWritten) {
  const Bytes png = icon_png(32, 10);
  extractor_->set("C:\\Windows\\notepad.exe", png);
  store_->app_icon_for_process("  Notepad ", std::string("C:\\Windows\\notepad.exe"));
  store_->app_icon_for_process("notepad", std::string("C:\\Windows\\notepad.exe"));
  store_->app_icon_for_process("   ", std::string("C:\\Windows\\notepad.exe"));
  EXPECT_EQ(icons(), (std::map<std::string, std::string>{{"notepad", url(png)}}));
  EXPECT_EQ(extractor_->extractions("C:\\Windows\\notepad.exe"), 1);
  EXPECT_EQ(*read_file(file_of("notepad")), png);

  // The next run reads the file, without a path too, and extracts nothing.
  store_ = fresh_store();
  store_->app_icon_for_process("NOTEPAD", std::nullopt);
  EXPECT_EQ(icons(), (std::map<std::string, std::string>{{"notepad", url(png)}}));
  EXPECT_EQ(extractor_->extractions("C:\\Windows\\notepad.exe"), 1);
}

TEST_F(AppIconStoreTest, WhatIsRememberedAndWhatIsAskedAgain) {
  // Without a path and a file nothing is remembered, so a later call with the path extracts.
  store_->app_icon_for_process("Paint", std::nullopt);
  extractor_->set("C:\\Windows\\mspaint.exe", icon_png(16, 1));
  store_->app_icon_for_process("Paint", std::string("C:\\Windows\\mspaint.exe"));
  EXPECT_EQ(icons().count("paint"), 1u);

  // A program without an icon is remembered as such for the run.
  extractor_->set("C:\\Tools\\bare.exe", std::nullopt);
  store_->app_icon_for_process("Bare", std::string("C:\\Tools\\bare.exe"));
  store_->app_icon_for_process("Bare", std::string("C:\\Tools\\bare.exe"));
  EXPECT_EQ(extractor_->extractions("C:\\Tools\\bare.exe"), 1);
  EXPECT_EQ(icons().count("bare"), 0u);

  // A network or device path never reaches the shell, and is not remembered either.
  for (std::string path : {"\\\\server\\share\\remote.exe", "\\\\?\\C:\\Tools\\remote.exe", "C:\\Tools\\remote.txt"}) {
    extractor_->set(path, icon_png(16, 2));
    store_->app_icon_for_process("Remote", path);
    EXPECT_EQ(extractor_->extractions(path), 0) << path;
  }
  extractor_->set("C:\\Tools\\remote.exe", icon_png(16, 2));
  store_->app_icon_for_process("Remote", std::string("C:\\Tools\\remote.exe"));
  EXPECT_EQ(icons().count("remote"), 1u);
}

TEST_F(AppIconStoreTest, ANewerProgramIsExtractedAgain) {
  const std::string path = "C:\\Apps\\editor.exe";
  extractor_->set(path, icon_png(16, 1));
  store_->app_icon_for_process("Editor", path);
  const TimeMs written = file_time(file_of("editor"));

  const struct {
    std::optional<TimeMs> program;
    int extractions;
  } cases[] = {{written, 0}, {written - 60'000, 0}, {std::nullopt, 0}, {written + 1, 1}};
  for (const auto& c : cases) {
    extractor_ = std::make_shared<ScriptedExtractor>();
    extractor_->set(path, icon_png(16, 2), c.program);
    if (!c.program) extractor_->set(path, icon_png(16, 2));
    store_ = fresh_store();
    store_->app_icon_for_process("Editor", path);
    EXPECT_EQ(extractor_->extractions(path), c.extractions) << (c.program ? *c.program - written : -1);
  }
  EXPECT_EQ(*read_file(file_of("editor")), icon_png(16, 2));
}

TEST_F(AppIconStoreTest, ADamagedIconFileIsExtractedAgain) {
  testing::LogCapture log;
  const std::string path = "C:\\Apps\\viewer.exe";
  const Bytes whole = icon_png(48, 3);
  const struct {
    std::string what;
    Bytes content;
  } cases[] = {
      {"cut short", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))},
      {"not a PNG", Bytes(100, 7)},
      {"empty", Bytes{}},
      {"too large", icon_png(257, 3)},
  };
  extractor_->set(path, whole);
  for (const auto& c : cases) {
    fs::create_directories(folder_);
    ASSERT_TRUE(write_file_atomic(file_of("viewer"), c.content));
    store_ = fresh_store();
    store_->app_icon_for_process("Viewer", std::nullopt);
    EXPECT_TRUE(icons().empty()) << c.what;
    store_->app_icon_for_process("Viewer", path);
    EXPECT_EQ(icons()["viewer"], url(whole)) << c.what;
    EXPECT_EQ(*read_file(file_of("viewer")), whole) << c.what;
  }
  EXPECT_TRUE(log.contains("cached icon " + AppIconStore::icon_file_name("viewer") +
                           " is unreadable (not a PNG of 1 to 256 pixels a side); extracting again"));
}

TEST_F(AppIconStoreTest, AnUnwritableFolderStillServesTheIcon) {
  testing::LogCapture log;
  ASSERT_TRUE(write_file_atomic(folder_, std::string_view("a file where the folder belongs")));
  const Bytes png = icon_png(16, 4);
  extractor_->set("C:\\Apps\\calc.exe", png);
  store_->app_icon_for_process("Calc", std::string("C:\\Apps\\calc.exe"));
  EXPECT_EQ(icons()["calc"], url(png));
  EXPECT_TRUE(log.contains("could not cache the icon " + AppIconStore::icon_file_name("calc")));
}

TEST_F(AppIconStoreTest, TheSnapshotDoesNotWaitForAnExtractionAndNoProgramIsExtractedTwiceAtOnce) {
  extractor_->set("C:\\Apps\\slow.exe", icon_png(16, 5));
  extractor_->set("C:\\Apps\\quick.exe", icon_png(16, 6));
  store_->app_icon_for_process("Quick", std::string("C:\\Apps\\quick.exe"));
  extractor_->hold();
  std::thread first([&] { store_->app_icon_for_process("Slow", std::string("C:\\Apps\\slow.exe")); });
  extractor_->wait_until_extracting();
  std::thread second([&] { store_->app_icon_for_process("slow", std::string("C:\\Apps\\slow.exe")); });
  // The snapshot answers while the extraction is held.
  EXPECT_EQ(icons().count("quick"), 1u);
  EXPECT_EQ(icons().count("slow"), 0u);
  extractor_->release();
  first.join();
  second.join();
  EXPECT_EQ(extractor_->extractions("C:\\Apps\\slow.exe"), 1);
  EXPECT_EQ(extractor_->max_running(), 1);
  EXPECT_EQ(icons().count("slow"), 1u);
}

}  // namespace
}  // namespace qm
