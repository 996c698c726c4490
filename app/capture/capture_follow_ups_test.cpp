#include "app/capture/capture_follow_ups.h"

#include <gtest/gtest.h>

#include "app/capture/first_run_rules.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_filter.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/settings/settings_store.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

ClipboardSnapshot refused_copy(std::string source, TimeMs at) {
  ClipboardSnapshot snapshot;
  snapshot.text = "x";
  AppFacts app;
  app.display_name = std::move(source);
  app.process_name = "p";
  snapshot.source_app = std::move(app);
  snapshot.captured_at = UtcTime(std::chrono::milliseconds(at));
  return snapshot;
}

TEST(DiscardNoticeFor, NamesTheProgramUnlessItIsUnknown) {
  AppSettings settings;
  settings.rules = {{"a", " Karten ", PrivacyAction::Discard}};
  const struct {
    std::string source;
    PrivacyDecision decision;
    std::optional<DiscardNotice> expected;
  } rows[] = {
      {"Editor", skip_decision(SkipReason::RuleMatch, "Karten"), DiscardNotice{"Editor", "Karten", RefusalKind::Rule}},
      {"Unknown", skip_decision(SkipReason::Concealed, "x"), DiscardNotice{"", std::nullopt, RefusalKind::MarkedPrivate}},
      {" unknown ", skip_decision(SkipReason::ExcludedApp, "KeePass"),
       DiscardNotice{"KeePass", std::nullopt, RefusalKind::ExcludedApp}},
      {"Editor", skip_decision(SkipReason::RuleMatch, "\\d+"), DiscardNotice{"Editor", std::nullopt, RefusalKind::Rule}},
      {"Editor", skip_decision(SkipReason::OwnWrite), std::nullopt},
      {"Editor", skip_decision(SkipReason::Unsupported), std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(discard_notice_for(refused_copy(row.source, 0), row.decision, settings), row.expected) << row.source;
  }
}

TEST(RefusalMemory, TheSameRefusalWithinTwoMinutesIsToastedOnce) {
  RefusalMemory memory;
  const DiscardNotice notice{"Editor", std::nullopt, RefusalKind::MarkedPrivate};
  EXPECT_TRUE(memory.note(notice, 0));
  EXPECT_FALSE(memory.note(notice, 60'000));
  EXPECT_FALSE(memory.note(notice, 170'000));
  EXPECT_TRUE(memory.note(notice, 350'000));
  EXPECT_TRUE(memory.note(DiscardNotice{"Other", std::nullopt, RefusalKind::MarkedPrivate}, 351'000));
}

class CaptureFollowUpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(env_.data_dir());
    settings_ = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    follow_ups_.settings = settings_;
    follow_ups_.show_discard_toast = [this](const DiscardNotice& notice) { toasts_.push_back(notice); };
    register_capture_follow_ups(host_, follow_ups_);
  }
  void refuse(std::string source, TimeMs at) {
    host_.notify_capture_listeners(refused_copy(std::move(source), at), skip_decision(SkipReason::Concealed, "x"));
  }

  testing::TempEnv env_;
  std::shared_ptr<JsonSettingsStore> settings_;
  CaptureHost host_{{std::make_shared<PrivacyFilter>(), nullptr, nullptr, nullptr, nullptr, nullptr}};
  CaptureFollowUps follow_ups_;
  std::vector<DiscardNotice> toasts_;
};

TEST_F(CaptureFollowUpsTest, RefusedCopiesAreToastedOnceUnlessTheCopyToQueueActionWaits) {
  refuse("Editor", 0);
  refuse("Editor", 1'000);
  EXPECT_EQ(toasts_.size(), 1u);
  std::vector<QueueCopyReply> replies;
  follow_ups_.queue_copy->expect(std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                 [&](QueueCopyReply reply) { replies.push_back(reply); });
  refuse("Other", 2'000);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], (QueueCopyReply{QueueCopyReply::Discarded{{"Other", std::nullopt, RefusalKind::MarkedPrivate}}}));
  EXPECT_EQ(toasts_.size(), 1u);
  ASSERT_TRUE(settings_->update_settings([](AppSettings& s) { s.notify_discarded_copies = false; }));
  refuse("Third", 3'000);
  EXPECT_EQ(toasts_.size(), 1u);
}

TEST(StoreDefaultPrivacyRulesIfNone, FillsOnlyAnEmptyRuleListNamedInTheProgramsLanguage) {
  const struct {
    UiLanguage language;
    std::vector<std::string> names;
  } rows[] = {{UiLanguage::En, {"Card numbers", "API keys"}}, {UiLanguage::De, {"Kartennummern", "API-Keys"}}};
  for (const auto& row : rows) {
    testing::TempEnv env;
    std::filesystem::create_directories(env.data_dir());
    AppSettings start;
    start.language = row.language;
    JsonSettingsStore settings(env.data_dir() / "settings.json", start);
    EXPECT_EQ(store_default_privacy_rules_if_none(settings), true);
    std::vector<std::string> names;
    for (const PrivacyRule& rule : settings.current_settings().rules) names.push_back(rule.note);
    EXPECT_EQ(names, row.names);
    EXPECT_EQ(store_default_privacy_rules_if_none(settings), false);
  }
}

}  // namespace
}  // namespace qm::app
