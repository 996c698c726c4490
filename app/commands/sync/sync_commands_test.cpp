#include "app/commands/sync/sync_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/pairing_offer.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/sync/sync_view.h"
#include "app/sync/testing/memory_mdns.h"
#include "app/sync/testing/set_policy.h"
#include "core/settings/app_settings.h"
#include "core/settings/settings_store.h"
#include "core/store/testing/open_store.h"
#include "sync_lan/node/testing/node_fixture.h"
#include "testing/log_capture.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using ordered_json = nlohmann::ordered_json;
using sync_lan::testing::kRelay;

// The sync commands through the program's dispatcher over a real store and settings file, with
// the service's start standing its node on the simulated network. The fixture's `desk` is
// another computer on that network.
class SyncCommandsTest : public sync_lan::testing::NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    settings_ = std::make_shared<JsonSettingsStore>(store_.data_dir() / "settings.json", AppSettings{});
    state_->store = store_.shared_store();
    state_->clock = store_.shared_clock();
    state_->settings = settings_;
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->policy = policy_;
    parts_->runtime = &rt;
    parts_->transport = &net.host(kOwnIp);
    parts_->mdns_link = app::testing::memory_mdns(std::make_shared<sync_lan::discovery::MemoryLan>(), kOwnIp);
    parts_->store = store_.shared_store();
    parts_->settings = [this] { return settings_->current_settings(); };
    parts_->policy = policy_;
    parts_->shell = &shell_;
    parts_->default_relay_url = kRelay;
    parts_->clock = store_.shared_clock();
    lan_->service_parts = parts_;
    shell_.state().manage(state_);
    shell_.state().manage(lan_);
    shell_.set_invoke_handler(
        [this](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), source_); });
    shell_.open_window("settings");
  }
  void TearDown() override {
    stop_sync(*lan_);
    NodeFixture::TearDown();
  }

  // The call's one answer, the runtime moved on until it comes.
  Answer run(const std::string& command, const ordered_json& args) {
    auto call = shell_.invoke("settings", command, args);
    for (int i = 0; i < 600 && !call.answer(); ++i) rt.advance(100ms);
    EXPECT_TRUE(call.answer()) << command << ": no answer";
    EXPECT_EQ(call.answer_count(), 1u) << command;
    return call.answer().value_or(Answer::failure("<no answer>"));
  }
  ordered_json view(const std::string& command, const ordered_json& args = ordered_json::object()) {
    const Answer answer = run(command, args);
    EXPECT_TRUE(answer.ok) << command << " " << args.dump() << ": " << answer.text;
    return answer.ok ? ordered_json::parse(answer.text) : ordered_json();
  }
  std::string error(const std::string& command, const ordered_json& args) {
    const Answer answer = run(command, args);
    EXPECT_FALSE(answer.ok) << command << " " << args.dump();
    return answer.text;
  }
  // The events sent since the last look, by name.
  std::vector<std::string> take_events() {
    std::vector<std::string> events;
    const auto delivered = shell_.delivered();
    for (std::size_t i = seen_; i < delivered.size(); ++i) events.push_back(delivered[i].event);
    seen_ = delivered.size();
    return events;
  }
  // The payload of the last event of that name.
  ordered_json last_event(const std::string& event) {
    const auto delivered = shell_.delivered();
    for (auto it = delivered.rbegin(); it != delivered.rend(); ++it)
      if (it->event == event) return ordered_json::parse(it->payload);
    return nullptr;
  }
  void set_flag(PolicyValueName name, bool on) { policy_->values[name] = PolicyValue{PolicyValue::Flag{on}}; }
  void set_number(PolicyValueName name, std::uint32_t n) {
    policy_->values[name] = PolicyValue{PolicyValue::Number{n}};
  }
  bool running() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running.has_value();
  }
  std::shared_ptr<sync_lan::SyncNode> own_node() {
    std::lock_guard lock(lan_->running_lock);
    return lan_->running ? lan_->running->node.node() : nullptr;
  }
  void start() {
    finish(run_sync_lan(lan_, parts_));
    ASSERT_TRUE(running());
    take_events();
  }
  // The desk announces itself on the network as showing a code, or not.
  void desk_shows_code(bool shows = true, std::string instance = "desk-id") {
    std::lock_guard lock(lan_->discovered_lock);
    lan_->discovered_devices[instance] = {node_endpoint_id(*desk.node), desk.node->endpoint->sockets(), "Desk",
                                          shows};
  }
  // The desk knows this computer, as its own keep of the pairing would store it.
  void desk_knows_us() {
    auto node = own_node();
    desk.paired->add({node->device_id, node->public_key, node_endpoint_id(*node), std::nullopt});
  }
  std::int64_t paired_rows() { return store_.integer("SELECT count(*) FROM sync_devices"); }

  static constexpr const char* kOwnIp = "192.168.1.30";
  qm::testing::OpenStore store_;
  std::shared_ptr<JsonSettingsStore> settings_;
  std::shared_ptr<testing::SetPolicy> policy_ = std::make_shared<testing::SetPolicy>();
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<SyncLan> lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> parts_ = std::make_shared<SyncServiceParts>();
  RuntimeSource source_ = [this]() -> runtime::Runtime& { return rt; };
  HeadlessShell shell_;
  std::size_t seen_ = 0;
};

TEST_F(SyncCommandsTest, TheViewAnswersTheWholeStateAndSendsNothing) {
  const ordered_json v = view("sync_view");
  EXPECT_EQ(v["isPaused"], false);
  EXPECT_EQ(v["historyDays"], 7);
  EXPECT_EQ(v["historyDayChoices"], ordered_json::parse("[1,3,7,14,30]"));
  EXPECT_EQ(v.size(), 16u);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(SyncCommandsTest, EachSettingIsSavedTellsSettingsAndSyncAndShowsInTheView) {
  struct Case {
    const char* command;
    ordered_json args;
    const char* key;
    ordered_json shown;
  };
  const Case cases[] = {
      {"sync_set_history_days", {{"days", 30}}, "historyDays", 30},
      {"sync_set_history_days", {{"days", 1}}, "historyDays", 1},
      {"sync_set_saved_only", {{"on", true}}, "savedOnly", true},
      {"sync_set_hidden_clips", {{"on", false}}, "hiddenClips", false},
      {"sync_set_hidden_clips", {{"on", false}}, "hiddenClips", false},  // unchanged: saved and told again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ordered_json v = view(c.command, c.args);
    EXPECT_EQ(v[c.key], c.shown);
    const auto events = take_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "settings:changed");
    EXPECT_EQ(events.back(), "sync:changed");
    EXPECT_EQ(last_event("sync:changed")[c.key], c.shown);
  }
  const AppSettings saved = settings_->current_settings();
  EXPECT_EQ(saved.sync_history_days, 1u);
  EXPECT_TRUE(saved.sync_saved_only);
  EXPECT_FALSE(saved.sync_hidden_clips);
  auto reread = JsonSettingsStore(store_.data_dir() / "settings.json", AppSettings{});
  ASSERT_TRUE(reread.load_settings());
  EXPECT_EQ(reread.current_settings().sync_history_days, 1u) << "in the settings file";
}

TEST_F(SyncCommandsTest, ALimitThatChangesWhatPhonesGetTellsClipsChangedOnce) {
  view("sync_set_saved_only", {{"on", true}});
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "clips:changed", "sync:changed"}));
  view("sync_set_saved_only", {{"on", true}});
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));
}

TEST_F(SyncCommandsTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> policy;
    const char* command;
    ordered_json args;
    const char* error;
  };
  const Case cases[] = {
      {"two days", [] {}, "sync_set_history_days", {{"days", 2}},
       "the history of a phone is not one of the choices"},
      {"seven days while the policy sets fourteen", [this] { set_number(PolicyValueName::kSyncHistoryDays, 14); },
       "sync_set_history_days", {{"days", 7}}, "the history of a phone is managed by the organization"},
      {"saved only while the policy says off", [this] { set_flag(PolicyValueName::kSyncSavedOnly, false); },
       "sync_set_saved_only", {{"on", true}}, "saved clips only is managed by the organization"},
      {"hidden clips while the policy says on", [this] { set_flag(PolicyValueName::kSyncHiddenClips, true); },
       "sync_set_hidden_clips", {{"on", false}}, "sending hidden clips is managed by the organization"},
      {"sync disabled: pausing", [this] { set_flag(PolicyValueName::kDisableSync, true); }, "sync_set_paused",
       {{"paused", true}}, "synchronization is not available"},
      {"sync disabled: a filter", [this] { set_flag(PolicyValueName::kDisableSync, true); }, "sync_set_saved_only",
       {{"on", true}}, "synchronization is not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    policy_->values.clear();
    c.policy();
    EXPECT_EQ(error(c.command, c.args), c.error);
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(settings_->current_settings(), AppSettings{});
  }
  // While sync is disabled the view and unpairing still answer.
  EXPECT_TRUE(run("sync_view", ordered_json::object()).ok);
  EXPECT_TRUE(run("sync_unpair", {{"deviceId", "nobody"}}).ok);
}

TEST_F(SyncCommandsTest, APolicyOfZeroDaysLocksNothingAndOfZeroSavedOnlyLocksItOff) {
  set_number(PolicyValueName::kSyncHistoryDays, 0);
  set_flag(PolicyValueName::kSyncSavedOnly, false);
  const ordered_json v = view("sync_set_history_days", {{"days", 14}});
  EXPECT_EQ(v["historyDays"], 14);
  EXPECT_EQ(v["historyDaysLocked"], false);
  EXPECT_EQ(v["savedOnly"], false);
  EXPECT_EQ(v["savedOnlyLocked"], true);
}

TEST_F(SyncCommandsTest, ArgumentsOfTheWrongKindRunNothing) {
  struct Case {
    const char* command;
    ordered_json args;
    const char* key;
  };
  const Case cases[] = {
      {"sync_set_history_days", {{"days", 7.5}}, "days"},
      {"sync_set_history_days", {{"days", "7"}}, "days"},
      {"sync_set_history_days", {{"days", -1}}, "days"},
      {"sync_set_history_days", {{"days", 4294967296}}, "days"},
      {"sync_set_paused", ordered_json::object(), "paused"},
      {"sync_set_saved_only", {{"on", 1}}, "on"},
      {"sync_unpair", {{"deviceId", 5}}, "deviceId"},
      {"sync_join_pairing", ordered_json::object(), "code"},
      {"sync_join_pairing", {{"code", "123456"}, {"device", 1}}, "device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::string prefix = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    EXPECT_EQ(error(c.command, c.args).rfind(prefix, 0), 0u);
  }
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(settings_->current_settings(), AppSettings{});
}

TEST_F(SyncCommandsTest, PausingStopsSyncTwiceOverAndResumingStartsOneService) {
  start();
  desk_shows_code();
  ordered_json v = view("sync_set_paused", {{"paused", true}});
  EXPECT_FALSE(running());
  EXPECT_EQ(v["isPaused"], true);
  EXPECT_EQ(v["pairing"], nullptr);
  EXPECT_EQ(v["showingCode"], ordered_json::array()) << "the found devices go with the stop";
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));
  EXPECT_EQ(view("sync_set_paused", {{"paused", true}}), v) << "the same view";
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));

  v = view("sync_set_paused", {{"paused", false}});
  EXPECT_EQ(v["isPaused"], false);
  rt.advance(1s);
  ASSERT_TRUE(running()) << "the start runs in the background";
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "sync:changed", "sync:changed"}));
  const auto node = own_node();
  view("sync_set_paused", {{"paused", false}});
  rt.advance(1s);
  EXPECT_EQ(own_node(), node) << "no second service";
  EXPECT_EQ(take_events(), (std::vector<std::string>{"settings:changed", "sync:changed"}));
}

TEST_F(SyncCommandsTest, AResumeWhoseStartFailsEndsWithAViewThatSaysSo) {
  view("sync_set_paused", {{"paused", true}});
  store_.exec("INSERT INTO sync_identity (id, device_id, private_key) VALUES (1, 'id', ?)",
              {SqlValue::blob(*store_.cipher().encrypt(Bytes(31, 1)))});
  take_events();
  const ordered_json v = view("sync_set_paused", {{"paused", false}});
  EXPECT_EQ(v["startFailed"], false) << "the answer shows the state before the start ended";
  rt.advance(1s);
  EXPECT_FALSE(running());
  EXPECT_EQ(last_event("sync:changed")["startFailed"], true);
}

TEST_F(SyncCommandsTest, UnpairingDeletesTheRowAnUnknownIdIsNoError) {
  store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('phone', zeroblob(32), ?, 1, 1)",
              {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Phone","os":"Android"})"))});
  reload_paired_devices(*lan_->paired_devices, *store_.shared_store());
  EXPECT_EQ(view("sync_view")["devices"].size(), 1u);
  EXPECT_EQ(view("sync_unpair", {{"deviceId", std::string(1 << 20, 'x')}})["devices"].size(), 1u);
  EXPECT_EQ(take_events(), std::vector<std::string>{"sync:changed"});
  const ordered_json v = view("sync_unpair", {{"deviceId", "phone"}});
  EXPECT_EQ(v["devices"], ordered_json::array());
  EXPECT_EQ(paired_rows(), 0);
  EXPECT_EQ(take_events(), std::vector<std::string>{"sync:changed"});
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

// Joining the desk, which shows the code 123456 on the network.
class SyncJoinTest : public SyncCommandsTest {
 protected:
  void SetUp() override {
    SyncCommandsTest::SetUp();
    start();
    offer_ = sync_lan::testing::open_code_offer(*desk.node, "123456");
  }
  ordered_json join(std::string code, std::optional<std::string> device = std::nullopt) {
    ordered_json args{{"code", std::move(code)}};
    if (device) args["device"] = *device;
    return args;
  }
  std::string desk_endpoint() const { return node_endpoint_id(*desk.node); }
  bool tried(const std::string& code) {
    std::lock_guard lock(lan_->tried_codes_lock);
    return lan_->tried_pairing_codes.contains(code);
  }

  sync_lan::testing::CodeOffer offer_;
};

TEST_F(SyncJoinTest, TheCodeTypedWithSpacesPairsStoresTheDeskAndOpensASession) {
  desk_shows_code();
  desk_knows_us();
  const ordered_json v = view("sync_join_pairing", join(" 123 456 "));
  ASSERT_EQ(v["devices"].size(), 1u);
  EXPECT_EQ(v["devices"][0]["id"], "desk-id");
  EXPECT_EQ(v["devices"][0]["status"], "connected");
  EXPECT_EQ(v["showingCode"], ordered_json::array()) << "a paired device is no candidate";
  // The join's own "sync:changed", and the session's opening, which the node's events tell again.
  EXPECT_EQ(take_events(), (std::vector<std::string>{"sync:paired", "sync:changed", "sync:changed"}));
  EXPECT_EQ(last_event("sync:paired"), ordered_json::parse(R"({"id":"desk-id","name":"desk-id name"})"));
  EXPECT_EQ(paired_rows(), 1);
  auto offered = finish(offer_.outcome->receive());
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->info.id, own_node()->device_id);
  EXPECT_TRUE(tried("123456")) << "a code stays tried after a success";
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "codeUsed");
}

TEST_F(SyncJoinTest, ASessionThatDoesNotOpenLeavesTheDevicePairedAndOffline) {
  desk_shows_code();
  ::qm::testing::LogCapture logs;
  const ordered_json v = view("sync_join_pairing", join("123456"));
  ASSERT_EQ(v["devices"].size(), 1u);
  EXPECT_EQ(v["devices"][0]["status"], "offline");
  EXPECT_EQ(take_events(), (std::vector<std::string>{"sync:paired", "sync:changed"}));
  EXPECT_TRUE(logs.contains("sync: the new device is not reachable yet"));
}

TEST_F(SyncJoinTest, TheChoiceOfDeviceAndItsRefusals) {
  EXPECT_EQ(error("sync_join_pairing", join("12345")), "codeInvalid");
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "codeNoDevice");
  EXPECT_FALSE(tried("123456")) << "nothing was dialed";
  desk_shows_code();
  {
    std::lock_guard lock(lan_->discovered_lock);
    lan_->discovered_devices["laptop-id"] = {std::string(64, 'a'), {{"192.168.1.77", 4000}}, "Laptop", true};
  }
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "chooseDevice");
  EXPECT_EQ(error("sync_join_pairing", join("123456", "")), "codeNoDevice");
  EXPECT_EQ(error("sync_join_pairing", join("123456", "Desk")), "codeNoDevice") << "a name is no id";
  EXPECT_FALSE(tried("123456"));
  EXPECT_TRUE(view("sync_join_pairing", join("123456", desk_endpoint()))["devices"].size() == 1u);
}

TEST_F(SyncJoinTest, APairedDeviceShowingACodeIsNoCandidate) {
  store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at) VALUES ('desk-id', zeroblob(32), ?, 0, 1)",
              {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Desk","os":"Linux"})"))});
  reload_paired_devices(*lan_->paired_devices, *store_.shared_store());
  desk_shows_code();
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "codeNoDevice");
}

TEST_F(SyncJoinTest, AWrongCodeIsUsedUpAndAnUnreachableDeviceFreesTheCode) {
  desk_shows_code();
  EXPECT_EQ(error("sync_join_pairing", join("654321")), "codeNotAccepted");
  EXPECT_EQ(error("sync_join_pairing", join("654 321")), "codeUsed");
  EXPECT_EQ(paired_rows(), 0);

  // The desk's wrong try replaced its code; it shows 123456 again for the test.
  offer_ = sync_lan::testing::open_code_offer(*desk.node, "123456");
  net.refuse_connections(kDeskIp, true);
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "deviceUnreachable");
  EXPECT_FALSE(tried("123456"));
  net.refuse_connections(kDeskIp, false);
  EXPECT_EQ(view("sync_join_pairing", join("123456"))["devices"].size(), 1u);
}

TEST_F(SyncJoinTest, TwoJoinsAtOnceWithOneCodeDialOnce) {
  desk_shows_code();
  auto first = shell_.invoke("settings", "sync_join_pairing", join("123456"));
  auto second = shell_.invoke("settings", "sync_join_pairing", join("123456"));
  for (int i = 0; i < 600 && !(first.answer() && second.answer()); ++i) rt.advance(100ms);
  ASSERT_TRUE(first.answer() && second.answer());
  EXPECT_TRUE(first.answer()->ok) << first.answer()->text;
  EXPECT_EQ(*second.answer(), Answer::failure("codeUsed"));
}

TEST_F(SyncJoinTest, ADeviceThatWouldTakeAnothersPlaceIsRefusedWithNoSession) {
  // Another device is stored behind the desk's endpoint with another key.
  store_.exec("INSERT INTO sync_devices (id, public_key, shown, kind, paired_at, endpoint_id) "
              "VALUES ('old', zeroblob(32), ?, 0, 1, ?)",
              {SqlValue::blob(*store_.cipher().encrypt_text(R"({"name":"Old","os":"Linux"})")),
               SqlValue::text(desk_endpoint())});
  reload_paired_devices(*lan_->paired_devices, *store_.shared_store());
  desk_shows_code();
  desk_knows_us();
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "sync.alreadyPaired");
  EXPECT_EQ(connected_device_ids(*own_node()), std::vector<std::string>{});
  EXPECT_EQ(paired_rows(), 1);
}

TEST_F(SyncJoinTest, WhilePausedACodeIsCheckedAndNothingElse) {
  view("sync_set_paused", {{"paused", true}});
  EXPECT_EQ(error("sync_join_pairing", join("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16")), "codeInvalid");
  EXPECT_EQ(error("sync_join_pairing", join("123456")), "sync is not running");
  EXPECT_FALSE(tried("123456"));
}

}  // namespace
}  // namespace qm::app

namespace qm::app {
namespace {

// Both computers run the program's sync: the other one offers a pairing as its page would begin
// one, and this one joins with the code it shows.
class SyncJoinOfferTest : public SyncCommandsTest {
 protected:
  void SetUp() override {
    SyncCommandsTest::SetUp();
    start();
    other_parts_->runtime = &rt;
    other_parts_->transport = &net.host(kOtherIp);
    other_parts_->mdns_link = app::testing::memory_mdns(std::make_shared<sync_lan::discovery::MemoryLan>(), kOtherIp);
    other_parts_->store = other_store_.shared_store();
    other_parts_->settings = [] { return AppSettings{}; };
    other_parts_->policy = policy_;
    other_parts_->shell = &other_shell_;
    other_parts_->default_relay_url = kRelay;
    other_parts_->clock = other_store_.shared_clock();
    other_parts_->route_address = [] { return std::optional<std::string>(kOtherIp); };
    finish(run_sync_lan(other_lan_, other_parts_));
  }
  void TearDown() override {
    stop_sync(*other_lan_);
    SyncCommandsTest::TearDown();
  }
  std::shared_ptr<sync_lan::SyncNode> other_node() {
    std::lock_guard lock(other_lan_->running_lock);
    return other_lan_->running ? other_lan_->running->node.node() : nullptr;
  }

  static constexpr const char* kOtherIp = "192.168.1.12";
  qm::testing::OpenStore other_store_;
  std::shared_ptr<SyncLan> other_lan_ = std::make_shared<SyncLan>();
  std::shared_ptr<SyncServiceParts> other_parts_ = std::make_shared<SyncServiceParts>();
  HeadlessShell other_shell_;
};

TEST_F(SyncJoinOfferTest, BothComputersKeepEachOtherAndTheSessionOpens) {
  ASSERT_TRUE(other_node());
  auto offered = begin_pairing_offer(other_parts_, other_lan_);
  ASSERT_TRUE(offered) << offered.error();
  ASSERT_TRUE(offered->pairing);
  {
    std::lock_guard lock(lan_->discovered_lock);
    lan_->discovered_devices[other_node()->device_id] = {node_endpoint_id(*other_node()),
                                                         other_node()->endpoint->sockets(), "Other", true};
  }
  const ordered_json v = view("sync_join_pairing", {{"code", offered->pairing->code}});
  ASSERT_EQ(v["devices"].size(), 1u);
  EXPECT_EQ(v["devices"][0]["id"], other_node()->device_id);
  EXPECT_EQ(v["devices"][0]["status"], "connected");
  rt.advance(1s);
  EXPECT_EQ(other_store_.integer("SELECT count(*) FROM sync_devices WHERE id = ?",
                                 {SqlValue::text(own_node()->device_id)}),
            1)
      << "the offering computer kept this one";
  EXPECT_FALSE(build_sync_view(*other_lan_, AppSettings{}, *policy_).pairing) << "its offer ended";
  EXPECT_EQ(connected_device_ids(*other_node()), std::vector<std::string>{own_node()->device_id});
}

}  // namespace
}  // namespace qm::app
