#include "app/commands/settings/settings_payload.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/program_commands.h"
#include "app/dispatch/dispatch.h"
#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/json/write.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/settings/settings_writer.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/autostart/autostart_entry.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class TablePolicy final : public PolicyReader {
 public:
  std::map<PolicyValueName, PolicyValue> values;
  PolicyValue policy_value(PolicyValueName name) const override {
    auto it = values.find(name);
    return it == values.end() ? PolicyValue{} : it->second;
  }
};

// A record as the builder would meet it, kept as given: the rows include texts that the file's
// normalisation would replace, as an older or hand-edited file can hold until it is saved again.
class RecordAsGiven final : public SettingsStore {
 public:
  AppSettings record;
  AppSettings current_settings() const override { return record; }
  std::expected<bool, SettingsError> load_settings() override { return false; }
  std::expected<void, SettingsError> store_settings(AppSettings settings) override {
    record = std::move(settings);
    return {};
  }
  void subscribe_settings(std::shared_ptr<const SettingsListener>) override {}
  std::expected<AppSettings, SettingsError> update_settings(const std::function<void(AppSettings&)>& change) override {
    change(record);
    return record;
  }
};

// The payload over a real settings.json, a policy table, the stand-in's registry for the
// autostart entry, and the settings application's state.
class SettingsPayloadTest : public ::testing::Test {
 public:
  SettingsPayloadTest() {
    desktop_.processes().set_own_image_path("C:\\Program Files\\Quillmere\\Quillmere.exe");
    state_->settings = store_;
    state_->platform = std::make_shared<PlatformServices>();
    state_->platform->policy = policy_;
    state_->platform->autostart = std::make_shared<platform::AutostartEntry>(desktop_.registry(), desktop_.processes());
  }

  void store(const std::function<void(AppSettings&)>& change) {
    AppSettings s;
    change(s);
    ASSERT_TRUE(store_->store_settings(s));
  }

  void switch_autostart_off_in_task_manager() {
    desktop_.registry().set_string(os::kHkeyCurrentUser, platform::kRunKey, platform::kAutostartValueName,
                                   "\"C:\\Program Files\\Quillmere\\Quillmere.exe\" --minimized");
    desktop_.registry().set_value(os::kHkeyCurrentUser, platform::kStartupApprovedKey, platform::kAutostartValueName,
                                  os::kRegBinary, Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }

  ordered_json payload() {
    auto text = serialize_settings_payload(build_settings_payload(*state_, apply_.get()));
    EXPECT_TRUE(text);
    return ordered_json::parse(text.value_or("null"));
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::shared_ptr<JsonSettingsStore> store_ =
      std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
  std::shared_ptr<TablePolicy> policy_ = std::make_shared<TablePolicy>();
  std::shared_ptr<SettingsApplyRecord> apply_ = std::make_shared<SettingsApplyRecord>();
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
};

TEST_F(SettingsPayloadTest, DefaultsAreWrittenByteForByteInTheirOrder) {
  const std::string settings = json::write_compact(settings_to_json(store_->current_settings()));
  const std::string want =
      R"({"applied":false,"settings":)" + settings +
      R"(,"managed":[],"hotkeyParts":["Win","V"],"pasteNextHotkeyParts":["Ctrl","Shift","V"],)"
      R"("copyToQueueHotkeyParts":["Ctrl","Shift","C"],"cutToQueueHotkeyParts":["Ctrl","Shift","X"],)"
      R"("openMainHotkeyParts":[],"fieldSearchHotkeyParts":[],"clipboardQuickHotkeyParts":["Alt","Shift","V"],)"
      R"("fieldAcceptKeyParts":["Tab"],"fieldToggleKeyParts":["Ctrl","Space"],"screenReader":false,)"
      R"("systemBackdrop":false,"winV":{"route":"off","explorerRestartPending":false},"hotkeyConflicts":[],)"
      R"("managedExcludedApps":[],"ruleTemplates":[)";
  std::string templates;
  for (const auto& t : rule_templates())
    templates += (templates.empty() ? "" : ",") + ordered_json{{"id", t.id}, {"pattern", t.pattern}}.dump();
  const std::string tail =
      R"(],"recoveredHistory":null,"retentionDays":null,"keyDefaults":{"hotkey":"Win+V",)"
      R"("pasteNextHotkey":"Ctrl+Shift+V","copyToQueueHotkey":"Ctrl+Shift+C","cutToQueueHotkey":"Ctrl+Shift+X",)"
      R"("openMainHotkey":"","fieldSearchHotkey":"","clipboardQuickHotkey":"Alt+Shift+V","fieldAcceptKey":"Tab",)"
      R"("fieldToggleKey":"Ctrl+Space"},"settingTriggers":[{"owner":"fieldSearch","text":"qqq","ignoreCase":true}]})";
  EXPECT_EQ(serialize_settings_payload(build_settings_payload(*state_, apply_.get())), want + templates + tail);
}

TEST_F(SettingsPayloadTest, RuleTemplatesAreTheSixBuiltInPatternsInOrder) {
  std::vector<std::string> ids;
  const ordered_json view = payload();
  for (const auto& t : view["ruleTemplates"]) ids.push_back(t["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"creditCard", "iban", "email", "apiKey", "jwt", "password"}));
}

struct PayloadCase {
  const char* what;
  std::function<void(AppSettings&)> settings;
  std::function<void(SettingsPayloadTest&)> around;
  const char* key;
  const char* want;  // the key's value, compact
};

void applied_with_nothing_registered(SettingsPayloadTest& t);

class PayloadCases : public SettingsPayloadTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadCases, KeyReads) {
  const PayloadCase& c = GetParam();
  auto given = std::make_shared<RecordAsGiven>();
  if (c.settings) c.settings(given->record);
  state_->settings = given;
  if (c.around) c.around(*this);
  EXPECT_EQ(payload()[c.key].dump(), c.want) << c.what;
}

const auto kNoChange = std::function<void(AppSettings&)>{};
const auto kNothingAround = std::function<void(SettingsPayloadTest&)>{};

// What the table's rows set around the stored record.
struct PayloadRowAccess {
  static void applied(SettingsPayloadTest& t, SettingsApplyRecord::RegisteredBinding binding) {
    t.apply_->set_applied();
    t.apply_->set_registered_binding(std::move(binding));
  }
  static void policy(SettingsPayloadTest& t, PolicyValueName name, PolicyValue value) { t.policy_->values[name] = value; }
  static void build(SettingsPayloadTest& t, std::uint32_t build) {
    t.state_->theme_readers.windows_build = [build] { return build; };
  }
  static SettingsApplyRecord& apply(SettingsPayloadTest& t) { return *t.apply_; }
  static AppState& state(SettingsPayloadTest& t) { return *t.state_; }
};

std::optional<Hotkey> nothing_registered(HotkeySlotId) { return std::nullopt; }

void applied_with_nothing_registered(SettingsPayloadTest& t) { PayloadRowAccess::applied(t, nothing_registered); }

// Every slot holds Ctrl+Z (no default's chord), except the one given, which holds nothing.
SettingsApplyRecord::RegisteredBinding all_but(HotkeySlotId missing) {
  return [missing](HotkeySlotId slot) -> std::optional<Hotkey> {
    if (slot == missing) return std::nullopt;
    return Hotkey{"Z", kModCtrl};
  };
}

// Each slot holds the chord given for it, by slot id; "" holds nothing.
SettingsApplyRecord::RegisteredBinding holding(std::array<const char*, 7> texts) {
  return [texts](HotkeySlotId slot) { return parse_hotkey(texts[static_cast<std::size_t>(slot)]); };
}
constexpr std::array<const char*, 7> kDefaultChords = {"Win+V", "Ctrl+Shift+V", "Ctrl+Shift+C", "Ctrl+Shift+X",
                                                       "",      "",             "Alt+Shift+V"};

INSTANTIATE_TEST_SUITE_P(
    Rows, PayloadCases,
    ::testing::Values(
        PayloadCase{"not applied yet: no conflicts even with nothing registered", kNoChange,
                    [](auto& t) {
                      PayloadRowAccess::apply(t).set_registered_binding(nothing_registered);
                    },
                    "hotkeyConflicts", "[]"},
        PayloadCase{"applied, nothing registered: every slot that wants a chord, popup never",
                    [](AppSettings& s) { s.open_main_hotkey = "Ctrl+Alt+M"; }, applied_with_nothing_registered,
                    "hotkeyConflicts", R"(["pasteNext","copyToQueue","cutToQueue","openMain","clipboardQuick"])"},
        PayloadCase{"applied, each slot holding its wanted chord: no conflicts", kNoChange,
                    [](auto& t) {
                      PayloadRowAccess::applied(t, holding(kDefaultChords));
                    },
                    "hotkeyConflicts", "[]"},
        PayloadCase{"a chord held with other modifiers is a conflict", kNoChange,
                    [](auto& t) {
                      PayloadRowAccess::applied(
                          t, holding({"Win+V", "Ctrl+Alt+V", "Ctrl+Shift+C", "Ctrl+Shift+X", "", "", "Alt+Shift+V"}));
                    },
                    "hotkeyConflicts", R"(["pasteNext"])"},
        PayloadCase{"while a hotkey is recorded: no conflicts", kNoChange,
                    [](auto& t) {
                      applied_with_nothing_registered(t);
                      PayloadRowAccess::apply(t).set_hotkey_recording(true);
                    },
                    "hotkeyConflicts", "[]"},
        PayloadCase{"while a field key is recorded: no conflicts", kNoChange,
                    [](auto& t) {
                      applied_with_nothing_registered(t);
                      PayloadRowAccess::apply(t).set_field_key_recording(true);
                    },
                    "hotkeyConflicts", "[]"},
        PayloadCase{"field search by trigger: its unregistrable hotkey is no conflict",
                    [](AppSettings& s) {
                      s.field_search_hotkey = "Ctrl+Alt+F";
                      s.field_search_mode = FieldSearchMode::Trigger;
                    },
                    [](auto& t) { PayloadRowAccess::applied(t, all_but(HotkeySlotId::FieldSearch)); }, "hotkeyConflicts",
                    R"(["pasteNext","copyToQueue","cutToQueue","clipboardQuick"])"},
        PayloadCase{"field search by both: its missing hotkey is a conflict",
                    [](AppSettings& s) {
                      s.field_search_hotkey = "Ctrl+Alt+F";
                      s.field_search_mode = FieldSearchMode::Both;
                    },
                    [](auto& t) {
                      PayloadRowAccess::applied(t, holding(kDefaultChords));
                    },
                    "hotkeyConflicts", R"(["fieldSearch"])"},
        PayloadCase{"triggers disabled by policy: the field search slot is not visited",
                    [](AppSettings& s) {
                      s.field_search_hotkey = "Ctrl+Alt+F";
                      s.field_search_mode = FieldSearchMode::Hotkey;
                    },
                    [](auto& t) {
                      PayloadRowAccess::applied(t, holding(kDefaultChords));
                      PayloadRowAccess::policy(t, PolicyValueName::kDisableTriggers, {PolicyValue::Flag{true}});
                    },
                    "hotkeyConflicts", "[]"},
        PayloadCase{"an empty popup hotkey is one empty part", [](AppSettings& s) { s.hotkey = ""; }, kNothingAround,
                    "hotkeyParts", R"([""])"},
        PayloadCase{"a popup hotkey without a key stays as written", [](AppSettings& s) { s.hotkey = "Ctrl+"; },
                    kNothingAround, "hotkeyParts", R"(["Ctrl+"])"},
        PayloadCase{"modifiers in the order Win, Ctrl, Alt, Shift", [](AppSettings& s) { s.hotkey = "shift+strg+win+q"; },
                    kNothingAround, "hotkeyParts", R"(["Win","Ctrl","Shift","Q"])"},
        PayloadCase{"an empty paste-next hotkey has no parts", [](AppSettings& s) { s.paste_next_hotkey = ""; },
                    kNothingAround, "pasteNextHotkeyParts", "[]"},
        PayloadCase{"the field-search parts whatever the mode",
                    [](AppSettings& s) {
                      s.field_search_hotkey = "Ctrl+Alt+F";
                      s.field_search_mode = FieldSearchMode::Trigger;
                    },
                    kNothingAround, "fieldSearchHotkeyParts", R"(["Ctrl","Alt","F"])"},
        PayloadCase{"an accept key of SPACE with blanks is Space", [](AppSettings& s) { s.field_accept_key = " SPACE "; },
                    kNothingAround, "fieldAcceptKeyParts", R"(["Space"])"},
        PayloadCase{"an unreadable accept key reads as Tab", [](AppSettings& s) { s.field_accept_key = "Ctrl+"; },
                    kNothingAround, "fieldAcceptKeyParts", R"(["Tab"])"},
        PayloadCase{"an unreadable toggle key reads as Ctrl+Space", [](AppSettings& s) { s.field_toggle_key = "nope"; },
                    kNothingAround, "fieldToggleKeyParts", R"(["Ctrl","Space"])"},
        PayloadCase{"field search by hotkey claims no trigger",
                    [](AppSettings& s) {
                      s.field_search_mode = FieldSearchMode::Hotkey;
                      s.field_search_trigger = "qqq";
                    },
                    kNothingAround, "settingTriggers", "[]"},
        PayloadCase{"a trigger is claimed trimmed, ignoring case",
                    [](AppSettings& s) {
                      s.field_search_mode = FieldSearchMode::Both;
                      s.field_search_trigger = " ;ab ";
                    },
                    kNothingAround, "settingTriggers", R"([{"owner":"fieldSearch","text":";ab","ignoreCase":true}])"},
        PayloadCase{"a trigger too short claims nothing", [](AppSettings& s) { s.field_search_trigger = "q"; },
                    kNothingAround, "settingTriggers", "[]"},
        PayloadCase{"no policy values: nothing managed", kNoChange, kNothingAround, "managed", "[]"},
        PayloadCase{"a retention of 0 days is listed as managed",
                    kNoChange,
                    [](auto& t) { PayloadRowAccess::policy(t, PolicyValueName::kMaxRetentionDays, {PolicyValue::Number{0}}); },
                    "managed", R"(["maxRetentionDays"])"},
        PayloadCase{"a retention of 0 days sets no limit", kNoChange,
                    [](auto& t) { PayloadRowAccess::policy(t, PolicyValueName::kMaxRetentionDays, {PolicyValue::Number{0}}); },
                    "retentionDays", "null"},
        PayloadCase{"a retention of 30 days", kNoChange,
                    [](auto& t) { PayloadRowAccess::policy(t, PolicyValueName::kMaxRetentionDays, {PolicyValue::Number{30}}); },
                    "retentionDays", "30"},
        PayloadCase{"managed values in table order", kNoChange,
                    [](auto& t) {
                      PayloadRowAccess::policy(t, PolicyValueName::kSyncHiddenClips, {PolicyValue::Flag{false}});
                      PayloadRowAccess::policy(t, PolicyValueName::kUpdateMode, {PolicyValue::Text{"it"}});
                      PayloadRowAccess::policy(t, PolicyValueName::kDisableSync, {PolicyValue::Flag{true}});
                    },
                    "managed", R"(["disableSync","updateMode","syncHiddenClips"])"},
        PayloadCase{"blocked processes as a single text", kNoChange,
                    [](auto& t) {
                      PayloadRowAccess::policy(t, PolicyValueName::kAdditionalBlockedProcesses, {PolicyValue::Text{"vault.exe"}});
                    },
                    "managedExcludedApps", R"(["vault.exe"])"},
        PayloadCase{"Windows build 22621 draws backdrops", kNoChange, [](auto& t) { PayloadRowAccess::build(t, 22621); },
                    "systemBackdrop", "true"},
        PayloadCase{"Windows build 22620 does not", kNoChange, [](auto& t) { PayloadRowAccess::build(t, 22620); },
                    "systemBackdrop", "false"},
        PayloadCase{"the Win+V state", kNoChange,
                    [](auto& t) { PayloadRowAccess::apply(t).set_win_v({WinVRoute::Hook, true}); }, "winV",
                    R"({"route":"hook","explorerRestartPending":true})"},
        PayloadCase{"the folder of the history set aside", kNoChange,
                    [](auto& t) { PayloadRowAccess::state(t).recovered_data_folder = "/data/unreadable-20260101"; },
                    "recoveredHistory", R"("/data/unreadable-20260101")"}));

TEST_F(SettingsPayloadTest, AutostartSwitchedOffInTaskManagerReadsOffWhileTheStoredRecordKeepsIt) {
  store([](AppSettings& s) { s.autostart = true; });
  EXPECT_EQ(payload()["settings"]["autostart"], true);
  switch_autostart_off_in_task_manager();
  EXPECT_EQ(payload()["settings"]["autostart"], false);
  EXPECT_TRUE(store_->current_settings().autostart);
}

TEST_F(SettingsPayloadTest, WithoutTheApplicationStateNothingIsApplied) {
  EXPECT_EQ(serialize_settings_payload(build_settings_payload(*state_, nullptr)),
            serialize_settings_payload(build_settings_payload(*state_, apply_.get())));
}

TEST_F(SettingsPayloadTest, GetSettingsAnswersAndTheChangeEventCarriesTheSameView) {
  HeadlessShell shell;
  RuntimeSource no_runtime = []() -> runtime::Runtime& { throw std::logic_error("get_settings runs inline"); };
  shell.set_invoke_handler(
      [&](Invoke invoke) { return dispatch_command(std::move(invoke), program_command_table(), no_runtime); });
  shell.state().manage(state_);
  shell.state().manage(apply_);
  shell.open_window("popup");
  shell.open_window("settings");
  store([](AppSettings& s) { s.language = UiLanguage::En; });

  const auto answer = shell.invoke("settings", "get_settings", ordered_json::object()).wait();
  ASSERT_TRUE(answer && answer->ok) << (answer ? answer->text : "no answer");
  const std::string want = serialize_settings_payload(build_settings_payload(*state_, apply_.get())).value();
  EXPECT_EQ(answer->text, want);

  emit_settings_changed(shell, *state_, apply_.get());
  const auto sent = shell.delivered();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& d : sent) {
    EXPECT_EQ(d.event, "settings:changed");
    EXPECT_EQ(d.payload, want);
  }
}

}  // namespace
}  // namespace qm::app
