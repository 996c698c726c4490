#include <gtest/gtest.h>

#include "core/store/clips/clip_columns.h"
#include "core/store/clips/clip_row.h"
#include "core/store/db/connection.h"
#include "core/store/library/forms.h"
#include "core/store/testing/assignment_rows.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using spdlog::level::level_enum;
using testing::OpenStore;

class ClipRowTest : public ::testing::Test {
 protected:
  std::string add_clip(const std::string& content = "body") {
    std::string id = id_text(Id::random_v4());
    s_.insert_raw({.id = id, .content = content});
    return id;
  }
  void add_assignment(const std::string& clip, const std::string& id, const char* target, std::int64_t position) {
    testing::insert_assignment(s_, clip, target, position, id);
  }
  Clip get(const std::string& id) {
    auto clip = s_.store().get_clip(*Id::parse(id));
    EXPECT_TRUE(clip) << clip.error().text();
    EXPECT_TRUE(clip && *clip) << "no clip " << id;
    return clip && *clip ? **clip : Clip{};
  }
  SqlValue sealed(const ContentCipher& cipher, std::string_view text) {
    return SqlValue::blob(cipher.encrypt_text(text).value());
  }

  OpenStore s_;
  ContentCipher other_{MasterKey::random()};
};

TEST_F(ClipRowTest, AssignmentsComeInPositionOrderWhateverTheirInsertionOrder) {
  std::string clip = add_clip();
  // Inserted neither by position nor by id, so neither rowid nor id order gives position order.
  add_assignment(clip, "ffffffffffff4fff8fffffffffffffff", R"({"kind":"site","domain":"b.example"})", 1);
  add_assignment(clip, "00000000000040008000000000000000", R"({"kind":"site","domain":"c.example"})", 2);
  add_assignment(clip, "77777777777747778777777777777777", R"({"kind":"site","domain":"a.example"})", 0);
  std::string other = add_clip("other");
  add_assignment(other, "11111111111141118111111111111111", R"({"kind":"app","name":"Word"})", 0);
  auto read = get(clip);
  ASSERT_EQ(read.assignments.size(), 3u);
  EXPECT_EQ(id_text(read.assignments[0].id), "77777777777747778777777777777777");
  EXPECT_EQ(id_text(read.assignments[1].id), "ffffffffffff4fff8fffffffffffffff");
  EXPECT_EQ(id_text(read.assignments[2].id), "00000000000040008000000000000000");
  EXPECT_EQ(read.assignments[0].target.site()->domain, "a.example");
  EXPECT_EQ(get(other).assignments.size(), 1u);
  EXPECT_TRUE(get(add_clip("none")).assignments.empty());
}

TEST_F(ClipRowTest, FormSlotsComeInPositionOrderWithEmptySlotsKept) {
  std::string a = add_clip("a"), b = add_clip("b");
  s_.exec("INSERT INTO forms (id, name, position) VALUES ('f1', x'00', 0), ('f2', x'00', 1)");
  s_.exec("INSERT INTO form_fields (form_id, position, clip_id) VALUES ('f1', 7, ?), ('f1', 2, NULL), ('f1', 0, ?)",
          {SqlValue::text(a), SqlValue::text(b)});
  std::string sql = "SELECT " + std::string(kFormColumns) + " FROM forms f ORDER BY f.position";
  auto locked = s_.store().lock();
  auto stmt = locked.db().prepare(sql).value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(stmt.opt_text(4).value(), b + ",," + a);
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(stmt.opt_text(4).value(), std::nullopt);  // a form without slots
}

TEST_F(ClipRowTest, OddStoredValuesReadAsTheirNeutralForms) {
  std::string id = add_clip("content");
  s_.exec(
      "INSERT INTO collections (id, name, position) VALUES ('0000000000004000800000000000c001', x'00', 0), "
      "('zz-not-an-id', x'00', 1)");
  s_.exec("INSERT INTO clip_collections VALUES (?, '0000000000004000800000000000c001'), (?, 'zz-not-an-id')",
          {SqlValue::text(id), SqlValue::text(id)});
  s_.exec(
      "UPDATE clips SET origin = 7, size_bytes = -5, created_at = 9000000000000000000, "
      "last_pasted_at = -9000000000000000000, quick_transform = 'noSuchTransform', pinned = 2, saved = -1");
  auto clip = get(id);
  EXPECT_EQ(clip.origin, ClipOrigin::Copied);
  EXPECT_EQ(clip.size_bytes, 0u);
  EXPECT_EQ(clip.created_at, 0);
  EXPECT_EQ(clip.last_pasted_at, std::nullopt);
  EXPECT_EQ(clip.quick_transform, std::nullopt);
  EXPECT_TRUE(clip.pinned);
  EXPECT_TRUE(clip.saved);
  EXPECT_EQ(clip.collections, std::vector<Id>{*Id::parse("0000000000004000800000000000c001")});
  EXPECT_TRUE(clip.form_places.empty());

  s_.exec(
      "UPDATE clips SET origin = 3, quick_transform = 'upper', last_pasted_at = 5, text_trigger = ';sig', "
      "trigger_ignore_case = 1, source_app = 'Word', source_exe = 'C:\\w.exe', size_bytes = 12");
  clip = get(id);
  EXPECT_EQ(clip.origin, ClipOrigin::WindowsHistory);
  EXPECT_EQ(clip.quick_transform, TransformId::Upper);
  EXPECT_EQ(clip.last_pasted_at, 5);
  EXPECT_EQ(clip.text_trigger, ";sig");
  EXPECT_TRUE(clip.trigger_ignore_case);
  EXPECT_EQ(clip.source_app, "Word");
  EXPECT_EQ(clip.size_bytes, 12u);
}

TEST_F(ClipRowTest, UnreadableRowsAreSkippedWithTheirWarning) {
  std::string odd = id_text(Id::random_v4());
  s_.insert_raw({.id = odd, .type = 3, .content = "x"});
  std::string foreign = id_text(Id::random_v4());
  s_.insert_raw({.id = foreign, .content = "x", .seal_with = &other_});
  s_.insert_raw({.id = "garbage", .content = "y"});
  testing::LogCapture log;
  for (const std::string& id : {odd, foreign}) EXPECT_EQ(s_.store().get_clip(*Id::parse(id)).value(), std::nullopt);
  EXPECT_TRUE(log.has(level_enum::warn, "clip " + odd + ": unknown type 3 skipped"));
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + foreign + ": cannot decrypt content (crypto: authentication failed); skipped"));
  EXPECT_EQ(s_.store().get_clip(Id::random_v4()).value(), std::nullopt);

  auto locked = s_.store().lock();
  auto stmt =
      locked.db().prepare("SELECT " + std::string(kClipColumns) + " FROM clips c WHERE c.id = 'garbage'").value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(map_clip_row(stmt, s_.cipher()).value(), std::nullopt);
  EXPECT_TRUE(log.has(level_enum::warn, "clip row with invalid id garbage skipped"));
}

TEST_F(ClipRowTest, UnreadablePartsAreLeftOutAndTheClipStillReturned) {
  std::string id = add_clip("still here");
  s_.exec("UPDATE clips SET title = ?, source_site = ?, masked_by = ?, visibility = 1",
          {sealed(other_, "t"), sealed(other_, "example.com"), sealed(s_.cipher(), R"({"by":"other"})")});
  testing::LogCapture log;
  auto clip = get(id);
  EXPECT_EQ(clip.content, "still here");
  EXPECT_EQ(clip.title, std::nullopt);
  EXPECT_EQ(clip.source_site, std::nullopt);
  EXPECT_TRUE(clip.masked);
  EXPECT_EQ(clip.masked_by, std::nullopt);
  EXPECT_TRUE(
      log.has(level_enum::warn, "clip " + id + ": cannot decrypt its title (crypto: authentication failed); left out"));
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + id + ": cannot decrypt its website (crypto: authentication failed); left out"));
  EXPECT_TRUE(log.contains("clip " + id + ": what masked it is not readable"));
  EXPECT_EQ(log.lines().size(), 3u);

  s_.exec("UPDATE clips SET title = ?, source_site = ?, masked_by = ?",
          {sealed(s_.cipher(), "Title"), sealed(s_.cipher(), "example.com"), sealed(s_.cipher(), R"({"by":"user"})")});
  clip = get(id);
  EXPECT_EQ(clip.title, "Title");
  EXPECT_EQ(clip.source_site, "example.com");
  EXPECT_EQ(clip.masked_by, MaskedBy{MaskedBy::User{}});
}

TEST_F(ClipRowTest, WrongStorageClassFailsTheOperation) {
  std::string id = add_clip();
  s_.exec("UPDATE clips SET created_at = 'yesterday'");
  auto clip = s_.store().get_clip(*Id::parse(id));
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error().kind, StoreError::Kind::Database);
}

TEST_F(ClipRowTest, RemovedRowCarriesRichPartsAndOriginals) {
  std::string id = add_clip("edited");
  s_.exec("UPDATE clips SET rich_rtf = ?, rich_html = ?, original_content = ?, original_rich_html = ?",
          {SqlValue::blob(s_.cipher().encrypt(to_bytes("{\\rtf}")).value()),
           SqlValue::blob(other_.encrypt(to_bytes("<b>")).value()), sealed(s_.cipher(), "first"),
           SqlValue::blob(s_.cipher().encrypt(to_bytes("<i>")).value())});
  std::string broken = add_clip("broken original");
  s_.exec("UPDATE clips SET original_content = ? WHERE id = ?", {sealed(other_, "x"), SqlValue::text(broken)});
  std::string unreadable = id_text(Id::random_v4());
  std::int64_t unreadable_rowid = s_.insert_raw({.id = unreadable, .type = 9, .content = "x"});

  testing::LogCapture log;
  auto locked = s_.store().lock();
  auto remove = [&](const std::string& which) {
    auto stmt = locked.db()
                    .prepare("DELETE FROM clips WHERE id = ? RETURNING " + std::string(kClipColumnsShort) +
                             ", rich_rtf, rich_html, original_content, original_rich_rtf, original_rich_html, rowid")
                    .value();
    EXPECT_TRUE(stmt.bind({SqlValue::text(which)}));
    auto row = read_removed_row(stmt, s_.cipher());
    EXPECT_TRUE(row) << row.error().text();
    return row.value_or(std::nullopt);
  };
  auto first = remove(id);
  ASSERT_TRUE(first);
  auto& removed = std::get<RemovedRow>(*first);
  EXPECT_EQ(removed.clip.content, "edited");
  EXPECT_TRUE(removed.clip.collections.empty());
  ASSERT_TRUE(removed.rich);
  EXPECT_EQ(removed.rich->rtf, to_bytes("{\\rtf}"));
  EXPECT_EQ(removed.rich->html, std::nullopt);
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + id + ": cannot decrypt its HTML formatting (crypto: authentication failed); left out"));
  ASSERT_TRUE(removed.original);
  EXPECT_EQ(removed.original->content, "first");
  EXPECT_EQ(removed.original->rich, (RichParts{std::nullopt, to_bytes("<i>")}));

  auto second = remove(broken);
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<RemovedRow>(*second).original, std::nullopt);
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + broken + ": cannot decrypt its original (crypto: authentication failed); left out"));

  auto third = remove(unreadable);
  ASSERT_TRUE(third);
  EXPECT_EQ(std::get<UnreadableRow>(*third).rowid, unreadable_rowid);
  EXPECT_EQ(remove(id), std::nullopt);
}

}  // namespace
}  // namespace qm
