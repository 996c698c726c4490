#include "core/capture/privacy_filter.h"

#include <gtest/gtest.h>

#include "core/capture/app_names.h"
#include "core/capture/rule_templates.h"
#include "core/capture/site_matching.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/settings/app_settings.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

AppFacts app_named(std::string display, std::string process) {
  AppFacts app;
  app.display_name = std::move(display);
  app.process_name = std::move(process);
  return app;
}

ClipboardSnapshot text_from(std::string text, std::string process = "notepad", std::string display = "Editor") {
  ClipboardSnapshot snapshot;
  snapshot.text = std::move(text);
  snapshot.formats = {"CF_UNICODETEXT"};
  snapshot.source_app = app_named(std::move(display), std::move(process));
  return snapshot;
}

ClipboardSnapshot picture_from(std::string process) {
  ClipboardSnapshot snapshot;
  snapshot.picture = ClipboardPicture{"PNG", to_bytes("png"), 1, 1};
  snapshot.source_app = app_named(process, process);
  snapshot.history_allowed = false;
  return snapshot;
}

std::string template_pattern(std::string_view id) {
  for (const RuleTemplate& row : rule_templates()) {
    if (row.id == id) return std::string(row.pattern);
  }
  ADD_FAILURE() << "no template " << id;
  return {};
}

ClipboardSnapshot html_from_browser(std::string page) {
  ClipboardSnapshot snapshot = text_from("text", "firefox.exe", "Firefox");
  snapshot.rich = RichParts{std::nullopt, to_bytes("Version:0.9\r\nSourceURL:" + page + "\r\n<html></html>")};
  return snapshot;
}

struct DecisionRow {
  std::string name;
  ClipboardSnapshot snapshot;
  AppSettings settings;
  std::vector<std::string> blocked;
  PrivacyDecision expected;
};

std::vector<DecisionRow> decision_rows() {
  std::vector<DecisionRow> rows;
  auto row = [&](std::string name, ClipboardSnapshot snapshot, PrivacyDecision expected) -> DecisionRow& {
    rows.push_back({std::move(name), std::move(snapshot), AppSettings{}, {}, std::move(expected)});
    return rows.back();
  };
  ClipboardSnapshot own = text_from("mine");
  own.own_write = true;
  row("own write", own, skip_decision(SkipReason::OwnWrite));
  row("nothing", ClipboardSnapshot{}, skip_decision(SkipReason::Empty));
  ClipboardSnapshot two_markers = text_from("secret");
  two_markers.formats = {"org.nspasteboard.ConcealedType", "clipboard viewer ignore"};
  row("the viewer-ignore marker outranks concealment", two_markers,
      skip_decision(SkipReason::ViewerIgnore, "Clipboard Viewer Ignore"))
      .settings.marked_private_clips = PrivacyAction::Discard;
  ClipboardSnapshot concealed = text_from("hunter2");
  concealed.formats.push_back("org.nspasteboard.ConcealedType");
  auto& masked_concealed = row("concealed text is masked, mask rules unconsulted", concealed,
                               {MaskedBy{MaskedBy::MarkedPrivate{}}, "org.nspasteboard.ConcealedType", true, true,
                                SkipReason::Concealed});
  masked_concealed.settings.rules = {{"hunter", "", PrivacyAction::Mask}};
  row("a screen clipping out of history is kept", picture_from("SnippingTool.exe"), keep_decision());
  row("another program's picture out of history is masked", picture_from("paint"),
      {MaskedBy{MaskedBy::MarkedPrivate{}}, "CanIncludeInClipboardHistory", true, true, SkipReason::HistoryOptOut});
  row("an excluded program, however its entry is written", text_from("x", "notepad.exe"),
      skip_decision(SkipReason::ExcludedApp, "NOTEPAD.exe "))
      .settings.excluded_apps = {{"NOTEPAD.exe "}};
  row("an excluded program by its display name", text_from("x", "np", "Editor"),
      skip_decision(SkipReason::ExcludedApp, "editor"))
      .settings.excluded_apps = {{"editor"}};
  row("a process the administrator blocked", text_from("x", "keepass"),
      skip_decision(SkipReason::ExcludedApp, "KeePass.exe"))
      .blocked = {"KeePass.exe"};
  row("a page of an excluded site, by its HTML header", html_from_browser("https://Login.Bank.example/x"),
      skip_decision(SkipReason::ExcludedSite, "bank.example."))
      .settings.excluded_sites = {"other.example", "bank.example."};
  row("the HTML header of a program that is no browser names no site", [] {
    ClipboardSnapshot s = html_from_browser("https://bank.example/");
    s.source_app->process_name = "word";
    return s;
  }(), keep_decision())
      .settings.excluded_sites = {"bank.example"};
  row("a card number matched by the template", text_from("pay 4111 1111 1111 1111 now"),
      skip_decision(SkipReason::RuleMatch, "Karte"))
      .settings.rules = {{template_pattern("creditCard"), " Karte ", PrivacyAction::Discard}};
  row("an anchored rule meets a number copied with a line break", text_from("4111111111111111\r\n"),
      skip_decision(SkipReason::RuleMatch, "Kartennummern"))
      .settings.rules = default_privacy_rules();
  row("a rule without a note is named by its pattern", text_from("code 1234"),
      skip_decision(SkipReason::RuleMatch, "\\d{4}"))
      .settings.rules = {{"\\d{4}", "  ", PrivacyAction::Discard}};
  row("a text above a mebibyte", text_from(std::string(1'048'577, 'a')),
      skip_decision(SkipReason::TooLarge, "1048577 bytes"));
  row("a discard rule outranks the size limit", text_from(std::string(1'048'577, 'a')),
      skip_decision(SkipReason::RuleMatch, "as"))
      .settings.rules = {{"a{8}", "as", PrivacyAction::Discard}};
  row("of two mask rules the longer span wins though it comes later",
      text_from("mail jane.doe@example.org today"),
      {MaskedBy{MaskedBy::Template{"email"}}, "mails", true, true, SkipReason::RuleMatch})
      .settings.rules = {{"\\bjane\\b", "names", PrivacyAction::Mask},
                         {template_pattern("email"), "mails", PrivacyAction::Mask}};
  row("a mask rule of the user's own", text_from("Password: swordfish"),
      {MaskedBy{MaskedBy::Rule{"pw"}}, "pw", true, true, SkipReason::RuleMatch})
      .settings.rules = {{"(?i)password:\\s*\\S+", " pw ", PrivacyAction::Mask}};
  ClipboardSnapshot huge_picture = picture_from("paint");
  huge_picture.history_allowed = true;
  huge_picture.picture->png.resize(20'971'521);
  row("a picture above twenty mebibytes", huge_picture, skip_decision(SkipReason::TooLarge, "20971521 bytes"));
  row("an ordinary text", text_from("hello"), keep_decision());
  return rows;
}

TEST(ClassifyClipboardPrivacy, DecidesByTheFirstStepThatApplies) {
  PrivacyFilter filter;
  for (const DecisionRow& row : decision_rows()) {
    EXPECT_EQ(filter.classify_clipboard_privacy(row.snapshot, row.settings, row.blocked), row.expected) << row.name;
  }
}

TEST(RuleTemplates, MatchWhatTheirNamesSay) {
  const struct {
    std::string_view id;
    std::string text;
    bool matches;
  } rows[] = {
      {"creditCard", "4111-1111-1111-1111", true},
      {"creditCard", "3782 822463 10005", true},
      {"creditCard", "1111 1111 1111 1111", false},
      {"creditCard", "x41111111111111111", false},
      {"iban", "DE89 3704 0044 0532 0130 00", true},
      {"iban", "de89370400440532013000", false},
      {"email", "write to a.b+c@mail.example.com", true},
      {"email", "a@b", false},
      {"apiKey", "key AKIAIOSFODNN7EXAMPLE", true},
      {"apiKey", "ghp_" + std::string(36, 'a'), true},
      {"apiKey", "ghp_" + std::string(35, 'a'), false},
      {"jwt", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abc_-1", true},
      {"jwt", "abc.def.ghi", false},
      {"password", "DB_PASSWORD=\"s3cret\"", true},
      {"password", "Kennwort: geheim", true},
      {"password", "passwords are long", false},
  };
  for (const auto& row : rows) {
    auto pattern = compile_rule_pattern(template_pattern(row.id));
    ASSERT_TRUE(pattern) << row.id;
    EXPECT_EQ(search_pattern(*pattern, row.text).has_value(), row.matches) << row.id << ": " << row.text;
  }
  for (const PrivacyRule& rule : default_privacy_rules()) EXPECT_TRUE(compile_rule_pattern(rule.pattern));
}

TEST(FindRuleMatch, AnInvalidPatternIsWarnedAboutOnceAndSkipped) {
  testing::LogCapture log;
  PrivacyFilter filter;
  AppSettings settings;
  settings.rules = {{"(", "broken", PrivacyAction::Discard}, {"secret", "s", PrivacyAction::Discard}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filter.classify_clipboard_privacy(text_from("a secret"), settings, {}).reason, SkipReason::RuleMatch);
  }
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message == "an invalid privacy rule will be skipped";
  EXPECT_EQ(warnings, 1u);
}

TEST(SiteMatching, EntriesMatchTheirSubdomainsOnly) {
  const struct {
    std::string entry;
    std::string host;
    bool matches;
  } rows[] = {
      {"example.org.", "Mail.EXAMPLE.org", true}, {"example.org", "example.org", true},
      {"example.org", "badexample.org", false},   {"", "example.org", false},
      {"example.org", " ", false},
  };
  for (const auto& row : rows) EXPECT_EQ(site_matches_entry(row.entry, row.host), row.matches) << row.host;
}

TEST(HtmlSourceUrl, ReadsTheHeaderOnly) {
  const struct {
    std::string html;
    std::optional<std::string> expected;
  } rows[] = {
      {"Version:0.9\r\nSourceURL:  https://a.example/p  \r\n<html>", "https://a.example/p"},
      {"Version:0.9\n<html>\nSourceURL:https://late.example/\n", std::nullopt},
      {"SourceURL: \n<p>", ""},
      {"SourceURL\n", std::nullopt},
      {"Version:1.0\n", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(html_source_url(row.html), row.expected) << row.html;
}

TEST(AppNames, ExcludedEntries) {
  EXPECT_FALSE(app_name_matches(" .exe", "", std::nullopt));
  EXPECT_TRUE(app_name_matches("Code.exe", "code", std::nullopt));
}

TEST(MaskedReasonText, NamesTheMaskAndWhetherItWasKeptFromBefore) {
  const PrivacyDecision marked{MaskedBy{MaskedBy::MarkedPrivate{}}, "org.nspasteboard.ConcealedType", true, true,
                               SkipReason::Concealed};
  EXPECT_EQ(masked_reason_text(marked, std::nullopt), "marked private by org.nspasteboard.ConcealedType");
  const PrivacyDecision kept = keep_decision();
  EXPECT_EQ(masked_reason_text(kept, MaskedBy{MaskedBy::Template{"iban"}}), "kept from before, rule template iban");
  EXPECT_EQ(masked_reason_text(kept, MaskedBy{MaskedBy::MarkedPrivate{}}), "kept from before, marked private by an opt-out mark");
  EXPECT_EQ(masked_reason_text(kept, MaskedBy{MaskedBy::User{}}), "kept from before, the user");
  EXPECT_EQ(masked_reason_text(kept, std::nullopt), "unknown");
}

}  // namespace
}  // namespace qm
