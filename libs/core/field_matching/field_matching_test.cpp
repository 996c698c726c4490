#include "core/field_matching/field_matching.h"

#include <gtest/gtest.h>

#include "core/assignments/field_hash.h"

namespace qm::field_matching_test {
namespace {

using namespace std::chrono;

constexpr year_month_day kMonday{year{2026}, December, day{14}};
constexpr year_month_day kSaturday{year{2026}, December, day{19}};
constexpr std::uint32_t kNoon = 12 * 3600;

Id id_of(std::uint8_t n) {
  Id id;
  id.bytes[15] = n;
  return id;
}

// The e-mail box of a mail program, as field reading describes it.
FocusedField mail_field() {
  FocusedField f;
  f.process_name = "Mailer.exe";
  f.app_name = "Mailer";
  f.window_class = "MailerMain";
  f.window_title = "Inbox - Mailer";
  f.name = "Email";
  f.class_name = "Edit";
  f.framework = "Win32";
  f.centre = FieldPosition{500, 300};
  return f;
}

FieldFingerprint id_name_class() {
  FieldFingerprint fp;
  fp.automation_id = "emailBox";
  fp.name = "Email";
  fp.window_class = "MailerMain";
  return fp;
}

WatchedField watched(FieldFingerprint fingerprint, std::uint8_t clip = 1, std::uint8_t assignment = 1,
                     std::optional<std::string> site = std::nullopt) {
  WatchedField w;
  w.clip_id = id_of(clip);
  w.clip_created_at = 1000 + clip;
  w.assignment_id = id_of(assignment);
  w.target.app = "Mailer";
  w.target.process = site ? "chrome" : "mailer";
  w.target.domain = std::move(site);
  w.target.fingerprint = std::move(fingerprint);
  w.process_name = "mailer.exe";
  return w;
}

std::vector<FieldAssignmentMatch> match(const FocusedField& field, std::vector<WatchedField> list,
                                        year_month_day today = kMonday, std::uint32_t second = kNoon) {
  return match_field_assignments(field, list, today, second);
}

TEST(FieldMatchingTest, TheScoreWeighsTheFactsThatAgree) {
  struct Row {
    const char* what;
    FieldFingerprint fingerprint;
    std::function<void(FocusedField&)> change;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> matched_of;  // none: rejected
  };
  FieldFingerprint only_id;
  only_id.automation_id = "emailBox";
  FieldFingerprint class_and_kind;
  class_and_kind.window_class = "MailerMain";
  class_and_kind.class_name = "Edit";
  FieldFingerprint class_document = class_and_kind;
  class_document.control = ControlKind::Document;
  FieldFingerprint class_and_title = class_and_kind;
  class_and_title.title_hashes = {field_text_hash("Mailer")};
  // Hand-edited fingerprints with every optional fact left out: nothing to weigh.
  FieldFingerprint bare_edit;
  FieldFingerprint bare_document;
  bare_document.control = ControlKind::Document;
  FieldFingerprint bare_page;
  bare_page.page = PageFingerprint{};
  const Row rows[] = {
      {"id, name and class against a field without id: exactly 60 %", id_name_class(), [](FocusedField&) {},
       std::pair{45u, 75u}},
      {"every fact agrees", id_name_class(), [](FocusedField& f) { f.automation_id = "emailBox"; },
       std::pair{75u, 75u}},
      {"another automation id rejects whatever else agrees", id_name_class(),
       [](FocusedField& f) { f.automation_id = "subjectBox"; }, std::nullopt},
      {"only an id, the field has none: 0 of 30", only_id, [](FocusedField&) {}, std::nullopt},
      {"facts fold before they compare", id_name_class(),
       [](FocusedField& f) {
         f.automation_id = "  emailBox ";
         f.name = "Email\t";
       },
       std::pair{75u, 75u}},
      {"letter case counts", id_name_class(), [](FocusedField& f) { f.name = "email"; }, std::nullopt},
      {"no id and no name, an edit box: agreeing facts alone are not enough", class_and_kind, [](FocusedField&) {},
       std::nullopt},
      {"no id and no name, a title hash brings the bonus", class_and_title, [](FocusedField&) {},
       std::pair{25u, 25u}},
      {"no id and no name, a document: the general rule", class_document,
       [](FocusedField& f) { f.kind = ControlKind::Document; }, std::pair{25u, 25u}},
      {"another control kind", id_name_class(), [](FocusedField& f) { f.kind = ControlKind::ComboBox; },
       std::nullopt},
      {"another program", id_name_class(), [](FocusedField& f) { f.process_name = "Writer.exe"; }, std::nullopt},
      {"the program's name in another case", id_name_class(), [](FocusedField& f) { f.process_name = "MAILER.EXE"; },
       std::pair{45u, 75u}},
      {"a fingerprint of its kind alone", bare_edit, [](FocusedField&) {}, std::nullopt},
      {"a document's fingerprint of its kind alone", bare_document,
       [](FocusedField& f) { f.kind = ControlKind::Document; }, std::nullopt},
      {"an empty page fingerprint against a page's field", bare_page,
       [](FocusedField& f) { f.page_facts = PageFacts{"email", "email", "login", std::nullopt}; }, std::nullopt},
  };
  for (const Row& row : rows) {
    FocusedField field = mail_field();
    row.change(field);
    const auto found = match(field, {watched(row.fingerprint)});
    if (!row.matched_of) {
      EXPECT_TRUE(found.empty()) << row.what;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << row.what;
    EXPECT_EQ(found[0].matched, row.matched_of->first) << row.what;
    EXPECT_EQ(found[0].possible, row.matched_of->second) << row.what;
  }
}

TEST(FieldMatchingTest, ALookAlikeFieldMayMoveSixtyThousandths) {
  FieldFingerprint fp = id_name_class();
  fp.alike = true;
  fp.position = FieldPosition{500, 300};
  struct Row {
    std::optional<FieldPosition> centre;
    bool found;
  };
  for (const Row& row : {Row{FieldPosition{560, 300}, true}, Row{FieldPosition{561, 300}, false},
                         Row{FieldPosition{500, 240}, true}, Row{FieldPosition{500, 239}, false},
                         Row{std::nullopt, false}}) {
    FocusedField field = mail_field();
    field.centre = row.centre;
    const auto found = match(field, {watched(fp)});
    ASSERT_EQ(found.size(), row.found ? 1u : 0u) << (row.centre ? row.centre->x : 0);
    if (row.found) {
      EXPECT_EQ(found[0].bonus, 5u) << "the position bonus";
    }
  }
}

TEST(FieldMatchingTest, TheScheduleFlagsTheResultWithoutDroppingIt) {
  WatchedField entry = watched(id_name_class());
  entry.target.preview_immediately = true;
  entry.schedule = Schedule{{Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu, Weekday::Fri},
                            TimeWindow{9 * 60, 17 * 60},
                            false};
  struct Row {
    const char* what;
    year_month_day day;
    std::uint32_t second;
    bool now;
  };
  const Row rows[] = {
      {"Monday noon", kMonday, kNoon, true},
      {"Monday 17:00, the end is outside", kMonday, 17 * 3600, false},
      {"Monday 08:59:59", kMonday, 9 * 3600 - 1, false},
      {"Monday 09:00", kMonday, 9 * 3600, true},
      {"Saturday", kSaturday, kNoon, false},
  };
  for (const Row& row : rows) {
    const auto found = match(mail_field(), {entry}, row.day, row.second);
    ASSERT_EQ(found.size(), 1u) << row.what;
    EXPECT_EQ(found[0].scheduled_now, row.now) << row.what;
    EXPECT_EQ(found[0].preview_now, row.now) << row.what;
  }
  entry.schedule.reset();
  const auto unscheduled = match(mail_field(), {entry}, kSaturday);
  ASSERT_EQ(unscheduled.size(), 1u);
  EXPECT_FALSE(unscheduled[0].scheduled_now);
  EXPECT_TRUE(unscheduled[0].preview_now);
}

TEST(FieldMatchingTest, ResultsComeBestFirstAndOncePerClip) {
  FieldFingerprint weaker = id_name_class();  // 45 of 75
  FieldFingerprint full = id_name_class();
  full.automation_id.reset();  // 45 of 45
  FieldFingerprint full_with_title = full;
  full_with_title.title_hashes = {field_text_hash("Mailer")};
  WatchedField scheduled = watched(full, 4, 4);
  scheduled.schedule = Schedule{{Weekday::Mon}, std::nullopt, false};
  WatchedField older = watched(full, 2, 5);
  WatchedField newer = watched(full, 3, 6);
  const auto found =
      match(mail_field(), {watched(weaker, 1, 1), older, newer, scheduled, watched(full_with_title, 5, 7),
                           watched(weaker, 5, 8)});
  std::vector<Id> clips;
  for (const auto& m : found) clips.push_back(m.clip_id);
  // Ratio first (clip 1 last), then the title bonus (clip 5), the schedule in force (clip 4),
  // the newer clip (3 before 2); clip 5's weaker second assignment is left out.
  EXPECT_EQ(clips, (std::vector<Id>{id_of(5), id_of(4), id_of(3), id_of(2), id_of(1)}));
  EXPECT_EQ(found[0].assignment_id, id_of(7));

  // Equal results keep the list's order, and the first of a clip's assignments stands.
  const auto tied = match(mail_field(), {watched(full, 9, 1), watched(full, 9, 2)});
  ASSERT_EQ(tied.size(), 1u);
  EXPECT_EQ(tied[0].assignment_id, id_of(1));
}

TEST(FieldMatchingTest, SitesMatchInBrowsersAndProgramsOutsideThem) {
  FocusedField page = mail_field();
  page.process_name = "chrome.exe";
  page.title_withheld = true;
  page.window_title.clear();
  page.page_key = "https://Mail.Example.com/inbox";
  const WatchedField on_site = watched(id_name_class(), 1, 1, "mail.example.com");
  const WatchedField no_site = watched(id_name_class(), 2, 2);
  EXPECT_EQ(match(page, {on_site}).size(), 1u);
  page.process_name = "firefox.exe";
  EXPECT_EQ(match(page, {on_site}).size(), 1u) << "any browser";
  EXPECT_TRUE(match(mail_field(), {on_site}).empty()) << "no other program";
  page.page_key = "https://other.example.org/";
  EXPECT_TRUE(match(page, {on_site}).empty());
  page.page_key.reset();
  EXPECT_TRUE(match(page, {on_site}).empty());

  FocusedField ui = page;
  ui.process_name = "mailer.exe";  // a browser-like program named as the watched one
  EXPECT_TRUE(match(ui, {no_site}).empty()) << "a browser page never matches a field without a site";
  ui.browser_ui = true;
  EXPECT_EQ(match(ui, {no_site}).size(), 1u) << "the browser's own interface does";
}

TEST(FieldMatchingTest, AppMatchesByKeyOrByBrowser) {
  EXPECT_TRUE(app_matches("mailer", false, "MAILER.exe"));
  EXPECT_FALSE(app_matches("mailer", false, "   "));
  EXPECT_FALSE(app_matches("mailer", false, "writer.exe"));
  EXPECT_TRUE(app_matches("anything", true, "msedge.exe"));
  EXPECT_FALSE(app_matches("mailer", true, "mailer.exe"));
}

TEST(FieldMatchingTest, GeneratedIdsAreToldApart) {
  const std::pair<const char*, bool> rows[] = {
      {":r5:", true},
      {"\u00ABr1\u00BB", true},
      {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true},
      {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
      {"name-12", true},
      {"field_7", true},
      {"a1b2c3d4", true},
      {"123456", true},
      {"username", false},
      {"12345", false},
      {"::", false},
      {"abcdef", false},
      {"-12", true},
  };
  for (const auto& [text, generated] : rows) EXPECT_EQ(looks_generated_id(text), generated) << text;
}

TEST(FieldMatchingTest, InternalPagesAndWebFrameworks) {
  const std::pair<const char*, bool> pages[] = {
      {"about:blank", true},  {" Chrome-Untrusted://x", true}, {"edge://settings", true}, {"chrome://settings", true},
      {"https://a.b", false}, {"file:///c", false},            {"no colon", false},      {":nothing", false},
  };
  for (const auto& [address, internal] : pages) EXPECT_EQ(is_browser_internal_page(address), internal) << address;
  EXPECT_TRUE(is_web_framework(" Chrome "));
  EXPECT_TRUE(is_web_framework("Gecko"));
  EXPECT_FALSE(is_web_framework("Win32"));
}

TEST(FieldMatchingTest, APickedFieldBecomesAFingerprintOrARefusal) {
  struct Row {
    const char* what;
    std::function<void(FocusedField&)> change;
    std::optional<FingerprintRefusal> refusal;
  };
  auto bare = [](FocusedField& f) {
    f.name.clear();
    f.class_name.clear();
    f.framework.clear();
    f.window_title.clear();
  };
  const Row rows[] = {
      {"a described edit box", [](FocusedField& f) { f.label = "E-mail"; }, std::nullopt},
      {"window class and framework: 20", [&](FocusedField& f) {
         bare(f);
         f.framework = "Win32";
       }, std::nullopt},
      {"window class alone: 15", bare, FingerprintRefusal::Unreadable},
      {"no process name", [](FocusedField& f) { f.process_name.clear(); }, FingerprintRefusal::NoApplication},
      {"no program name", [](FocusedField& f) { f.app_name = "  "; }, FingerprintRefusal::NoApplication},
      {"a browser page without a site", [](FocusedField& f) { f.title_withheld = true; },
       FingerprintRefusal::NoDomain},
      {"a browser page whose frame refused the site",
       [](FocusedField& f) {
         f.title_withheld = true;
         f.page_key_refused = true;
       },
       FingerprintRefusal::OtherSite},
  };
  for (const Row& row : rows) {
    FocusedField field = mail_field();
    row.change(field);
    const auto made = field_fingerprint_of(field, false);
    if (row.refusal) {
      ASSERT_TRUE(std::holds_alternative<FingerprintRefusal>(made)) << row.what;
      EXPECT_EQ(std::get<FingerprintRefusal>(made), *row.refusal) << row.what;
    } else {
      EXPECT_TRUE(std::holds_alternative<AssignmentTarget>(made)) << row.what;
    }
  }
}

TEST(FieldMatchingTest, TheFingerprintKeepsWhatIdentifiesTheFieldAgain) {
  FocusedField web = mail_field();
  web.process_name = "chrome.exe";
  web.app_name = "Google Chrome";
  web.title_withheld = true;
  web.window_title.clear();
  web.page_key = "https://mail.example.com/";
  web.framework = "Chrome";
  web.automation_id = ":r5:";
  web.label = "E-mail";
  web.centre = FieldPosition{1200, 400};
  web.page_facts = PageFacts{"email", "username", "form-123", std::nullopt};
  const auto made = field_fingerprint_of(web, true);
  ASSERT_TRUE(std::holds_alternative<AssignmentTarget>(made));
  const AssignmentTarget::Field& target = *std::get<AssignmentTarget>(made).field();
  EXPECT_EQ(target.domain, "mail.example.com");
  EXPECT_EQ(target.process, "chrome");
  EXPECT_EQ(target.label, "E-mail");
  EXPECT_FALSE(target.fingerprint.automation_id) << "a generated id of a page";
  EXPECT_FALSE(target.fingerprint.class_name) << "web content";
  EXPECT_TRUE(target.fingerprint.title_hashes.empty()) << "a browser's titles are never kept";
  EXPECT_EQ(target.fingerprint.name, "Email");
  EXPECT_EQ(target.fingerprint.position, (FieldPosition{1000, 400}));
  EXPECT_TRUE(target.fingerprint.alike);
  ASSERT_TRUE(target.fingerprint.page);
  EXPECT_FALSE(target.fingerprint.page->form) << "a generated form id";
  EXPECT_EQ(target.fingerprint.page->name_attribute, "email");

  FocusedField unlabelled = mail_field();
  const auto plain = field_fingerprint_of(unlabelled, false);
  ASSERT_TRUE(std::holds_alternative<AssignmentTarget>(plain));
  EXPECT_FALSE(std::get<AssignmentTarget>(plain).field()->fingerprint.name) << "a name without a label is no caption";
  EXPECT_EQ(std::get<AssignmentTarget>(plain).field()->fingerprint.class_name, "Edit");
  EXPECT_FALSE(std::get<AssignmentTarget>(plain).field()->fingerprint.title_hashes.empty());

  EXPECT_EQ(page_fingerprint_of(PageFacts{" ", "", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", std::nullopt}),
            std::nullopt);
}

}  // namespace
}  // namespace qm::field_matching_test
