#include <gtest/gtest.h>

#include "core/crypto/master_key.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/connection.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using namespace std::chrono;
using enum Weekday;

AssignmentTarget app_target(std::string name) {
  return {AssignmentTarget::App{std::move(name), std::nullopt, std::nullopt}};
}
AssignmentTarget field_target(std::string app) {
  AssignmentTarget::Field field;
  field.app = std::move(app);
  field.process = "proc";
  return {field};
}

class AssignmentListingsTest : public ::testing::Test {
 protected:
  std::string clip(std::int64_t created_at, std::int64_t type = 0) {
    testing::RawClip raw;
    raw.content = "content of " + raw.id;
    raw.created_at = created_at;
    raw.type = type;
    f.insert_raw(raw);
    return raw.id;
  }
  // Writes an assignment row the way the store seals it; `cipher` other than the store's
  // makes it unreadable.
  Id assign(const std::string& clip_id, std::int64_t position, AssignmentTarget target,
            std::optional<Schedule> schedule = std::nullopt, std::optional<ReminderMark> mark = std::nullopt,
            const ContentCipher* cipher = nullptr) {
    StoredAssignment entry{Id::random_v4(), std::move(target), std::move(schedule), std::nullopt};
    auto encoded = encode_assignment(cipher ? *cipher : f.cipher(), entry, mark);
    EXPECT_TRUE(encoded);
    f.exec("INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, ?, ?, ?)",
           {SqlValue::text(id_text(entry.id)), SqlValue::text(clip_id), SqlValue::blob(encoded->data),
            SqlValue::blob(encoded->target_key), SqlValue::integer(position)});
    return entry.id;
  }
  std::optional<MarkedAssignment> stored(const Id& id) {
    auto locked = f.store().lock();
    auto s = locked.db().prepare("SELECT data FROM assignments WHERE id = ?");
    EXPECT_TRUE(s->bind({SqlValue::text(id_text(id))}));
    if (!*s->step()) return std::nullopt;
    auto read = read_assignment(f.cipher(), id_text(id), *s->blob(0));
    if (!read) return std::nullopt;
    return *read;
  }

  testing::OpenStore f;
};

// The kept listing is read again after every kind of statement that changes what the full
// listing says, and only then.
TEST_F(AssignmentListingsTest, KeptListingFollowsEveryChangeOfTheListing) {
  const std::string older = clip(100), newer = clip(200);
  const Id first = assign(older, 0, app_target("A"));
  assign(newer, 0, app_target("B"));
  struct Case {
    const char* change;
    std::string sql;
    bool relisted;
  };
  const std::vector<Case> cases{
      {"a clip without assignments copied", "", false},
      {"a clip pasted", "UPDATE clips SET last_pasted_at = 5", false},
      {"an assignment added", "", true},
      {"an assignment's data rewritten", "UPDATE assignments SET position = position", true},
      {"the clips' order turned", "UPDATE clips SET created_at = 300 WHERE id = '" + older + "'", true},
      {"an assignment removed", "DELETE FROM assignments WHERE id = '" + id_text(first) + "'", true},
      {"a clip with assignments deleted", "DELETE FROM clips WHERE id = '" + newer + "'", true},
      {"a clip without assignments deleted", "", false},
  };
  StoredAssignmentsCache cache;
  auto before = cache.list(f.store());
  ASSERT_TRUE(before) << before.error().text();
  for (const Case& c : cases) {
    const std::string name = c.change;
    if (name == "a clip without assignments copied") clip(50);
    else if (name == "an assignment added") assign(older, 1, field_target("C"));
    else if (name == "a clip without assignments deleted") f.exec("DELETE FROM clips WHERE created_at = 50");
    else f.exec(c.sql);
    auto after = cache.list(f.store());
    ASSERT_TRUE(after) << c.change << ": " << after.error().text();
    EXPECT_EQ(*after != *before, c.relisted) << c.change;
    auto fresh = list_stored_assignments(f.store());
    ASSERT_TRUE(fresh);
    std::vector<std::pair<Id, Id>> kept, read;
    for (const ClipAssignment& a : **after) kept.emplace_back(a.clip_id, a.assignment.id);
    for (const ClipAssignment& a : *fresh) read.emplace_back(a.clip_id, a.assignment.id);
    EXPECT_EQ(kept, read) << c.change;
    before = std::move(after);
  }
}

// Another store's listing is never taken for this one's, whatever its generation.
TEST_F(AssignmentListingsTest, KeptListingIsPerStore) {
  assign(clip(100), 0, app_target("A"));
  testing::OpenStore other;
  StoredAssignmentsCache cache;
  auto listed = cache.list(f.store());
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)->size(), 1u);
  auto other_listed = cache.list(other.store());
  ASSERT_TRUE(other_listed);
  EXPECT_TRUE((*other_listed)->empty());
}

TEST_F(AssignmentListingsTest, EmptyTableListsNothing) {
  EXPECT_TRUE(list_stored_assignments(f.store())->empty());
  EXPECT_TRUE(list_reminder_assignments(f.store())->empty());
  EXPECT_TRUE(list_assignments(f.store())->empty());
}

TEST_F(AssignmentListingsTest, NewestClipFirstAndEachClipInPositionOrder) {
  std::string old_clip = clip(100), new_clip = clip(200);
  Id o1 = assign(old_clip, 0, app_target("A"));
  Id n2 = assign(new_clip, 1, app_target("C"));
  Id n1 = assign(new_clip, 0, app_target("B"));
  auto listed = list_stored_assignments(f.store());
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].assignment.id, n1);
  EXPECT_EQ((*listed)[1].assignment.id, n2);
  EXPECT_EQ((*listed)[2].assignment.id, o1);
  EXPECT_EQ(id_text((*listed)[2].clip_id), old_clip);
}

TEST_F(AssignmentListingsTest, UnreadableRowsAreLeftOutAndLoggedOnlyByTheFullList) {
  ContentCipher other(MasterKey::random());
  std::string c = clip(100);
  Schedule reminding{{Mon}, TimeWindow{540, 600}, true};
  assign(c, 0, field_target("Editor"), reminding);
  Id bad = assign(c, 1, field_target("Other"), reminding, std::nullopt, &other);
  // An assignment whose clip row is missing is not listed either.
  f.exec("PRAGMA foreign_keys=OFF");
  assign(id_text(Id::random_v4()), 0, field_target("Orphan"), reminding);
  f.exec("PRAGMA foreign_keys=ON");

  std::string warning = "clip " + c + ": cannot read assignment " + id_text(bad) + " (crypto); left out";
  {
    testing::LogCapture log;
    EXPECT_EQ(list_stored_assignments(f.store())->size(), 1u);
    EXPECT_TRUE(log.has(spdlog::level::warn, warning));
  }
  testing::LogCapture log;
  EXPECT_EQ(list_reminder_assignments(f.store())->size(), 1u);
  EXPECT_EQ(list_assignments(f.store())->size(), 1u);
  EXPECT_FALSE(log.contains("cannot read assignment"));
}

TEST_F(AssignmentListingsTest, RemindersNeedHoursAndTheRemindFlag) {
  std::string c = clip(100);
  ReminderMark mark{year{2026} / December / 14, 540};
  Id with_mark = assign(c, 0, app_target("A"), Schedule{{Mon}, TimeWindow{540, 600}, true}, mark);
  Id never = assign(c, 1, app_target("B"), Schedule{{Tue}, TimeWindow{60, 120}, true});
  assign(c, 2, app_target("C"), Schedule{{Wed}, std::nullopt, true});
  assign(c, 3, app_target("D"), Schedule{{Thu}, TimeWindow{60, 120}, false});
  assign(c, 4, app_target("E"));
  auto reminders = list_reminder_assignments(f.store());
  ASSERT_TRUE(reminders);
  ASSERT_EQ(reminders->size(), 2u);
  EXPECT_EQ((*reminders)[0].assignment.id, with_mark);
  EXPECT_EQ((*reminders)[0].reminded_day, mark.day);
  EXPECT_EQ((*reminders)[0].reminded_minute, 540);
  EXPECT_EQ((*reminders)[1].assignment.id, never);
  EXPECT_FALSE((*reminders)[1].reminded_day);
}

TEST_F(AssignmentListingsTest, FieldListingSkipsAppsSitesAndUnknownClipTypes) {
  std::string text = clip(300, 0), picture = clip(200, 1), odd = clip(100, 7), negative = clip(50, -1);
  Id f1 = assign(text, 0, field_target("Editor"));
  assign(text, 1, app_target("Editor"));
  assign(text, 2, {AssignmentTarget::Site{"example.org"}});
  Id f2 = assign(picture, 0, field_target("Paint"));
  assign(odd, 0, field_target("Odd"));
  assign(negative, 0, field_target("Negative"));
  auto fields = list_assignments(f.store());
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 2u);
  EXPECT_EQ((*fields)[0].assignment.id, f1);
  EXPECT_EQ((*fields)[0].created_at, 300);
  EXPECT_EQ((*fields)[0].clip_type, 0);
  EXPECT_EQ((*fields)[1].assignment.id, f2);
  EXPECT_EQ((*fields)[1].clip_type, 1);
}

TEST_F(AssignmentListingsTest, UpdatingTheMarkRewritesOnlyTheMark) {
  std::string c = clip(100);
  Schedule schedule{{Mon, Fri}, TimeWindow{540, 600}, true};
  ReminderMark old_mark{year{2026} / December / 7, 540};
  Id id = assign(c, 0, app_target("A"), schedule, old_mark);

  auto day = year{2026} / December / 14;
  ASSERT_TRUE(*update_assignment_data(f.store(), id, day, 545));
  auto read = stored(id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->mark, (ReminderMark{day, 545}));
  EXPECT_EQ(read->assignment.schedule, schedule);

  ASSERT_TRUE(*update_assignment_data(f.store(), id, std::nullopt, 0));
  EXPECT_FALSE(stored(id)->mark);
  EXPECT_FALSE(*update_assignment_data(f.store(), Id::random_v4(), day, 1));
}

TEST_F(AssignmentListingsTest, UpdatingAnUnreadableAssignmentChangesNothing) {
  ContentCipher other(MasterKey::random());
  std::string c = clip(100);
  Id id = assign(c, 0, app_target("A"), std::nullopt, std::nullopt, &other);
  std::string before = f.text("SELECT hex(data) FROM assignments");
  EXPECT_FALSE(*update_assignment_data(f.store(), id, year{2026} / December / 14, 1));
  EXPECT_EQ(f.text("SELECT hex(data) FROM assignments"), before);
}

}  // namespace
}  // namespace qm
