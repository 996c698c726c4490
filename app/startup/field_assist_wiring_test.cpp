#include "app/startup/field_assist_wiring.h"

#include <gtest/gtest.h>

#include "app/bridge/bridge_record.h"

#include "app/field_assist/field_assist_record.h"
#include "app/state/app_state.h"

namespace qm::app {
namespace {

class NoonClock final : public Clock {
 public:
  TimeMs now_ms() const override { return 1'714'478'400'000; }
};

WatchedField watched_in(std::string process, std::optional<std::string> domain = std::nullopt) {
  WatchedField entry;
  entry.target.process = std::move(process);
  entry.target.domain = std::move(domain);
  entry.target.fingerprint.control = FieldControl::Edit;
  return entry;
}

TEST(FieldWatchCallbacks, AskTheWatchListInForce) {
  auto record = std::make_shared<FieldAssistRecord>();
  const std::weak_ptr<FieldAssistRecord> weak = record;
  NoonClock clock;
  FocusedField field;
  field.process_name = "mailer.exe";
  EXPECT_FALSE(field_watch_app_assigned(weak, "mailer", FieldControl::Edit)) << "an empty list";
  EXPECT_FALSE(field_watch_field_assigned(weak, clock, field)) << "an empty list";

  record->watched_fields = std::make_shared<const std::vector<WatchedField>>(
      std::vector<WatchedField>{watched_in("Mailer"), watched_in("chrome", "example.com")});
  EXPECT_TRUE(field_watch_app_assigned(weak, "mailer", FieldControl::Edit));
  EXPECT_FALSE(field_watch_app_assigned(weak, "mailer", FieldControl::Document)) << "another kind of field";
  EXPECT_TRUE(field_watch_app_assigned(weak, "firefox", FieldControl::Edit)) << "a page field: any browser";
  EXPECT_FALSE(field_watch_app_assigned(weak, "editor", FieldControl::Edit));
  EXPECT_FALSE(field_watch_extension_active(nullptr, 42)) << "no bridge";

  record.reset();
  EXPECT_FALSE(field_watch_app_assigned(weak, "mailer", FieldControl::Edit)) << "field assist gone";
  field_watch_send(weak, platform::FieldWatchEvent{platform::FieldWatchEvent::NoField{}});  // dropped, no failure
}

TEST(FieldWatchCallbacks, TheExtensionServesABrowserWhoseConnectionShowsAUsableTab) {
  BridgeRecord bridge;
  const struct {
    const char* what;
    bool focused;
    std::optional<browser_protocol::TabState> tab;
    bool serves;
  } rows[] = {
      {"no tab reported yet", true, std::nullopt, false},
      {"a tab the extension may not read", true, browser_protocol::TabState{false, "example.com", false}, false},
      {"an incognito tab", true, browser_protocol::TabState{true, "example.com", true}, false},
      {"a window without the focus", false, browser_protocol::TabState{true, "example.com", false}, false},
      {"a permitted tab in the focused window", true, browser_protocol::TabState{true, "example.com", false}, true},
  };
  std::uint64_t id = 0;
  for (const auto& row : rows) {
    ConnectionEntry entry;
    entry.browser_pid = 42;
    entry.window_focused = row.focused;
    entry.tab = row.tab;
    bridge.insert_connection(++id, entry, std::make_shared<MessageQueue>());
    EXPECT_EQ(field_watch_extension_active(&bridge, 42), row.serves) << row.what;
    EXPECT_FALSE(field_watch_extension_active(&bridge, 43)) << "another process: " << row.what;
    bridge.remove_connection(id);
  }
}

TEST(FieldWatchCallbacks, TheGateIsClosedWithoutTheStateAndFollowsThePolicy) {
  EXPECT_FALSE(field_watch_gate({}));
  auto state = std::make_shared<AppState>();
  EXPECT_TRUE(field_watch_gate(state));
  state->policy_flag = [](std::string_view name) -> std::optional<bool> { return name == "DisableFieldAssignments"; };
  EXPECT_FALSE(field_watch_gate(state));
}

TEST(FieldWatchCallbacks, NewsReachesTheFieldAssistChannelUntilItCloses) {
  auto record = std::make_shared<FieldAssistRecord>();
  field_watch_send(record, platform::FieldWatchEvent{platform::FieldWatchEvent::NoField{}});
  record->events->close();
  field_watch_send(record, platform::FieldWatchEvent{platform::FieldWatchEvent::NoField{}});
  auto first = record->events->receive();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<assist_event::FieldNews>(*first));
  EXPECT_FALSE(record->events->receive());
}

}  // namespace
}  // namespace qm::app
