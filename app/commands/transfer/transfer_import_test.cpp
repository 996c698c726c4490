#include "app/commands/transfer/transfer_import.h"

#include <cstdlib>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/testing/store_command_fixture.h"
#include "app/transfer/transfer_record.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/settings/settings_store.h"
#include "base/json/parse.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr TimeMs kMinute = 60'000;

BundleClip text_clip(const std::string& content, bool saved = true, std::vector<std::string> collections = {}) {
  BundleClip c;
  c.content = content;
  c.saved = saved;
  c.created_at = kStoreCommandNow - 10 * kMinute;
  c.source_app = "Notepad";
  c.collections = std::move(collections);
  return c;
}

BundleClip files_clip(const std::vector<std::string>& paths) {
  BundleClip c = text_clip(ordered_json(paths).dump());
  c.kind = ClipKind::Files;
  return c;
}

Bundle with_clips(std::vector<BundleClip> clips) {
  Bundle bundle;
  bundle.clips = std::move(clips);
  return bundle;
}

ordered_json choice(bool saved, bool history, bool rules, bool settings) {
  return {{"saved", saved}, {"history", history}, {"rules", rules}, {"settings", settings}};
}

class TransferImportTest : public StoreCommandTest {
 protected:
  TransferImportTest() {
    AppSettings settings;
    settings.rules = {{"secret-\\d+", "a secret", PrivacyAction::Mask}, {"drop-me", "", PrivacyAction::Discard}};
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", settings);
    state_->blob_files = std::make_shared<BlobFiles>(env_.data_dir() / "blobs", state_->store->shared_cipher());
    state_->refresh_clip_triggers = [this] { ++trigger_refreshes_; };
    capture_->data_dir = env_.data_dir();
    capture_->host = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(), state_->store,
                                                                      state_->blob_files, state_->settings, nullptr,
                                                                      state_->clock});
    shell_.state().manage(capture_);
    shell_.state().manage(record_);
  }

  // The bundle as if picked and opened.
  std::shared_ptr<const Bundle> hold(Bundle bundle) {
    auto held = std::make_shared<const Bundle>(std::move(bundle));
    record_->pending->pick("/exports/a.quillmere");
    EXPECT_TRUE(record_->pending->open("/exports/a.quillmere", held));
    return held;
  }
  Answer import(const ordered_json& chosen) { return run("transfer_import", {{"choice", chosen}}); }
  ordered_json imported(const ordered_json& chosen) {
    Answer answer = import(chosen);
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  std::vector<Clip> stored() {
    ClipQuery query;
    query.limit = std::numeric_limits<std::uint64_t>::max();
    query.order = ClipOrder::Oldest;
    auto clips = state_->store->query_clips(query);
    EXPECT_TRUE(clips);
    return clips.value_or(std::vector<Clip>{});
  }
  std::optional<Clip> stored_with(const std::string& content) {
    for (Clip& clip : stored())
      if (clip.content == content) return clip;
    return std::nullopt;
  }
  std::vector<Collection> collections() {
    auto listed = list_collections(*state_->store);
    EXPECT_TRUE(listed);
    return listed.value_or(std::vector<Collection>{});
  }
  AppSettings settings() const { return state_->settings->current_settings(); }

  std::shared_ptr<CaptureRecord> capture_ = std::make_shared<CaptureRecord>();
  std::shared_ptr<TransferRecord> record_ = std::make_shared<TransferRecord>();
  int trigger_refreshes_ = 0;
};

TEST_F(TransferImportTest, NothingOpenedIsRefused) {
  EXPECT_EQ(import(choice(true, true, false, false)).text, "no file opened");
  record_->pending->pick("/exports/a.quillmere");  // picked, not opened
  EXPECT_EQ(import(choice(true, true, false, false)).text, "no file opened");
  EXPECT_EQ(run("transfer_prune_count", ordered_json::object()).text, "no file opened");
}

TEST_F(TransferImportTest, TheSameFileTwiceImportsNothingNew) {
  Bundle bundle;
  bundle.clips = {text_clip("one", true, {"Work"}), text_clip("two"), text_clip("three", false)};
  hold(bundle);
  const ordered_json first = imported(choice(true, true, false, false));
  EXPECT_EQ(first["imported"], 3);
  EXPECT_EQ(first["skipped"], 0);
  ASSERT_EQ(collections().size(), 1u);
  EXPECT_EQ(first["collection"], id_text(collections()[0].id));
  EXPECT_FALSE(record_->pending->held());  // the import took the file
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_EQ(trigger_refreshes_, 1);

  hold(bundle);
  EXPECT_EQ(imported(choice(true, true, false, false)),
            (ordered_json{{"imported", 0}, {"skipped", 3}, {"collection", nullptr}, {"rules", 0}, {"settings", false}}));
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(stored().size(), 3u);
  EXPECT_EQ(collections().size(), 1u);
}

TEST_F(TransferImportTest, CollectionsJoinByNameInAnyCase) {
  ASSERT_TRUE(create_collection(*state_->store, "Work"));
  hold(with_clips({text_clip("a", true, {"work"}), text_clip("b", true, {"Home"}), text_clip("c", true, {"HOME"}),
                        text_clip("d", true, {"  "})}));
  const ordered_json answer = imported(choice(true, false, false, false));
  EXPECT_EQ(answer["imported"], 4);
  const std::vector<Collection> listed = collections();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "Work");
  EXPECT_EQ(listed[1].name, "Home");  // spelt as the first clip spells it
  EXPECT_EQ(answer["collection"], id_text(listed[0].id));
  EXPECT_EQ(stored_with("a")->collections, std::vector<Id>{listed[0].id});
  EXPECT_EQ(stored_with("c")->collections, std::vector<Id>{listed[1].id});
  EXPECT_TRUE(stored_with("d")->collections.empty());
}

TEST_F(TransferImportTest, LocalPrivacyRulesApplyAndTheFilesReasonStays) {
  BundleClip from_file = text_clip("masked in the file");
  from_file.masked = true;
  from_file.masked_by = MaskedBy{MaskedBy::Template{"iban"}};
  hold(with_clips({text_clip("drop-me now"), text_clip("secret-12"), from_file, text_clip("plain")}));
  const ordered_json answer = imported(choice(true, false, false, false));
  EXPECT_EQ(answer["imported"], 3);
  EXPECT_EQ(answer["skipped"], 1);
  EXPECT_FALSE(stored_with("drop-me now"));
  const auto secret = stored_with("secret-12");
  ASSERT_TRUE(secret);
  EXPECT_TRUE(secret->masked);
  EXPECT_EQ(secret->masked_by, (MaskedBy{MaskedBy::Rule{"a secret"}}));
  EXPECT_EQ(stored_with("masked in the file")->masked_by, from_file.masked_by);
  EXPECT_FALSE(stored_with("plain")->masked);
}

TEST_F(TransferImportTest, FilesClipsComeInOnlyFromLocalDrives) {
  const std::string received = (env_.data_dir() / "received" / std::string(32, 'a') / "f.txt").string();
  struct Row {
    std::vector<std::string> paths;
    bool imported;
  };
  const std::vector<Row> rows = {
      {{"C:/dir/f"}, true},
      {{"C:\\dir\\f", "d:\\g"}, true},
      {{"\\\\?\\C:\\long\\f"}, true},
      {{"\\\\server\\share\\f"}, false},
      {{"\\\\?\\UNC\\server\\share\\f"}, false},
      {{"dir\\f"}, false},
      {{"C:"}, false},
      {{"C:\\ok", "relative"}, false},
      {{"C:\\a\tb"}, false},
      {{received}, false},
  };
  for (const Row& row : rows) {
    hold(with_clips({files_clip(row.paths)}));
    const ordered_json answer = imported(choice(true, false, false, false));
    EXPECT_EQ(answer["imported"], row.imported ? 1 : 0) << ordered_json(row.paths).dump();
    EXPECT_EQ(answer["skipped"], row.imported ? 0 : 1) << ordered_json(row.paths).dump();
  }
  // Content that is no list of paths lists none.
  BundleClip odd = files_clip({});
  odd.content = "{\"not\":\"a list\"}";
  hold(with_clips({odd}));
  EXPECT_EQ(imported(choice(true, false, false, false))["imported"], 1);
}

TEST_F(TransferImportTest, PinnedHistoryAndOrigins) {
  BundleClip pinned = text_clip("pinned", false);
  pinned.pinned = true;
  BundleClip from_history = text_clip("from the history");
  from_history.origin = ClipOrigin::WindowsHistory;
  BundleClip nameless = from_history;
  nameless.content = "nameless";
  nameless.source_app.reset();
  nameless.source_process = "  ";
  BundleClip written = text_clip("written");
  written.origin = ClipOrigin::Written;
  written.trigger = "  ;sig ";
  hold(with_clips({pinned, from_history, nameless, written}));
  // Saved alone passes the pinned history clip over without counting it.
  EXPECT_EQ(imported(choice(true, false, false, false))["skipped"], 0);
  EXPECT_FALSE(stored_with("pinned"));
  EXPECT_EQ(stored_with("from the history")->origin, ClipOrigin::Copied);
  EXPECT_EQ(stored_with("nameless")->origin, ClipOrigin::Imported);
  EXPECT_EQ(stored_with("written")->origin, ClipOrigin::Written);
  EXPECT_EQ(stored_with("written")->text_trigger, ";sig");

  hold(with_clips({pinned}));
  EXPECT_EQ(imported(choice(false, true, false, false))["imported"], 1);
  const auto stored_pinned = stored_with("pinned");
  ASSERT_TRUE(stored_pinned);
  EXPECT_TRUE(stored_pinned->pinned);
  EXPECT_TRUE(stored_pinned->saved);
}

TEST_F(TransferImportTest, APictureComesWithItsFileAndADuplicatesFileGoes) {
  BundleClip picture = text_clip("{\"width\":1,\"height\":1}");
  picture.kind = ClipKind::Image;
  picture.png = Bytes{0x89, 'P', 'N', 'G', 1, 2, 3};
  BundleClip without = picture;
  without.content = "{\"width\":2,\"height\":2}";
  without.png.reset();
  hold(with_clips({picture, without}));
  EXPECT_EQ(imported(choice(true, false, false, false))["imported"], 1);
  const auto image = stored_with(picture.content);
  ASSERT_TRUE(image && image->blob_path);
  EXPECT_EQ(state_->blob_files->read_blob(*image->blob_path).value_or(std::nullopt), picture.png);

  hold(with_clips({picture}));
  EXPECT_EQ(imported(choice(true, false, false, false))["skipped"], 1);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(env_.data_dir() / "blobs")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);  // the duplicate's picture file was removed again
}

TEST_F(TransferImportTest, RulesOfEqualPatternAndActionAreNotAdded) {
  Bundle bundle;
  bundle.rules = std::vector<PrivacyRule>{{"secret-\\d+", "another note", PrivacyAction::Mask},
                                          {"secret-\\d+", "", PrivacyAction::Discard},
                                          {"new-\\d+", "n", PrivacyAction::Mask},
                                          {"new-\\d+", "again", PrivacyAction::Mask}};
  hold(bundle);
  EXPECT_EQ(imported(choice(false, false, true, false))["rules"], 2);
  const std::vector<PrivacyRule> rules = settings().rules;
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[2], (PrivacyRule{"secret-\\d+", "", PrivacyAction::Discard}));
  EXPECT_EQ(rules[3], (PrivacyRule{"new-\\d+", "n", PrivacyAction::Mask}));
  EXPECT_TRUE(take_events().empty());  // no clip came in

  // All present: nothing saved.
  fs::remove(env_.data_dir() / "settings.json");
  hold(bundle);
  EXPECT_EQ(imported(choice(false, false, true, false))["rules"], 0);
  EXPECT_FALSE(fs::exists(env_.data_dir() / "settings.json"));
  EXPECT_EQ(trigger_refreshes_, 2);  // refreshed whatever was imported
}

TEST_F(TransferImportTest, ANewerSettingsLayoutIsLeftAlone) {
  AppSettings newer;
  newer.schema_version = 9;
  newer.max_clips = 100;
  Bundle bundle;
  bundle.settings = newer;
  bundle.clips = {text_clip("kept")};
  hold(bundle);
  EXPECT_EQ(value("transfer_prune_count", ordered_json::object())["count"], 0);
  const ordered_json answer = imported(choice(true, false, false, true));
  EXPECT_EQ(answer["settings"], false);
  EXPECT_EQ(answer["imported"], 1);
  EXPECT_EQ(settings().max_clips, AppSettings{}.max_clips);
}

TEST_F(TransferImportTest, AdoptedLimitsPruneUnlessKept) {
  for (int i = 0; i < 150; ++i) captured("history " + std::to_string(i), ClipKind::Text, kStoreCommandNow - i * kMinute);
  AppSettings strict;
  strict.max_clips = 100;
  strict.language = UiLanguage::En;
  Bundle bundle;
  bundle.settings = strict;
  hold(bundle);
  EXPECT_EQ(value("transfer_prune_count", ordered_json::object()),
            (ordered_json{{"count", 50}, {"maxClips", 100}, {"deleteAfterMinutes", nullptr}, {"age", false}, {"limit", true}}));

  ordered_json keep = choice(false, false, false, true);
  keep["keepLimits"] = true;
  EXPECT_EQ(imported(keep)["settings"], true);
  EXPECT_EQ(settings().language, UiLanguage::En);
  EXPECT_EQ(settings().max_clips, AppSettings{}.max_clips);
  EXPECT_EQ(stored().size(), 150u);
  EXPECT_EQ(settings().rules.size(), 2u);  // this installation's own rules stay

  hold(bundle);
  take_events();
  EXPECT_EQ(imported(choice(false, false, false, true))["settings"], true);
  EXPECT_EQ(settings().max_clips, 100u);
  EXPECT_EQ(stored().size(), 100u);
  const std::vector<std::string> events = take_events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "clips:changed"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "collections:changed"), 0);

  // Limits no stricter than the current ones: nothing to ask.
  hold(bundle);
  EXPECT_EQ(value("transfer_prune_count", ordered_json::object())["count"], 0);
}

TEST_F(TransferImportTest, TheAgeLimitCountsWhenStricter) {
  for (int i = 0; i < 5; ++i) captured("old " + std::to_string(i), ClipKind::Text, kStoreCommandNow - (60 + i) * kMinute);
  AppSettings aged;
  aged.delete_after_minutes = 30;
  Bundle bundle;
  bundle.settings = aged;
  hold(bundle);
  EXPECT_EQ(value("transfer_prune_count", ordered_json::object()),
            (ordered_json{{"count", 5}, {"maxClips", AppSettings{}.max_clips}, {"deleteAfterMinutes", 30}, {"age", true}, {"limit", false}}));
}

TEST_F(TransferImportTest, AWindowBegunTodayIsMarkedAsReminded) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved_tz = old_tz ? old_tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // Now is Tuesday 2024-04-30 22:00 UTC.
  auto reminding = [](std::uint16_t from) {
    BundleAssignment a;
    a.target.value = AssignmentTarget::Site{"example.com"};
    a.schedule = Schedule{{Weekday::Tue}, TimeWindow{from, 1439}, true};
    return a;
  };
  BundleClip begun = text_clip("begun an hour ago");
  begun.assignments = {reminding(21 * 60)};
  BundleClip later = text_clip("begins later");
  later.assignments = {reminding(23 * 60)};
  hold(with_clips({begun, later}));
  EXPECT_EQ(imported(choice(true, false, false, false))["imported"], 2);
  auto removed_begun = state_->store->remove_clip(stored_with("begun an hour ago")->id);
  auto removed_later = state_->store->remove_clip(stored_with("begins later")->id);
  if (old_tz) setenv("TZ", saved_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_TRUE(removed_begun && *removed_begun && removed_later && *removed_later);
  using namespace std::chrono;
  ASSERT_EQ((*removed_begun)->reminder_marks.size(), 1u);
  EXPECT_EQ((*removed_begun)->reminder_marks[0].second,
            (ReminderMark{year_month_day{year(2024), month(4), day(30)}, 21 * 60}));
  EXPECT_TRUE((*removed_later)->reminder_marks.empty());
}

// A failing store step ends the import, but what it stored is shown and its triggers armed.
TEST_F(TransferImportTest, AFailureStillTellsThePagesAndTheTypingWatch) {
  BundleClip picture = text_clip("{\"width\":1,\"height\":1}");
  picture.kind = ClipKind::Image;
  picture.png = Bytes{1, 2, 3};
  hold(with_clips({text_clip("stored first", true, {"New"}), picture}));
  // The blobs folder is a file: the picture cannot be written.
  fs::remove_all(env_.data_dir() / "blobs");
  std::ofstream(env_.data_dir() / "blobs") << "in the way";
  const Answer answer = import(choice(true, false, false, false));
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.text.starts_with("io: ")) << answer.text;
  EXPECT_TRUE(stored_with("stored first"));
  EXPECT_EQ(trigger_refreshes_, 1);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
  EXPECT_TRUE(record_->pending->held());  // the page may try again
}

TEST_F(TransferImportTest, AFailedSettingsSaveKeepsTheClips) {
  AppSettings other;
  other.language = UiLanguage::En;
  Bundle bundle = with_clips({text_clip("stored first")});
  bundle.settings = other;
  hold(bundle);
  // A folder where the settings file goes: it cannot be replaced.
  fs::create_directories(env_.data_dir() / "settings.json" / "in the way");
  const Answer answer = import(choice(true, false, false, true));
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(stored_with("stored first"));
  EXPECT_EQ(trigger_refreshes_, 1);
  EXPECT_EQ(take_events(), (std::vector<std::string>{"clips:changed", "collections:changed"}));
}

TEST(ImportChoice, IsReadStrictly) {
  struct Row {
    std::string text;
    std::optional<ImportChoice> choice;
  };
  const std::vector<Row> rows = {
      {R"({"saved":true,"history":false,"rules":true,"settings":false,"other":1})", ImportChoice{true, false, true, false, false}},
      {R"({"saved":true,"history":true,"rules":false,"settings":true,"keepLimits":true})", ImportChoice{true, true, false, true, true}},
      {R"({"saved":true,"history":true,"rules":false})", std::nullopt},
      {R"({"saved":true,"history":true,"rules":false,"settings":"yes"})", std::nullopt},
      {R"({"saved":true,"saved":false,"history":true,"rules":false,"settings":false})", std::nullopt},
      {R"([true,true,false,false])", std::nullopt},
  };
  for (const Row& row : rows) {
    auto node = json::parse(row.text);
    ASSERT_TRUE(node) << row.text;
    auto read = read_import_choice(*node);
    EXPECT_EQ(read.has_value(), row.choice.has_value()) << row.text;
    if (read && row.choice) {
      EXPECT_EQ(*read, *row.choice) << row.text;
    }
  }
}

TEST_F(TransferImportTest, ABadChoiceIsTheArgumentsError) {
  hold(with_clips({text_clip("one")}));
  const Answer answer = run("transfer_import", {{"choice", {{"saved", true}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.text.find("choice"), std::string::npos) << answer.text;
  EXPECT_TRUE(record_->pending->held());
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace qm::app
