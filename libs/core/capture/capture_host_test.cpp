#include "core/capture/capture_host.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/encode_png.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using spdlog::level::info;

class ListedPolicy final : public PolicyReader {
 public:
  PolicyValue policy_value(PolicyValueName name) const override {
    if (name == PolicyValueName::kAdditionalBlockedProcesses && !blocked.empty()) return {PolicyValue::List{blocked}};
    return {};
  }
  std::vector<std::string> blocked;
};

// The capture host over a real store, real payload files and real settings in a temporary data
// folder, with the listeners recording what they are told.
class CaptureHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blobs_ = std::make_shared<BlobFiles>(store_.data_dir() / "blobs", store_.shared_cipher());
    settings_ = std::make_shared<JsonSettingsStore>(store_.data_dir() / "settings.json", AppSettings{});
    host_ = std::make_shared<CaptureHost>(CaptureHost::Parts{std::make_shared<PrivacyFilter>(),
                                                             store_.shared_store(), blobs_, settings_, policy_,
                                                             store_.shared_clock()});
    host_->add_clip_listener([this](const Clip& clip) { stored_.push_back(clip); });
    host_->add_capture_listener(
        [this](const ClipboardSnapshot&, const PrivacyDecision& decision) { refused_.push_back(decision); });
    host_->add_website_symbol_asker([this](const SourceSiteSeen& seen) { sites_.push_back(seen); });
    host_->add_status_listener([this] { ++status_calls_; });
    host_->add_pruned_id_listener([this](const std::vector<Id>& ids) { pruned_ids_ = ids; });
  }
  void change(const std::function<void(AppSettings&)>& edit) { ASSERT_TRUE(settings_->update_settings(edit)); }

  ClipboardSnapshot copy_of(std::string text, std::string process = "notepad") {
    ClipboardSnapshot snapshot;
    snapshot.text = std::move(text);
    snapshot.formats = {"CF_UNICODETEXT"};
    AppFacts app;
    app.display_name = process == "notepad" ? "Editor" : process;
    app.process_name = process;
    app.image_path = "C:\\Programs\\" + process + ".exe";
    app.process_id = 77;
    snapshot.source_app = std::move(app);
    snapshot.sequence = ++sequence_;
    snapshot.captured_at = UtcTime(std::chrono::milliseconds(store_.clock().now_ms()));
    return snapshot;
  }
  ClipboardSnapshot picture_copy(bool history_allowed = true) {
    ClipboardSnapshot snapshot = copy_of("", "paint");
    snapshot.text.reset();
    const Bytes rgba(4 * 2 * 2, 0x7f);
    snapshot.picture = ClipboardPicture{"PNG", encode_png(2, 2, rgba).value(), 2, 2};
    snapshot.history_allowed = history_allowed;
    return snapshot;
  }
  std::size_t blob_files() const {
    if (!std::filesystem::exists(blobs_->dir())) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(blobs_->dir()), {}));
  }

  testing::LogCapture log_;
  testing::OpenStore store_;
  std::shared_ptr<ListedPolicy> policy_ = std::make_shared<ListedPolicy>();
  std::shared_ptr<BlobFiles> blobs_;
  std::shared_ptr<JsonSettingsStore> settings_;
  std::shared_ptr<CaptureHost> host_;
  std::vector<Clip> stored_;
  std::vector<PrivacyDecision> refused_;
  std::vector<SourceSiteSeen> sites_;
  std::vector<Id> pruned_ids_;
  int status_calls_ = 0;
  std::uint32_t sequence_ = 0;
};

TEST_F(CaptureHostTest, ACopiedTextIsStoredWithItsSourceAndBecomesTheCurrentClip) {
  host_->run_capture_pipeline(copy_of("Hello"));
  ASSERT_EQ(stored_.size(), 1u);
  const Clip& clip = stored_[0];
  EXPECT_EQ(clip.content, "Hello");
  EXPECT_EQ(clip.source_app, "Editor");
  EXPECT_EQ(clip.source_process, "notepad");
  EXPECT_EQ(clip.source_exe, "C:\\Programs\\notepad.exe");
  EXPECT_EQ(host_->current_clip(), clip.id);
  EXPECT_EQ(host_->published_status(), (CaptureStatus{clip.id, false}));
  EXPECT_EQ(status_calls_, 1);
  EXPECT_TRUE(log_.has(info, "captured Text clip " + id_text(clip.id) + " (5 bytes, duplicate false, pruned 0, 0 ms)"));
  auto again = store_.store().get_clip(clip.id);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->content, "Hello");
}

TEST_F(CaptureHostTest, TheProgramsOwnWriteIsSkippedAndLeavesTheStatusOnItsClip) {
  host_->run_capture_pipeline(copy_of("mine"));
  const Id mine = stored_.at(0).id;
  ClipboardSnapshot own = copy_of("mine");
  own.own_write = true;
  host_->run_capture_pipeline(own);
  ASSERT_EQ(refused_.size(), 1u);
  EXPECT_EQ(refused_[0].reason, SkipReason::OwnWrite);
  EXPECT_EQ(host_->capture_status(), mine);
  EXPECT_TRUE(log_.has(info, "clipboard sequence 2 discarded: Some(OwnWrite)"));
}

TEST_F(CaptureHostTest, SkippedChangesStoreNothingAndClearTheStatus) {
  change([](AppSettings& s) {
    s.excluded_apps = {{"KeePass"}};
    s.rules = {{"\\b4\\d{15}\\b", "Karte", PrivacyAction::Discard}};
  });
  host_->run_capture_pipeline(copy_of("first"));
  ClipboardSnapshot concealed = copy_of("pw");
  concealed.formats.push_back("ExcludeClipboardContentFromMonitorProcessing");
  change([](AppSettings& s) { s.marked_private_clips = PrivacyAction::Discard; });
  host_->run_capture_pipeline(copy_of("secret", "keepass"));
  host_->run_capture_pipeline(concealed);
  host_->run_capture_pipeline(copy_of("4111111111111111"));
  ASSERT_EQ(refused_.size(), 3u);
  EXPECT_EQ(refused_[0].reason, SkipReason::ExcludedApp);
  EXPECT_EQ(refused_[1].reason, SkipReason::ExcludeFromMonitor);
  EXPECT_EQ(refused_[2].reason, SkipReason::RuleMatch);
  EXPECT_EQ(refused_[2].reason_text, "Karte");
  EXPECT_EQ(store_.integer("SELECT COUNT(*) FROM clips"), 1);
  EXPECT_EQ(host_->published_status(), CaptureStatus{});
  EXPECT_EQ(host_->current_clip(), std::nullopt);
}

TEST_F(CaptureHostTest, TheTabSiteOfABrowserExcludesAndNamesTheClip) {
  change([](AppSettings& s) { s.excluded_sites = {"bank.example"}; });
  std::optional<TabSite> tab = TabSite{"login.bank.example", false};
  host_->set_browser_site_source([&](std::uint32_t pid) { return pid == 77 ? tab : std::nullopt; });
  host_->run_capture_pipeline(copy_of("iban", "firefox"));
  ASSERT_EQ(refused_.size(), 1u);
  EXPECT_EQ(refused_[0], skip_decision(SkipReason::ExcludedSite, "bank.example"));
  tab = TabSite{"bank.example", true};
  host_->run_capture_pipeline(copy_of("iban", "firefox"));
  EXPECT_EQ(refused_.size(), 2u);

  tab = TabSite{"shop.example", true};
  host_->run_capture_pipeline(copy_of("private tab", "firefox"));
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_[0].source_site, std::nullopt);
  EXPECT_TRUE(sites_.empty());

  tab = TabSite{"shop.example", false};
  ClipboardSnapshot with_header = copy_of("offer", "firefox");
  with_header.rich = RichParts{std::nullopt, to_bytes("Version:0.9\nSourceURL:https://deals.shop.example/a\n<b>")};
  host_->run_capture_pipeline(with_header);
  ClipboardSnapshot elsewhere = copy_of("other", "firefox");
  elsewhere.rich = RichParts{std::nullopt, to_bytes("SourceURL:https://cdn.example/x\n<b>")};
  host_->run_capture_pipeline(elsewhere);
  ASSERT_EQ(stored_.size(), 3u);
  EXPECT_EQ(stored_[1].source_site, "deals.shop.example");
  EXPECT_EQ(stored_[2].source_site, "shop.example");
  ASSERT_EQ(sites_.size(), 2u);
  EXPECT_EQ(sites_[0], (SourceSiteSeen{"deals.shop.example", "https://deals.shop.example/a", "firefox", 77}));
  EXPECT_EQ(sites_[1], (SourceSiteSeen{"shop.example", "https://shop.example/", "firefox", 77}));
}

TEST_F(CaptureHostTest, RichPartsAreKeptOnlyUpToAMebibyte) {
  ClipboardSnapshot snapshot = copy_of("rich");
  snapshot.rich = RichParts{Bytes(1'048'577, 'r'), to_bytes("<b>rich</b>")};
  host_->run_capture_pipeline(snapshot);
  ASSERT_EQ(stored_.size(), 1u);
  auto rich = store_.store().rich_formats(stored_[0].id);
  ASSERT_TRUE(rich && *rich);
  EXPECT_EQ((*rich)->rtf, std::nullopt);
  EXPECT_EQ((*rich)->html, to_bytes("<b>rich</b>"));
}

TEST_F(CaptureHostTest, TheSamePictureTwiceIsOneRowAndOneFile) {
  host_->run_capture_pipeline(picture_copy());
  host_->run_capture_pipeline(picture_copy());
  ASSERT_EQ(stored_.size(), 2u);
  EXPECT_EQ(stored_[0].id, stored_[1].id);
  EXPECT_EQ(store_.integer("SELECT COUNT(*) FROM clips"), 1);
  EXPECT_EQ(blob_files(), 1u);
  EXPECT_TRUE(log_.contains("duplicate true"));
  EXPECT_EQ(host_->current_clip(), std::nullopt);
  EXPECT_EQ(host_->capture_status(), stored_[0].id);
}

TEST_F(CaptureHostTest, APictureOutOfHistoryIsStoredUnmaskedWhenItsTwinIsStoredUnmasked) {
  host_->run_capture_pipeline(picture_copy(false));
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_TRUE(stored_[0].masked);
  ASSERT_TRUE(store_.store().remove_clips(stored_[0].id));
  host_->run_capture_pipeline(picture_copy(true));
  host_->run_capture_pipeline(picture_copy(false));
  ASSERT_EQ(stored_.size(), 3u);
  EXPECT_FALSE(stored_[2].masked);
}

TEST_F(CaptureHostTest, AMaskedTextIsStoredLoggedAndNotOffered) {
  change([](AppSettings& s) { s.rules = {{"secret", "s", PrivacyAction::Mask}}; });
  host_->run_capture_pipeline(copy_of("a secret"));
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_TRUE(stored_[0].masked);
  EXPECT_TRUE(log_.has(info, "clip " + id_text(stored_[0].id) + " masked: an own rule (source known)"));
  EXPECT_EQ(host_->current_clip(), std::nullopt);
  EXPECT_EQ(host_->capture_status(), stored_[0].id);
}

TEST_F(CaptureHostTest, RetentionKeepsTheNewestUnsavedClipsAndTellsThePrunedListeners) {
  change([](AppSettings& s) { s.max_clips = 2; });
  for (std::string text : {"one", "two", "three"}) {
    host_->run_capture_pipeline(copy_of(text));
    store_.clock().advance(1000);
  }
  EXPECT_EQ(store_.integer("SELECT COUNT(*) FROM clips"), 2);
  ASSERT_EQ(pruned_ids_.size(), 1u);
  EXPECT_EQ(pruned_ids_[0], stored_[0].id);
  EXPECT_TRUE(log_.contains("pruned 1"));
}

TEST_F(CaptureHostTest, AStoredClipIsAnnouncedEvenWhenRetentionFailsAfterwards) {
  host_->run_capture_pipeline(copy_of("old"));
  change([](AppSettings& s) { s.max_clips = 1; });
  store_.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
  host_->run_capture_pipeline(copy_of("new"));
  ASSERT_EQ(stored_.size(), 2u);
  EXPECT_EQ(stored_[1].content, "new");
  EXPECT_EQ(host_->current_clip(), stored_[1].id);
  EXPECT_EQ(host_->capture_status(), stored_[1].id);
  EXPECT_TRUE(log_.contains("capture pipeline failed for clipboard sequence 2: "));
  EXPECT_TRUE(log_.contains("captured Text clip " + id_text(stored_[1].id)));
}

TEST_F(CaptureHostTest, AFailedInsertRemovesThePictureFileAndClearsTheStatus) {
  host_->run_capture_pipeline(copy_of("before"));
  store_.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'disk gone'); END");
  host_->run_capture_pipeline(picture_copy());
  EXPECT_EQ(stored_.size(), 1u);
  EXPECT_EQ(blob_files(), 0u);
  EXPECT_EQ(host_->published_status(), CaptureStatus{});
  EXPECT_TRUE(log_.contains("capture pipeline failed for clipboard sequence 2: "));
}

TEST_F(CaptureHostTest, ChangesWithoutTextFilesOrPictureAreUnsupported) {
  ClipboardSnapshot odd;
  odd.formats = {"Rich Text Format"};
  odd.text = std::string();
  odd.files = std::vector<std::string>{};
  host_->run_capture_pipeline(odd);
  ASSERT_EQ(refused_.size(), 1u);
  EXPECT_EQ(refused_[0].reason, SkipReason::Empty);
  ClipboardSnapshot files = copy_of("", "explorer");
  files.text.reset();
  files.files = std::vector<std::string>{"C:\\a.txt", "C:\\b \"q\".txt"};
  host_->run_capture_pipeline(files);
  ASSERT_EQ(stored_.size(), 1u);
  EXPECT_EQ(stored_[0].kind, ClipKind::Files);
  EXPECT_EQ(stored_[0].content, R"(["C:\\a.txt","C:\\b \"q\".txt"])");
}

TEST_F(CaptureHostTest, TextsFromElsewhereAreJudgedByTheOwnRulesAndTheSize) {
  change([](AppSettings& s) { s.rules = {{"forbidden", "", PrivacyAction::Discard}}; });
  EXPECT_EQ(host_->would_capture_text(std::string(2'000'000, 'x')), 0);
  EXPECT_EQ(host_->would_capture_text("a forbidden word"), 1);
  EXPECT_EQ(host_->would_capture_text("ordinary"), 4);
  Clip picture;
  picture.kind = ClipKind::Image;
  EXPECT_FALSE(host_->capture_decision_for_clipboard(picture));
  Clip text;
  text.content = "hello";
  text.source_process = "keepass";
  EXPECT_TRUE(host_->capture_decision_for_clipboard(text));
  policy_->blocked = {"keepass"};
  EXPECT_FALSE(host_->capture_decision_for_clipboard(text));
}

TEST_F(CaptureHostTest, TransformResultsAreStoredAsTheProgramsOwnClips) {
  bool ran = false;
  auto outcome = host_->store_transformed_clip({TransformId::NewGuid, std::nullopt, [&] {
                                                  ran = true;
                                                  return text_output("x");
                                                }});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->outcome, 1);
  EXPECT_FALSE(ran);
  outcome = host_->store_transformed_clip({TransformId::Upper, "abc", [] { return text_output("ABC"); }});
  ASSERT_TRUE(outcome && outcome->clip);
  EXPECT_EQ(outcome->outcome, 0);
  EXPECT_EQ(outcome->clip->source_app, "Quillmere");
  EXPECT_EQ(host_->capture_status(), std::nullopt);
  outcome = host_->store_transformed_clip(
      {TransformId::Upper, "abc", [] { return failed_output(TransformError::InvalidJson); }});
  ASSERT_TRUE(outcome);
  EXPECT_EQ((std::pair{outcome->outcome, outcome->detail}), (std::pair<std::uint8_t, std::uint8_t>{1, 2}));
}

TEST_F(CaptureHostTest, RetentionCutoffTakesTheSettingsAndThePolicysDays) {
  const TimeMs now = store_.clock().now_ms();
  PruneRule rule = host_->retention_cutoff(10, 5);
  EXPECT_EQ(rule.keep_newest, 10u);
  EXPECT_EQ(rule.unsaved_before, now - 300'000);
  EXPECT_EQ(rule.all_before, std::nullopt);
}

}  // namespace
}  // namespace qm
