#include "core/settings/settings_store.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/json/parse.h"
#include "core/settings/migration.h"
#include "core/settings/pinned_transforms.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_writer.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimeMs at) : at_(at) {}
  TimeMs now_ms() const override { return at_; }

 private:
  TimeMs at_;
};

constexpr TimeMs k20260114183005 = 1768415405000;  // 2026-01-14 18:30:05 UTC

std::string file_text(const fs::path& path) {
  auto bytes = read_file(path);
  return bytes ? std::string(as_text(*bytes)) : "(missing)";
}

void put_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  fs::path path() const { return env_.data_dir() / "settings.json"; }
  std::unique_ptr<JsonSettingsStore> make_store() const {
    return std::make_unique<JsonSettingsStore>(path(), default_settings(), std::make_shared<FixedClock>(k20260114183005));
  }
  AppSettings fresh_defaults() const { return normalize_settings(migrate_settings(default_settings())); }

  testing::TempEnv env_;
  testing::LogCapture log_;
};

TEST_F(SettingsStoreTest, WithoutAFileTheNormalisedDefaultsApplyAndNothingIsWritten) {
  auto store = make_store();
  auto read = store->load_settings();
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
  EXPECT_TRUE(store->current_settings() == fresh_defaults());
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_TRUE(log_.has(spdlog::level::info, path().string() + ": no settings file yet, using defaults"));
}

TEST_F(SettingsStoreTest, AnyUnreadableFileIsSetAsideAndTheDefaultsApply) {
  const std::string deep = "{\"future\": " + std::string(200, '[') + std::string(200, ']') + "}";
  const std::string cases[] = {
      "",
      "   \n",
      "{",
      "{\"autostart\": true",
      "\xEF\xBB\xBF{}",
      "{} trailing",
      "{}{}",
      "{\"autostart\": 1}",
      "{\"maxClips\": 99999999999999999999999999999}",
      "{\"maxClips\": 1e999999}",
      "{\"rules\": null}",
      "{\"hotkey\": \"\xFF\"}",
      std::string("{\"hotkey\": \"a\0b\"}", 17),
      "null",
      "\"settings\"",
      deep,
  };
  for (const auto& content : cases) {
    fs::remove_all(env_.data_dir());
    put_file(path(), content);
    auto store = make_store();
    auto read = store->load_settings();
    ASSERT_TRUE(read) << content;
    EXPECT_FALSE(*read) << content;
    EXPECT_TRUE(store->current_settings() == fresh_defaults()) << content;
    fs::path aside = env_.data_dir() / "settings.json.corrupt-20260114183005";
    EXPECT_EQ(file_text(aside), content) << "the file is kept as it was";
    EXPECT_FALSE(fs::exists(path())) << content;
    EXPECT_TRUE(log_.has(spdlog::level::warn, "moved unreadable file to " + aside.string())) << content;
    ASSERT_TRUE(store->store_settings(store->current_settings()));
    EXPECT_EQ(file_text(path()), settings_file_text(fresh_defaults())) << content;
  }
  EXPECT_TRUE(log_.contains(": unreadable JSON (EOF while parsing a value at line 1 column 0); moving the file aside"));
}

TEST_F(SettingsStoreTest, ASecondSetAsideInTheSameSecondKeepsTheFirst) {
  put_file(path(), "first {");
  ASSERT_TRUE(make_store()->load_settings());
  put_file(path(), "second {");
  ASSERT_TRUE(make_store()->load_settings());
  EXPECT_EQ(file_text(env_.data_dir() / "settings.json.corrupt-20260114183005"), "first {");
  EXPECT_EQ(file_text(env_.data_dir() / "settings.json.corrupt-20260114183005-2"), "second {");
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsAnIoErrorAndStaysWhereItIs) {
  fs::create_directories(path());  // a folder where the file should be
  auto store = make_store();
  auto read = store->load_settings();
  ASSERT_FALSE(read);
  ASSERT_TRUE(std::holds_alternative<SettingsIoError>(read.error()));
  EXPECT_EQ(fmt_settings_error(read.error()).substr(0, 4), "io: ");
  EXPECT_TRUE(fs::is_directory(path()));
  EXPECT_TRUE(store->current_settings() == default_settings());
}

TEST_F(SettingsStoreTest, OlderLayoutsAreMigratedAndWrittenBackAtOnce) {
  put_file(path(), R"({"schemaVersion": 5, "fieldSearchHotkey": "Ctrl+Alt+F", "fieldSearchTrigger": ""})");
  auto store = make_store();
  auto read = store->load_settings();
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read);
  AppSettings current = store->current_settings();
  EXPECT_EQ(current.schema_version, 8u);
  EXPECT_EQ(current.field_search_mode, FieldSearchMode::Hotkey);
  EXPECT_EQ(file_text(path()), settings_file_text(current));
  EXPECT_TRUE(log_.has(spdlog::level::info, path().string() + ": settings migrated to version 8"));
}

TEST_F(SettingsStoreTest, ACurrentLayoutIsNotRewrittenOnLoad) {
  const std::string compact = R"({"schemaVersion":8,"theme":"dark","maxClips":0})";
  put_file(path(), compact);
  auto store = make_store();
  ASSERT_TRUE(store->load_settings());
  EXPECT_EQ(file_text(path()), compact);
  EXPECT_EQ(store->current_settings().theme, ThemeChoice::Dark);
  EXPECT_EQ(store->current_settings().max_clips, 5000u);  // normalised in memory
}

TEST_F(SettingsStoreTest, AMigratedRecordThatCannotBeWrittenBackIsUsedAllTheSame) {
  put_file(path(), R"({"schemaVersion": 2})");
  fs::create_directories(env_.data_dir() / "settings.json.tmp");  // blocks the write
  auto store = make_store();
  auto read = store->load_settings();
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read);
  EXPECT_EQ(store->current_settings().schema_version, 8u);
  EXPECT_TRUE(store->current_settings().welcome_completed);
  EXPECT_TRUE(log_.contains(path().string() + ": migrated settings could not be written: io: "));
  EXPECT_EQ(file_text(path()), R"({"schemaVersion": 2})");
}

TEST_F(SettingsStoreTest, ANewerLayoutLoadsButEverySaveIsRefused) {
  put_file(path(), R"({"schemaVersion": 9, "theme": "dark"})");
  auto store = make_store();
  int calls = 0;
  store->subscribe_settings([&](const AppSettings&) { ++calls; });
  auto read = store->load_settings();
  ASSERT_TRUE(read);
  EXPECT_TRUE(*read);
  EXPECT_EQ(file_text(path()), R"({"schemaVersion": 9, "theme": "dark"})");
  const std::string refusal =
      "settings schema 9 belongs to a newer version of Quillmere; use that version to save changes";
  auto saved = store->store_settings(default_settings());  // says 8
  ASSERT_FALSE(saved);
  EXPECT_EQ(fmt_settings_error(saved.error()), refusal);
  auto toggled = toggle_pinned_transform_task(*store, "upper");
  ASSERT_FALSE(toggled);
  EXPECT_EQ(toggled.error(), refusal);
  EXPECT_TRUE(store->current_settings().pinned_transforms.empty());
  EXPECT_EQ(file_text(path()), R"({"schemaVersion": 9, "theme": "dark"})");
  EXPECT_EQ(calls, 0);
}

TEST_F(SettingsStoreTest, ARecordOfANewerLayoutIsNotSaved) {
  auto store = make_store();
  AppSettings newer = default_settings();
  newer.schema_version = 12;
  auto saved = store->store_settings(newer);
  ASSERT_FALSE(saved);
  EXPECT_EQ(settings_error_text(std::move(saved.error())),
            "settings schema 12 belongs to a newer version of Quillmere; use that version to save changes");
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(SettingsStoreTest, ListenersRunInOrderWithTheStoredRecordAndMayCallBack) {
  auto store = make_store();
  std::vector<std::string> calls;
  store->subscribe_settings([&](const AppSettings& s) {
    calls.push_back("A " + std::to_string(s.max_clips));
    EXPECT_EQ(store->current_settings().max_clips, s.max_clips);
  });
  store->subscribe_settings([&](const AppSettings& s) {
    calls.push_back("B " + std::to_string(s.max_clips));
    if (s.max_clips == 5000) {  // a listener may save again without a deadlock
      AppSettings again = s;
      again.max_clips = 42;
      EXPECT_TRUE(store->store_settings(again));
    }
  });
  AppSettings changed = default_settings();
  changed.max_clips = 0;  // stored normalised as 5000
  ASSERT_TRUE(store->store_settings(changed));
  EXPECT_EQ(calls, (std::vector<std::string>{"A 5000", "B 5000", "A 42", "B 42"}));
  EXPECT_EQ(store->current_settings().max_clips, 42u);
}

TEST_F(SettingsStoreTest, AFailedWriteChangesNothing) {
  auto store = std::make_unique<JsonSettingsStore>(env_.data_dir() / "file" / "settings.json", default_settings());
  put_file(env_.data_dir() / "file", "a file where a folder should be");
  int calls = 0;
  store->subscribe_settings([&](const AppSettings&) { ++calls; });
  AppSettings changed = default_settings();
  changed.theme = ThemeChoice::Dark;
  auto saved = store->store_settings(changed);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(std::holds_alternative<SettingsIoError>(saved.error()));
  EXPECT_EQ(store->current_settings().theme, ThemeChoice::System);
  EXPECT_EQ(calls, 0);
}

TEST_F(SettingsStoreTest, ErrorTexts) {
  json::Error with_line{"invalid type: null, expected a boolean", json::Pos{3, 14}};
  json::Error without{"recursion limit exceeded", std::nullopt};
  EXPECT_EQ(fmt_settings_error(SettingsJsonError{with_line}),
            "json: invalid type: null, expected a boolean at line 3 column 14");
  EXPECT_EQ(fmt_settings_error(SettingsJsonError{without}), "json: recursion limit exceeded");
  EXPECT_EQ(fmt_settings_error(SettingsIoError{std::make_error_code(std::errc::permission_denied)}),
            "io: Permission denied");
}

TEST_F(SettingsStoreTest, PinningToggles) {
  auto store = make_store();
  AppSettings s = default_settings();
  s.hidden_transforms = {"upper", "sha256", "upper"};
  s.pinned_transforms = {"lower", "base64Encode"};
  ASSERT_TRUE(store->store_settings(s));

  auto pinned = toggle_pinned_transform_task(*store, "upper");
  ASSERT_TRUE(pinned);
  EXPECT_EQ(*pinned, (std::vector<std::string>{"lower", "base64Encode", "upper"}));
  EXPECT_EQ(store->current_settings().pinned_transforms, *pinned);
  EXPECT_EQ(store->current_settings().hidden_transforms, (std::vector<std::string>{"sha256"}));

  ASSERT_TRUE(toggle_pinned_transform_task(*store, "upper"));
  EXPECT_EQ(store->current_settings().pinned_transforms, (std::vector<std::string>{"lower", "base64Encode"}));
  EXPECT_EQ(store->current_settings().hidden_transforms, (std::vector<std::string>{"sha256"}));

  ASSERT_TRUE(toggle_pinned_transform_task(*store, "lower"));
  ASSERT_TRUE(toggle_pinned_transform_task(*store, "lower"));
  EXPECT_EQ(store->current_settings().pinned_transforms, (std::vector<std::string>{"base64Encode", "lower"}));
  auto any_text = toggle_pinned_transform_task(*store, "not a transform");
  ASSERT_TRUE(any_text);
  EXPECT_EQ(any_text->back(), "not a transform");

  auto reloaded = make_store();
  ASSERT_TRUE(reloaded->load_settings());
  EXPECT_EQ(reloaded->current_settings().pinned_transforms, store->current_settings().pinned_transforms);
}

}  // namespace
}  // namespace qm
