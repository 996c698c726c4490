#include <gtest/gtest.h>

#include "core/assignments/target_key.h"
#include "core/store/assignments/source_assignments.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/connection.h"
#include "core/store/sqlite_clip_store.h"
#include "core/store/testing/assignment_rows.h"
#include "core/store/testing/source_clips.h"

namespace qm {
namespace {

using testing::SourceClip;

class SourceAssignmentsTest : public ::testing::Test {
 protected:
  std::string add(SourceClip clip) {
    clip.at = ++at_;
    return testing::add_source_clip(s_, clip);
  }
  // "clip id text>target key@position" for every assignment, by clip time then position.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto locked = s_.store().lock();
    auto select = locked.db().prepare(
        "SELECT a.clip_id, a.id, a.data, a.position FROM assignments a JOIN clips c ON c.id = a.clip_id "
        "ORDER BY c.created_at DESC, a.position");
    while (select->step().value_or(false)) {
      auto read = read_assignment(s_.cipher(), *select->text(1), *select->blob(2));
      EXPECT_TRUE(read);
      if (!read) continue;
      out.push_back(*select->text(0) + ">" + assignment_target_key(read->assignment.target) + "@" +
                    std::to_string(*select->integer(3)));
    }
    return out;
  }
  std::optional<SourceAssignment> apply(std::string_view key, std::optional<std::vector<Id>> only = std::nullopt) {
    auto done = apply_source_assignments(s_.store(), key, only);
    EXPECT_TRUE(done) << done.error().text();
    return done ? *done : std::nullopt;
  }

  testing::OpenStore s_;
  TimeMs at_ = 0;
};

TEST_F(SourceAssignmentsTest, AnAppSourceTakesTheNewestClipsProgramAndTheNewestPath) {
  std::string oldest = add({.content = "oldest", .app = "NOTEPAD", .exe = "C:\\old\\notepad.exe"});
  std::string older = add({.content = "older", .app = "notepad", .exe = "C:\\Windows\\notepad.exe"});
  std::string newest = add({.content = "newest", .app = "Notepad", .process = "notepad"});
  add({.content = "unsaved", .app = "Notepad", .saved = false});
  add({.content = "word", .app = "Word"});
  testing::insert_assignment(s_, older, R"({"kind":"site","domain":"example.com"})", 0);

  auto done = apply("app:notepad");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->target, (AssignmentTarget{AssignmentTarget::App{"Notepad", "notepad", "C:\\Windows\\notepad.exe"}}));
  EXPECT_EQ(done->clip_ids, (std::vector<Id>{*Id::parse(newest), *Id::parse(older), *Id::parse(oldest)}));
  EXPECT_EQ(rows(), (std::vector<std::string>{newest + ">app:notepad@0", older + ">site:example.com@0",
                                              older + ">app:notepad@1", oldest + ">app:notepad@0"}));
  // Nothing is left to assign.
  EXPECT_EQ(apply("app:notepad"), std::nullopt);
  EXPECT_EQ(rows().size(), 4u);
}

TEST_F(SourceAssignmentsTest, ASiteSourceIsNamedByItsKeyAlone) {
  std::string mail = add({.content = "mail", .app = "Chrome", .site = "Mail.Example.com"});
  std::string parent = add({.content = "parent assigned", .site = "mail.example.com"});
  testing::insert_assignment(s_, parent, R"({"kind":"site","domain":"example.com"})", 0);
  auto done = apply("site:mail.example.com");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->target, (AssignmentTarget{AssignmentTarget::Site{"mail.example.com"}}));
  EXPECT_EQ(done->clip_ids, std::vector<Id>{*Id::parse(mail)});
  EXPECT_EQ(rows(), (std::vector<std::string>{parent + ">site:example.com@0", mail + ">site:mail.example.com@0"}));
}

TEST_F(SourceAssignmentsTest, AListOfClipsRestrictsTheSelection) {
  std::string a = add({.content = "a", .app = "Notepad"});
  std::string b = add({.content = "b", .app = "Notepad"});
  auto done = apply("app:notepad", std::vector<Id>{*Id::parse(a), Id::random_v4()});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->clip_ids, std::vector<Id>{*Id::parse(a)});
  EXPECT_EQ(rows(), std::vector<std::string>{a + ">app:notepad@0"});
  EXPECT_TRUE(apply("app:notepad"));  // b is still there to assign
  EXPECT_EQ(rows().size(), 2u);
  (void)b;
}

TEST_F(SourceAssignmentsTest, KeysAndSelectionsThatNameNoPlaceChangeNothing) {
  std::string notepad = add({.content = "notepad", .app = "Notepad"});
  add({.content = "synced", .app = "Phone", .process = "sync:1234"});
  add({.content = "framed", .app = "applicationframehost"});
  add({.content = "page", .site = "mail.example.com"});
  struct Case {
    std::string key;
    std::optional<std::vector<Id>> only;
  } cases[] = {
      {"app:Notepad", std::nullopt},  // not canonical
      {" app:notepad", std::nullopt},
      {"app:notepad ", std::nullopt},
      {"site:Mail.example.com", std::nullopt},
      {"field:notepad:0123456789abcdef", std::nullopt},
      {"notepad", std::nullopt},
      {"app:", std::nullopt},
      {"site:", std::nullopt},
      {"app:nobody", std::nullopt},
      {"app:phone", std::nullopt},  // the newest clip comes through sync
      {"app:applicationframehost", std::nullopt},
      {"app:notepad", std::vector<Id>{Id::random_v4()}},
      {"app:notepad", std::vector<Id>{}},
  };
  for (const auto& c : cases) {
    auto done = apply_source_assignments(s_.store(), c.key, c.only);
    ASSERT_TRUE(done) << c.key << ": " << done.error().text();
    EXPECT_FALSE(*done) << c.key;
    EXPECT_EQ(rows(), std::vector<std::string>{}) << c.key;
  }
  EXPECT_TRUE(apply("app:notepad"));
  EXPECT_EQ(rows(), std::vector<std::string>{notepad + ">app:notepad@0"});
}

TEST_F(SourceAssignmentsTest, AFailingInsertRollsTheWholeCallBack) {
  std::string older = add({.content = "older", .app = "Notepad"});
  add({.content = "newer", .app = "Notepad"});
  s_.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.assignments WHEN NEW.clip_id = '" + older +
          "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto done = apply_source_assignments(s_.store(), "app:notepad", std::nullopt);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, StoreError::Kind::Database);
  EXPECT_EQ(rows(), std::vector<std::string>{});
  s_.exec("DROP TRIGGER temp.refuse");
  EXPECT_TRUE(apply("app:notepad"));
  EXPECT_EQ(rows().size(), 2u);
}

}  // namespace
}  // namespace qm
