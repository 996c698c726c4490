#include "core/settings/record_readers.h"

#include <gtest/gtest.h>

#include "core/settings/privacy_readers.h"
#include "core/settings/testing/settings_text.h"

namespace qm {
namespace {

using testing::BadMemberCase;
using testing::MemberCase;

constexpr const char* kRepr = "data did not match any variant of untagged enum Repr";

TEST(RecordReaders, ClearMomentsTakeTheirDefaults) {
  auto moments = [](ClearMoments m) { return [m](AppSettings& s) { s.clear_moments = m; }; };
  const MemberCase cases[] = {
      {R"("clearMoments": null)", [](AppSettings&) {}, ""},
      {R"("clearMoments": {"sleep": true})", moments({true, true, false, true, true}), ""},
      {R"("clearMoments": [false])", moments({false, true, false, false, true}), ""},
      {R"("clearMoments": [])", moments({}), ""},
      {R"("clearMoments": {"update": 7})", moments({}), ""},
      {R"("clearMoments": [false, false, true, true, false])", moments({false, false, true, true, false}), ""},
  };
  testing::check_member_cases(cases);
  const BadMemberCase bad[] = {
      {R"("clearMoments": {"quit": null})", "invalid type: null, expected a boolean at line 1 column 30"},
      {R"("clearMoments": [true, true, true, true, true, true])", "trailing characters at line 1 column 52"},
      {R"("clearMoments": "never")", "invalid type: string \"never\", expected struct ClearMoments at line 1 column 24"},
      {R"("clearMoments": true)", "invalid type: boolean `true`, expected struct ClearMoments at line 1 column 21"},
  };
  testing::check_bad_member_cases(bad);
}

TEST(RecordReaders, OwnPositionsNeedTheirMembers) {
  const MemberCase cases[] = {
      {R"("customPosition": {"monitor": "Main", "workArea": [0, 0, 10, 10], "dipX": 10, "dipY": -20})",
       [](AppSettings& s) { s.custom_position = CustomPopupPosition{std::nullopt, "Main", {0, 0, 10, 10}, 10, -20}; }, ""},
      {R"("queueOwnPosition": ["M1", "Main", [0, 0, 10, 10], 1, 2])",
       [](AppSettings& s) { s.queue_own_position = CustomPopupPosition{"M1", "Main", {0, 0, 10, 10}, 1, 2}; }, ""},
      {R"("queueOwnPosition": [null, "Main", [0, 0, 10, 10], 1, 2])",
       [](AppSettings& s) { s.queue_own_position = CustomPopupPosition{std::nullopt, "Main", {0, 0, 10, 10}, 1, 2}; }, ""},
      {R"("customPosition": null)", [](AppSettings&) {}, ""},
  };
  testing::check_member_cases(cases);
  const BadMemberCase bad[] = {
      {R"("customPosition": {"workArea": [0, 0, 10, 10], "dipX": 10, "dipY": -20})",
       "missing field `monitor` at line 1 column 72"},
      {R"("customPosition": {"monitor": "Main", "workArea": [0, 0, 10, 10], "dipX": 10.5, "dipY": -20})",
       "invalid type: floating point `10.5`, expected i32 at line 1 column 79"},
      {R"("customPosition": {"monitor": "Main", "workArea": [0, 0, 10, 10], "dipX": 2147483648, "dipY": 0})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 85"},
      {R"("queueOwnPosition": ["M1", "Main", [0, 0, 10, 10], 1])",
       "invalid length 4, expected struct CustomPopupPosition with 5 elements at line 1 column 54"},
      {R"("customPosition": {"monitorId": 5, "monitor": "Main", "workArea": [0, 0, 1, 1], "dipX": 1, "dipY": 1})",
       "invalid type: integer `5`, expected a string at line 1 column 34"},
  };
  testing::check_bad_member_cases(bad);
}

TEST(RecordReaders, BrowserRecords) {
  const MemberCase cases[] = {
      {R"("browserSeen": {})", [](AppSettings&) {}, ""},
      {R"("browserSeen": {"chrome:Default": {}})", [](AppSettings& s) { s.browser_seen["chrome:Default"] = {}; }, ""},
      {R"("browserSeen": {"b": {"name": "Brave", "lastConnected": -9223372036854775808, "extensionVersion": "2",
          "profileDirs": ["P1", "P2"], "colour": "red"}, "a": ["Arc", 5]})",
       [](AppSettings& s) {
         s.browser_seen["b"] = {"Brave", INT64_MIN, "2", {"P1", "P2"}};
         s.browser_seen["a"] = {"Arc", 5, "", {}};
       },
       ""},
      {R"("browserSeen": {"a": {"name": "old"}, "a": {"name": "new"}})",
       [](AppSettings& s) { s.browser_seen["a"] = {"new", 0, "", {}}; }, ""},
  };
  testing::check_member_cases(cases);
  const BadMemberCase bad[] = {
      {R"("browserSeen": {"a": {"lastConnected": 1.5}})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 43"},
      {R"("browserSeen": {"a": {"name": null}})", "invalid type: null, expected a string at line 1 column 35"},
      {R"("browserSeen": {"a": {"profileDirs": [1]}})", "invalid type: integer `1`, expected a string at line 1 column 40"},
      {R"("browserSeen": null)", "invalid type: null, expected a map at line 1 column 20"},
      {R"("browserSeen": [])", "invalid type: sequence, expected a map at line 1 column 18"},
  };
  testing::check_bad_member_cases(bad);
  // An entry that fails is reported even when a later one with the same key would replace it.
  auto earlier = testing::settings_from_text(R"({"browserSeen": {"a": {"lastConnected": "x"}, "a": {}}})");
  ASSERT_FALSE(earlier);
}

TEST(PrivacyReaders, RulesAreStrictButTheirActionIsLenient) {
  const MemberCase cases[] = {
      {R"("rules": [])", [](AppSettings&) {}, ""},
      {R"("rules": [{"pattern": "\\d+"}])", [](AppSettings& s) { s.rules = {{"\\d+", "", PrivacyAction::Discard}}; }, ""},
      {R"("rules": [{"pattern": "a", "note": "n", "action": "blur", "colour": "red"}])",
       [](AppSettings& s) { s.rules = {{"a", "n", PrivacyAction::Discard}}; },
       "settings value \"blur\" is unknown to this build, using the default: unknown variant `blur`, expected "
       "`discard` or `mask`"},
      {R"("rules": [["a"], ["b", "nb"], ["c", "nc", "mask"], {"pattern": "d", "action": {"mask": null}}])",
       [](AppSettings& s) {
         s.rules = {{"a", "", PrivacyAction::Discard},
                    {"b", "nb", PrivacyAction::Discard},
                    {"c", "nc", PrivacyAction::Mask},
                    {"d", "", PrivacyAction::Mask}};
       },
       ""},
      {R"("rules": [{"pattern": "(unclosed"}])", [](AppSettings& s) { s.rules = {{"(unclosed", "", PrivacyAction::Discard}}; }, ""},
  };
  testing::check_member_cases(cases);
  const BadMemberCase bad[] = {
      {R"("rules": null)", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"("rules": [{"note": "n"}])", "missing field `pattern` at line 1 column 24"},
      {R"("rules": [{"pattern": null}])", "invalid type: null, expected a string at line 1 column 27"},
      {R"("rules": [{"pattern": "a", "note": null}])", "invalid type: null, expected a string at line 1 column 40"},
      {R"("rules": [[]])", "invalid length 0, expected struct PrivacyRule with 3 elements at line 1 column 13"},
      {R"("rules": [["a", "b", "mask", 4]])", "trailing characters at line 1 column 31"},
      {R"("rules": ["a"])", "invalid type: string \"a\", expected struct PrivacyRule at line 1 column 14"},
  };
  testing::check_bad_member_cases(bad);
  auto repeated = testing::settings_from_text(R"({"rules": [{"pattern": "a", "pattern": "b"}]})");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "duplicate field `pattern` at line 1 column 37");
}

TEST(PrivacyReaders, ExcludedAppsAreNamesOrEntries) {
  const MemberCase cases[] = {
      {R"("excludedApps": ["notepad.exe", {"name": "Code.exe", "path": "C:\\x"}, " Spaced ", "notepad.exe"])",
       [](AppSettings& s) { s.excluded_apps = {{"notepad.exe"}, {"Code.exe"}, {" Spaced "}, {"notepad.exe"}}; }, ""},
      {R"("excludedApps": [])", [](AppSettings&) {}, ""},
  };
  testing::check_member_cases(cases);
  const std::string repr = kRepr;
  const BadMemberCase bad[] = {
      {R"("excludedApps": [{"path": "x"}])", repr + " at line 1 column 31"},
      {R"("excludedApps": [{"name": 1}])", repr + " at line 1 column 29"},
      {R"("excludedApps": [7])", repr + " at line 1 column 19"},
      {R"("excludedApps": [["a"]])", repr + " at line 1 column 23"},
      {R"("excludedApps": null)", "invalid type: null, expected a sequence at line 1 column 21"},
  };
  testing::check_bad_member_cases(bad);
  auto repeated = testing::settings_from_text(R"({"excludedApps": [{"name": "a", "name": "b"}]})");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), repr + " at line 1 column 44");
}

}  // namespace
}  // namespace qm
