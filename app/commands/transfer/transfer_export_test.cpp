#include "app/commands/transfer/transfer_export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "base/atomic_file.h"
#include "core/bundle/export_file.h"
#include "core/crypto/blob_files.h"
#include "core/placeholders/local_moment.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/marks.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kPassword = "correct horse";

class TransferExportTest : public StoreCommandTest {
 protected:
  TransferExportTest() {
    state_->blob_files = std::make_shared<BlobFiles>(env_.data_dir() / "blobs", state_->store->shared_cipher());
    state_->settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    folder_ = env_.data_dir().parent_path() / "Documents";
    std::filesystem::create_directories(folder_);
    user_chooses(folder_ / "backup.quillmere");
  }

  void user_chooses(std::optional<std::filesystem::path> path) {
    shell_.answer_save_dialog([path](const SaveFileDialog&) { return path; });
  }
  void consent_answers(platform::ConsentOutcome outcome) {
    state_->verify_user_presence = [this, outcome](std::optional<std::uint64_t>, std::string_view message) {
      prompts_.emplace_back(message);
      return outcome;
    };
  }
  static ordered_json choice(bool saved, bool history, bool rules, bool settings, bool masked = false,
                             std::vector<std::string> collections = {}) {
    return {{"saved", saved}, {"collections", collections}, {"history", history},
            {"rules", rules}, {"settings", settings},       {"masked", masked}};
  }
  Answer run_export(const ordered_json& chosen, std::string_view password = kPassword) {
    return run("transfer_export", {{"choice", chosen}, {"password", password}});
  }
  ordered_json exported(const ordered_json& chosen) {
    Answer answer = run_export(chosen);
    EXPECT_TRUE(answer.ok) << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  // The bundle of the written file.
  Bundle opened(const std::filesystem::path& file = {}) {
    auto bytes = read_file(file.empty() ? folder_ / "backup.quillmere" : file);
    EXPECT_TRUE(bytes);
    auto bundle = export_file_open(bytes.value_or(Bytes{}), kPassword);
    EXPECT_TRUE(bundle) << (bundle ? "" : export_error_text(bundle.error()));
    return bundle.value_or(Bundle{});
  }
  std::string collection(const std::string& name) {
    auto made = create_collection(*state_->store, name);
    EXPECT_TRUE(made && *made);
    return made && *made ? id_text((*made)->id) : "";
  }
  void put_in(const std::string& clip_id, const std::vector<std::string>& collections) {
    std::vector<Id> ids;
    for (const std::string& c : collections) ids.push_back(*Id::parse(c));
    EXPECT_TRUE(set_clip_collections(*state_->store, *Id::parse(clip_id), ids));
  }
  std::string masked(const std::string& text, MaskedBy reason) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.masked = true;
    c.masked_by = std::move(reason);
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow);
    EXPECT_TRUE(out);
    const std::string id = out ? id_text(out->clip.id) : "";
    const Id ids[] = {*Id::parse(id)};
    EXPECT_TRUE(save_or_forget_many(*state_->store, ids, true));
    return id;
  }
  static std::vector<std::string> contents(const Bundle& bundle) {
    std::vector<std::string> out;
    for (const BundleClip& clip : bundle.clips) out.push_back(clip.content);
    return out;
  }

  std::filesystem::path folder_;
  std::vector<std::string> prompts_;
};

TEST_F(TransferExportTest, APasswordOfFewerThanEightCharactersIsRefusedBeforeThePolicy) {
  state_->policy_flag = [](std::string_view name) { return std::optional<bool>(name == "DisableExport"); };
  clip("a saved text");
  for (std::string_view password : {"seven77", "äöüßéèê"}) {
    Answer answer = run_export(choice(true, false, false, false), password);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "the password is too short");
  }
  Answer emoji = run_export(choice(true, false, false, false), "😀😀😀😀😀😀😀😀");
  ASSERT_TRUE(emoji.ok) << emoji.text;
  EXPECT_EQ(emoji.text, R"({"status":"disabled"})");
  EXPECT_TRUE(shell_.save_dialogs().empty());
}

TEST_F(TransferExportTest, NothingToExportShowsNoDialog) {
  clip("only history", false);
  EXPECT_EQ(exported(choice(false, false, false, false)), ordered_json({{"status", "nothing"}}));
  EXPECT_EQ(exported(choice(true, false, false, false)), ordered_json({{"status", "nothing"}}));
  // A collection that no longer exists adds nothing and is no error.
  EXPECT_EQ(exported(choice(true, false, false, false, false, {id_text(Id::random_v4())})),
            ordered_json({{"status", "nothing"}}));
  EXPECT_TRUE(shell_.save_dialogs().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "backup.quillmere"));
}

TEST_F(TransferExportTest, RulesAloneAreAnExportOfNoClips) {
  clip("a saved text");
  EXPECT_EQ(exported(choice(false, false, true, false)), ordered_json({{"status", "exported"}, {"clips", 0}}));
  const Bundle bundle = opened();
  EXPECT_TRUE(bundle.clips.empty());
  ASSERT_TRUE(bundle.rules);
  EXPECT_EQ(*bundle.rules, state_->settings->current_settings().rules);
  EXPECT_FALSE(bundle.settings);
  EXPECT_EQ(bundle.device, "unknown");
  EXPECT_EQ(bundle.exported_at, kStoreCommandNow);
}

TEST_F(TransferExportTest, SavedClipsOfChosenCollectionsOnceEachThenTheHistory) {
  const std::string work = collection("Work");
  const std::string home = collection("Home");
  const std::string unused = collection("Unused");
  const std::string both = clip("in both");
  put_in(both, {home, work});
  const std::string only_home = clip("only home");
  put_in(only_home, {home});
  clip("saved elsewhere");
  const std::string pinned = clip("pinned, not saved", false);
  // Pinned without being saved, as older libraries hold such clips.
  ASSERT_EQ(exec("UPDATE clips SET pinned = 1, saved = 0 WHERE id = ?", pinned), 1);
  clip("plain history", false);
  (void)unused;

  EXPECT_EQ(exported(choice(true, false, false, false, false, {work, home})),
            ordered_json({{"status", "exported"}, {"clips", 2}}));
  Bundle bundle = opened();
  EXPECT_EQ(contents(bundle), (std::vector<std::string>{"in both", "only home"}));
  // The bundle's names in the collection list's order.
  std::vector<std::string> names = bundle.clips[0].collections;
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(bundle.collections, (std::vector<std::string>{"Work", "Home"}));

  // A pinned clip that is not saved goes only with the history, and then as saved.
  EXPECT_EQ(exported(choice(true, false, false, false)), ordered_json({{"status", "exported"}, {"clips", 3}}));
  EXPECT_EQ(opened().clips.size(), 3u);
  EXPECT_EQ(exported(choice(false, true, false, false)), ordered_json({{"status", "exported"}, {"clips", 2}}));
  bundle = opened();
  // Oldest first; of clips taken at the same moment the later one first.
  ASSERT_EQ(contents(bundle), (std::vector<std::string>{"plain history", "pinned, not saved"}));
  EXPECT_TRUE(bundle.clips[1].pinned);
  EXPECT_TRUE(bundle.clips[1].saved);
  EXPECT_FALSE(bundle.clips[0].saved);
  EXPECT_TRUE(bundle.collections.empty());
  EXPECT_FALSE(bundle.rules);

  const auto dialogs = shell_.save_dialogs();
  ASSERT_FALSE(dialogs.empty());
  const LocalDate today = local_moment(kStoreCommandNow).date;
  EXPECT_EQ(dialogs[0], (SaveFileDialog{.owner = std::nullopt,
                                        .title = "Export speichern",
                                        .type_name = "Quillmere-Export (*.quillmere)",
                                        .pattern = "*.quillmere",
                                        .default_extension = "quillmere",
                                        .default_name = fmt::format("Quillmere-Export-{:04}-{:02}-{:02}.quillmere",
                                                                    today.year, today.month, today.day)}));
}

TEST_F(TransferExportTest, WhatAnExportedClipCarries) {
  const std::string written_id = written("Dear {name}");
  ASSERT_TRUE(set_title(*state_->store, *Id::parse(written_id), std::string("Letter")));
  const StoredAssignment to_word{Id::random_v4(),
                                 AssignmentTarget{AssignmentTarget::App{"Word", "WINWORD", "C:\\Office\\winword.exe"}},
                                 std::nullopt, TransformId::HexEncode};
  ASSERT_TRUE(set_clip_assignments(*state_->store, *Id::parse(written_id), std::span(&to_word, 1),
                                   std::chrono::year_month_day{std::chrono::year(2024), std::chrono::month(4),
                                                               std::chrono::day(30)},
                                   0));
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.language = UiLanguage::En;
    s.rules = {{"secret", "", PrivacyAction::Mask}};
    s.browser_seen["chrome"] = BrowserSeen{"Chrome", 1, "1.0", {"Default"}};
  }));
  EXPECT_EQ(exported(choice(true, false, false, true)), ordered_json({{"status", "exported"}, {"clips", 1}}));
  const Bundle bundle = opened();
  ASSERT_EQ(bundle.clips.size(), 1u);
  const BundleClip& clip = bundle.clips[0];
  EXPECT_EQ(clip.origin, ClipOrigin::Written);
  EXPECT_EQ(clip.title, "Letter");
  ASSERT_EQ(clip.assignments.size(), 1u);
  EXPECT_EQ(clip.assignments[0].target, (AssignmentTarget{AssignmentTarget::App{"Word", "WINWORD", std::nullopt}}));
  EXPECT_EQ(clip.assignments[0].quick_transform, TransformId::HexEncode);
  // The settings go without this computer's rules and browsers.
  ASSERT_TRUE(bundle.settings);
  EXPECT_EQ(bundle.settings->language, UiLanguage::En);
  EXPECT_TRUE(bundle.settings->rules.empty());
  EXPECT_TRUE(bundle.settings->browser_seen.empty());
  EXPECT_FALSE(bundle.rules);
  EXPECT_EQ(shell_.save_dialogs().back().title, "Save export");
  EXPECT_EQ(shell_.save_dialogs().back().type_name, "Quillmere export (*.quillmere)");
}

TEST_F(TransferExportTest, MaskedClipsGoOnlyWithConsentAndNeverThoseMarkedPrivate) {
  clip("visible");
  masked("by a rule", MaskedBy{MaskedBy::Rule{"PIN"}});
  masked("by the user", MaskedBy{MaskedBy::User{}});
  masked("marked private", MaskedBy{MaskedBy::MarkedPrivate{}});
  consent_answers(platform::ConsentOutcome::kConfirmed);

  EXPECT_EQ(exported(choice(true, false, false, false)), ordered_json({{"status", "exported"}, {"clips", 1}}));
  EXPECT_EQ(contents(opened()), (std::vector<std::string>{"visible"}));
  EXPECT_TRUE(prompts_.empty());

  EXPECT_EQ(exported(choice(true, false, false, false, true)), ordered_json({{"status", "exported"}, {"clips", 3}}));
  const Bundle bundle = opened();
  EXPECT_EQ(contents(bundle), (std::vector<std::string>{"by the user", "by a rule", "visible"}));
  EXPECT_TRUE(bundle.clips[1].masked);
  EXPECT_EQ(bundle.clips[1].masked_by, (MaskedBy{MaskedBy::Rule{"PIN"}}));
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Quillmere möchte zensierte Clips in eine Datei exportieren."}));

  const std::size_t dialogs = shell_.save_dialogs().size();
  consent_answers(platform::ConsentOutcome::kDeclined);
  EXPECT_EQ(exported(choice(true, false, false, false, true)), ordered_json({{"status", "declined"}}));
  consent_answers(platform::ConsentOutcome::kFailed);
  EXPECT_EQ(exported(choice(true, false, false, false, true)), ordered_json({{"status", "unavailable"}}));
  state_->verify_user_presence = nullptr;
  EXPECT_EQ(exported(choice(true, false, false, false, true)), ordered_json({{"status", "unavailable"}}));
  EXPECT_EQ(shell_.save_dialogs().size(), dialogs);
  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.language = UiLanguage::En; }));
  consent_answers(platform::ConsentOutcome::kDeclined);
  EXPECT_EQ(exported(choice(false, false, true, false, true)), ordered_json({{"status", "declined"}}));
  EXPECT_EQ(prompts_.back(), "Quillmere wants to export masked clips to a file.");
}

TEST_F(TransferExportTest, APictureGoesWithItsFileAndOneWhoseFileIsGoneIsLeftOut) {
  auto add_picture = [&](const Bytes& png) {
    auto blob = state_->blob_files->write_blob(Id::random_v4(), png);
    EXPECT_TRUE(blob);
    CapturedClip c;
    c.content = to_bytes(R"({"width":1,"height":1,"format":"png","n":)" + std::to_string(png.size()) + "}");
    c.kind = ClipKind::Image;
    c.blob_path = *blob;
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow);
    EXPECT_TRUE(out);
    return out ? out->clip.blob_path.value_or("") : "";
  };
  const Bytes png = to_bytes("\x89PNG kept");
  add_picture(png);
  const std::string gone = add_picture(to_bytes("\x89PNG gone!"));
  std::filesystem::remove(env_.data_dir() / gone);
  EXPECT_EQ(exported(choice(false, true, false, false)), ordered_json({{"status", "exported"}, {"clips", 1}}));
  const Bundle bundle = opened();
  ASSERT_EQ(bundle.clips.size(), 1u);
  EXPECT_EQ(bundle.clips[0].kind, ClipKind::Image);
  EXPECT_EQ(bundle.clips[0].png, png);
}

TEST_F(TransferExportTest, TheFileReplacesAChosenOneAndAFailedWriteLeavesNothing) {
  clip("a saved text");
  ASSERT_TRUE(write_file_atomic(folder_ / "backup.quillmere", std::string_view("an older export")));
  EXPECT_EQ(exported(choice(true, false, false, false)), ordered_json({{"status", "exported"}, {"clips", 1}}));
  EXPECT_EQ(contents(opened()), (std::vector<std::string>{"a saved text"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);

  user_chooses(folder_ / "missing folder" / "x.quillmere");
  Answer failed = run_export(choice(true, false, false, false));
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.text.starts_with("cannot write ")) << failed.text;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing folder"));

  user_chooses(std::nullopt);
  EXPECT_EQ(exported(choice(true, false, false, false)), ordered_json({{"status", "canceled"}}));
}

TEST_F(TransferExportTest, AnUnreadableChoiceIsTheArgumentError) {
  const std::vector<ordered_json> bad = {
      {{"saved", true}, {"history", false}, {"rules", false}, {"settings", false}},
      {{"saved", true}, {"collections", {"not an id"}}, {"history", false}, {"rules", false}, {"settings", false},
       {"masked", false}},
      {{"saved", "yes"}, {"history", false}, {"rules", false}, {"settings", false}, {"masked", false}},
      "everything",
  };
  for (const ordered_json& chosen : bad) {
    Answer answer = run_export(chosen);
    EXPECT_FALSE(answer.ok) << chosen.dump();
    EXPECT_TRUE(answer.text.starts_with("invalid args `choice` for command `transfer_export`")) << answer.text;
  }
  Answer no_password = run("transfer_export", {{"choice", choice(true, false, false, false)}});
  EXPECT_TRUE(no_password.text.starts_with("invalid args `password`")) << no_password.text;
  EXPECT_TRUE(shell_.save_dialogs().empty());
}

TEST(TransferExportParts, CollectionNamesAndTheTakenSet) {
  const Id a = Id::random_v4(), b = Id::random_v4(), gone = Id::random_v4();
  const std::map<Id, std::string> names = {{a, "A"}, {b, "B"}};
  EXPECT_EQ(clip_collection_names({b, gone, a}, names), (std::vector<std::string>{"B", "A"}));

  Clip masked_unknown;
  masked_unknown.id = Id::random_v4();
  masked_unknown.masked = true;
  Clip visible;
  visible.id = Id::random_v4();
  std::unordered_set<Id, IdHash> taken;
  std::vector<Clip> gathered;
  ExportChoice with_masked;
  with_masked.masked = true;
  add_export_clips(with_masked, taken, gathered, {masked_unknown, visible, visible});
  ASSERT_EQ(gathered.size(), 1u);
  EXPECT_EQ(gathered[0].id, visible.id);
  EXPECT_EQ(export_file_name(1'740'787'200'000 + 12 * 3'600'000), "Quillmere-Export-2025-03-01.quillmere");
}

}  // namespace
}  // namespace qm::app
