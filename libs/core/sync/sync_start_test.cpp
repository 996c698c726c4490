#include "core/sync/sync_start.h"

#include <gtest/gtest.h>

#include <map>

#include "core/policy/policy_reader.h"
#include "core/sync/testing/set_policy.h"
#include "core/settings/app_settings.h"

namespace qm {
namespace {

using testing::SetPolicy;

constexpr std::string_view kRelay = "https://relay.example.test";

TEST(SyncStart, TheHistoryWindowIsTheNearestOfferedOneAndATieTakesTheLarger) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{3, 3},  {10, 7},  {11, 14}, {200, 30}, {2, 3},
                                                           {5, 7},  {22, 30}, {0, 1},   {1, 1},    {30, 30},
                                                           {4, 3},  {4294967295u, 30}};
  for (const auto& [days, window] : cases) EXPECT_EQ(nearest_history_choice(days), window) << days << " days";
}

TEST(SyncStart, ThePolicysHistoryDaysOverrideTheSettingUnlessZero) {
  AppSettings settings;
  settings.sync_history_days = 11;
  SetPolicy policy;
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).share.history_days, 14u);
  policy.number(PolicyValueName::kSyncHistoryDays, 0);
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).share.history_days, 14u) << "a policy of 0 is ignored";
  policy.number(PolicyValueName::kSyncHistoryDays, 2);
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).share.history_days, 3u);
}

TEST(SyncStart, TheRelayNeedsTheSettingAndNoPolicyAgainstIt) {
  AppSettings settings;
  settings.sync_outside_wifi = true;
  SetPolicy policy;
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).relay_address, std::string(kRelay));
  policy.flag(PolicyValueName::kDisableRelay, true);
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).relay_address, std::nullopt);
  policy.flag(PolicyValueName::kDisableRelay, false);
  settings.sync_outside_wifi = false;
  EXPECT_EQ(sync_start_record(settings, policy, kRelay).relay_address, std::nullopt)
      << "a policy of false does not switch the relay on";
}

TEST(SyncStart, PolicyFlagsOverrideTheOfferedClipsAndTheCapIsThePolicys) {
  AppSettings settings;
  settings.sync_saved_only = false;
  settings.sync_hidden_clips = true;
  SetPolicy policy;
  SyncStartRecord plain = sync_start_record(settings, policy, kRelay);
  EXPECT_FALSE(plain.share.saved_only);
  EXPECT_TRUE(plain.share.hidden_clips);
  EXPECT_EQ(plain.share.retention_days, std::nullopt);
  policy.flag(PolicyValueName::kSyncSavedOnly, true);
  policy.flag(PolicyValueName::kSyncHiddenClips, false);
  policy.number(PolicyValueName::kMaxRetentionDays, 12);
  SyncStartRecord ruled = sync_start_record(settings, policy, kRelay);
  EXPECT_TRUE(ruled.share.saved_only);
  EXPECT_FALSE(ruled.share.hidden_clips);
  EXPECT_EQ(ruled.share.retention_days, 12u);
}

TEST(SyncStart, PolicyOrAPauseKeepsTheTaskFromStarting) {
  struct Case {
    const char* name;
    std::optional<bool> disable_sync;
    bool paused;
    bool start;
  };
  const Case cases[] = {{"neither", std::nullopt, false, true},
                        {"paused", std::nullopt, true, false},
                        {"policy on", true, false, false},
                        {"policy off", false, false, true},
                        {"policy off, paused", false, true, false}};
  for (const Case& c : cases) {
    AppSettings settings;
    settings.sync_paused = c.paused;
    SetPolicy policy;
    if (c.disable_sync) policy.flag(PolicyValueName::kDisableSync, *c.disable_sync);
    EXPECT_EQ(sync_start_record(settings, policy, kRelay).start, c.start) << c.name;
  }
}

}  // namespace
}  // namespace qm
