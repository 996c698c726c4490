#include "app/windows/notice/toast.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/capture/discard_notice.h"
#include "base/json/write.h"

namespace qm::app {
namespace {

std::string text(const Toast& toast) { return json::write_compact(serialize_toast(toast)); }

TEST(ToastTest, ARefusedCopyIsToldByItsKindWithALinkToThePrivacySettings) {
  struct Row {
    RefusalKind kind;
    std::string app;
    std::optional<std::string> rule;
    std::string expected;
  };
  const Row rows[] = {
      {RefusalKind::MarkedPrivate, "KeePass", {},
       R"({"key":"toast.discardedMarkedPrivateBy","args":{"app":"KeePass"},"settingsLink":{"section":"privacy","intent":"showMarkedPrivate"}})"},
      {RefusalKind::MarkedPrivate, "", {},
       R"({"key":"toast.discardedMarkedPrivate","settingsLink":{"section":"privacy","intent":"showMarkedPrivate"}})"},
      {RefusalKind::ExcludedApp, "Banking", {},
       R"({"key":"toast.discardedExcludedApp","args":{"app":"Banking"},"settingsLink":{"section":"privacy","intent":"showExcludedApps"}})"},
      {RefusalKind::ExcludedApp, "", {},
       R"({"key":"toast.discardedExcludedApp","args":{"app":""},"settingsLink":{"section":"privacy","intent":"showExcludedApps"}})"},
      {RefusalKind::ExcludedSite, "Firefox", {},
       R"({"key":"toast.discardedExcludedSite","args":{"app":"Firefox"},"settingsLink":{"section":"privacy","intent":"showExcludedSites"}})"},
      {RefusalKind::ExcludedSite, "", {},
       R"({"key":"toast.discardedExcludedSiteUnnamed","settingsLink":{"section":"privacy","intent":"showExcludedSites"}})"},
      {RefusalKind::Rule, "Editor", std::string("IBAN"),
       R"({"key":"toast.discardedRule","args":{"rule":"IBAN"},"settingsLink":{"section":"privacy","intent":"showRules"}})"},
      {RefusalKind::Rule, "Editor", std::string(""),
       R"({"key":"toast.discardedRule","args":{"rule":""},"settingsLink":{"section":"privacy","intent":"showRules"}})"},
      {RefusalKind::Rule, "Editor", {},
       R"({"key":"toast.discardedRuleUnnamed","settingsLink":{"section":"privacy","intent":"showRules"}})"},
      {RefusalKind::TooLarge, "Editor", {}, R"({"key":"toast.discardedTooLarge"})"},
  };
  for (const Row& row : rows) {
    const Toast toast = discarded_clip_toast({row.app, row.rule, row.kind});
    EXPECT_EQ(text(toast), row.expected);
    EXPECT_FALSE(toast.action_label);
    EXPECT_FALSE(toast.put_back);
  }
}

TEST(ToastTest, MembersAreWrittenInTheirOrderAndOnlyWhenPresent) {
  struct Row {
    Toast toast;
    std::string expected;
  };
  const Row rows[] = {
      {{"toast.copyFailed"}, R"({"key":"toast.copyFailed"})"},
      {{"toast.queuePutBackOffer", nullptr, {}, std::string("toast.undo"), 42},
       R"({"key":"toast.queuePutBackOffer","actionLabel":"toast.undo","putBack":42})"},
      {{"toast.hotkeyConflict", toast_args({{"hotkey", "Ctrl+Q"}}),
        SettingsLink{ToastSection::Browser, SettingsIntent::ShowTriggers, std::string("Firefox")}},
       R"({"key":"toast.hotkeyConflict","args":{"hotkey":"Ctrl+Q"},"settingsLink":{"section":"browser","intent":"showTriggers","browser":"Firefox"}})"},
      {{"toast.x", nullptr, SettingsLink{ToastSection::Transfer, {}, {}}},
       R"({"key":"toast.x","settingsLink":{"section":"transfer"}})"},
  };
  for (const Row& row : rows) EXPECT_EQ(text(row.toast), row.expected);
}

TEST(ToastTest, AnActionIsALinkAPutBackOrTheHotkeyConflictsHelp) {
  EXPECT_FALSE(toast_has_action({"toast.copyFailed"}));
  EXPECT_TRUE(toast_has_action({"toast.hotkeyConflict"}));
  EXPECT_TRUE(toast_has_action({"toast.x", nullptr, {}, {}, 0}));
  EXPECT_TRUE(toast_has_action(discarded_clip_toast({"Editor", {}, RefusalKind::ExcludedApp})));
  EXPECT_FALSE(toast_has_action(discarded_clip_toast({"Editor", {}, RefusalKind::TooLarge})));
}

TEST(ToastTest, NamesOfAnyLengthAndScriptStayValidJson) {
  const std::string long_name(5000, 'x');
  for (const std::string& name : {std::string("東京\xF0\x9F\x93\x8B \"quoted\" \\ back"), std::string("bad \xC3 byte"),
                                  std::string("ctrl\x01\n"), long_name}) {
    const std::string written = text(discarded_clip_toast({name, {}, RefusalKind::ExcludedApp}));
    EXPECT_TRUE(nlohmann::ordered_json::accept(written)) << written.substr(0, 80);
  }
}

}  // namespace
}  // namespace qm::app
