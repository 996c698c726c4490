#include <gtest/gtest.h>

#include "core/assignments/target_key.h"
#include "core/assignments/testing/target_text.h"
#include "core/store/assignments/stored_assignments.h"
#include "core/store/db/connection.h"
#include "core/store/testing/store_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::target_from_text;

const Id kClip = *Id::parse("0123456789abcdef0123456789abcdef");
const Id kFirst = *Id::parse("11111111111141118111111111111111");
const Id kSecond = *Id::parse("22222222222242228222222222222222");

constexpr const char* kSite = R"({"kind":"site","domain":"example.com"})";
constexpr const char* kNotepadField =
    R"({"kind":"field","app":"Notepad","process":"notepad","fingerprint":{"control":"edit"}})";

StoredAssignment stored_entry(std::string_view target, std::optional<Schedule> schedule = std::nullopt,
                       std::optional<TransformId> transform = std::nullopt, Id id = Id::random_v4()) {
  return {id, target_from_text(target), std::move(schedule), transform};
}

class StoredAssignmentsTest : public ::testing::Test {
 protected:
  ContentCipher cipher_{MasterKey::random()};

  Bytes seal(std::string_view json) const { return cipher_.encrypt(as_bytes(json)).value(); }
};

TEST_F(StoredAssignmentsTest, NormalizingKeepsTheFirstEntryPerTargetAndTidiesSchedules) {
  using enum Weekday;
  struct Case {
    std::string what;
    std::vector<StoredAssignment> input;
    std::vector<std::string> stored;  // stored_assignment_text of each kept entry
  };
  const Case cases[] = {
      {"same program twice",
       {stored_entry(R"({"kind":"app","name":" Word "})", std::nullopt, TransformId::Upper),
        stored_entry(R"({"kind":"app","name":"WORD"})")},
       {R"({"target":{"kind":"app","name":"Word","process":null,"exe":null},"schedule":null,"quick_transform":"upper"})"}},
      {"field loses its transform, site keeps it",
       {stored_entry(kNotepadField, std::nullopt, TransformId::Lower), stored_entry(kSite, std::nullopt, TransformId::Lower)},
       {R"({"target":{"kind":"field","app":"Notepad","process":"notepad","domain":null,"label":null,)"
        R"("fingerprint":{"control":"edit"},"previewImmediately":true},"schedule":null})",
        R"({"target":{"kind":"site","domain":"example.com"},"schedule":null,"quick_transform":"lower"})"}},
      {"unusable target dropped",
       {stored_entry(R"({"kind":"site","domain":"no site"})"), stored_entry(kSite)},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":null})"}},
      {"no days is no schedule",
       {stored_entry(kSite, Schedule{{}, TimeWindow{0, 60}, true})},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":null})"}},
      {"days sorted and unique",
       {stored_entry(kSite, Schedule{{Sun, Mon, Mon}, std::nullopt, false})},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":{"days":["Mon","Sun"],"hours":null}})"}},
      {"empty window dropped with its reminder",
       {stored_entry(kSite, Schedule{{Tue}, TimeWindow{600, 600}, true})},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":{"days":["Tue"],"hours":null}})"}},
      {"window past midnight dropped",
       {stored_entry(kSite, Schedule{{Tue}, TimeWindow{60, 1441}, true})},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":{"days":["Tue"],"hours":null}})"}},
      {"whole day kept with its reminder",
       {stored_entry(kSite, Schedule{{Tue}, TimeWindow{0, 1440}, true})},
       {R"({"target":{"kind":"site","domain":"example.com"},"schedule":{"days":["Tue"],"hours":{"from":0,"until":1440},"remind":true}})"}},
  };
  for (const Case& c : cases) {
    auto kept = normalize_assignments(c.input);
    std::vector<std::string> stored;
    for (const auto& k : kept) stored.push_back(stored_assignment_text(k, std::nullopt));
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(normalize_assignments(kept), kept) << c.what << ": normalising again changed it";
  }
}

TEST_F(StoredAssignmentsTest, NormalizingKeepsIdsAndOrder) {
  auto kept = normalize_assignments(std::vector{stored_entry(kSite, std::nullopt, std::nullopt, kSecond),
                                                stored_entry(kNotepadField, std::nullopt, std::nullopt, kFirst)});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, kSecond);
  EXPECT_EQ(kept[1].id, kFirst);
}

TEST_F(StoredAssignmentsTest, EncodedRecordsReadBackWithTheirMark) {
  ReminderMark mark{std::chrono::year_month_day{std::chrono::year(2025), std::chrono::month(3), std::chrono::day(7)},
                    545};
  StoredAssignment stored = stored_entry(R"({"kind":"app","name":"Word","process":"WINWORD"})",
                                  Schedule{{Weekday::Mon}, TimeWindow{540, 600}, true}, TransformId::Sha256, kFirst);
  auto encoded = encode_assignment(cipher_, stored, mark);
  ASSERT_TRUE(encoded) << encoded.error().text();
  EXPECT_EQ(as_text(cipher_.decrypt(encoded->data).value()),
            R"({"target":{"kind":"app","name":"Word","process":"WINWORD","exe":null},)"
            R"("schedule":{"days":["Mon"],"hours":{"from":540,"until":600},"remind":true},)"
            R"("reminded":{"day":"2025-03-07","minute":545},"quick_transform":"sha256"})");
  auto hash = cipher_.keyed_hash(as_bytes("assignment:app:word"));
  EXPECT_EQ(encoded->target_key, Bytes(hash.begin(), hash.end()));

  auto read = read_assignment(cipher_, id_text(kFirst), encoded->data);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->assignment, stored);
  EXPECT_EQ(read->mark, mark);

  auto unmarked = encode_assignment(cipher_, stored, std::nullopt);
  ASSERT_TRUE(unmarked);
  EXPECT_EQ(read_assignment(cipher_, id_text(kFirst), unmarked->data)->mark, std::nullopt);
}

TEST_F(StoredAssignmentsTest, UnreadableRowsNameTheirReason) {
  ContentCipher other{MasterKey::random()};
  const std::string good = std::string(R"({"target":)") + kSite + "}";
  struct Case {
    std::string what;
    std::string id;
    Bytes data;
    std::string outcome;  // "ok" or the reason
  };
  const Case cases[] = {
      {"plain", id_text(kFirst), seal(good), "ok"},
      {"hyphenated id", "11111111-1111-4111-8111-111111111111", seal(good), "ok"},
      {"braced id", "{11111111-1111-4111-8111-111111111111}", seal(good), "ok"},
      {"urn id", "urn:uuid:11111111-1111-4111-8111-111111111111", seal(good), "ok"},
      {"white space after", id_text(kFirst), seal(good + " \n"), "ok"},
      {"array form", id_text(kFirst), seal(std::string("[") + kSite + R"(,null,null,"upper"])"), "ok"},
      {"unknown transform", id_text(kFirst), seal(good.substr(0, good.size() - 1) + R"(,"quick_transform":"Shout"})"),
       "ok"},
      {"bad id", "not-an-id", seal(good), "id"},
      {"other key", id_text(kFirst), other.encrypt(as_bytes(good)).value(), "crypto"},
      {"truncated blob", id_text(kFirst), Bytes{1, 2, 3}, "crypto"},
      {"empty data", id_text(kFirst), Bytes{}, "crypto"},
      {"cut short", id_text(kFirst), seal(good.substr(0, 12)), "eof"},
      {"empty text", id_text(kFirst), seal(""), "eof"},
      {"malformed", id_text(kFirst), seal("{]"), "syntax"},
      {"text after the value", id_text(kFirst), seal(good + "x"), "syntax"},
      {"not UTF-8", id_text(kFirst), seal("{\"target\":{\"kind\":\"site\",\"domain\":\"\xff\"}}"), "syntax"},
      {"no target", id_text(kFirst), seal(R"({"schedule":null})"), "data"},
      {"target twice", id_text(kFirst), seal(std::string(R"({"target":)") + kSite + R"(,"target":)" + kSite + "}"),
       "data"},
      {"bad fingerprint", id_text(kFirst),
       seal(R"({"target":{"kind":"field","app":"a","process":"a","fingerprint":{"control":"Edit"}}})"), "data"},
      {"bad schedule", id_text(kFirst), seal(good.substr(0, good.size() - 1) + R"(,"schedule":{"days":["Mo"]}})"),
       "data"},
  };
  for (const Case& c : cases) {
    auto read = read_assignment(cipher_, c.id, c.data);
    EXPECT_EQ(read ? "ok" : read.error(), c.outcome) << c.what;
    if (read) {
      EXPECT_EQ(read->assignment.id, kFirst) << c.what;
    }
  }
}

TEST_F(StoredAssignmentsTest, AnUnreadableAssignmentIsLoggedAndLeftOut) {
  testing::LogCapture log;
  EXPECT_FALSE(read_assignment_logged(cipher_, "clipid", "aid", seal("{}")));
  EXPECT_TRUE(log.has(spdlog::level::warn, "clip clipid: cannot read assignment aid (id); left out"));
  const std::string id = id_text(kFirst);
  EXPECT_FALSE(read_assignment_logged(cipher_, "clipid", id, seal("{}")));
  EXPECT_TRUE(log.has(spdlog::level::warn, "clip clipid: cannot read assignment " + id + " (data); left out"));
  auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().target, "quillmere_core::storage_impl::sqlite");
}

TEST_F(StoredAssignmentsTest, GroupDecodingSkipsBadPiecesAndKeepsTheRest) {
  auto sealed = [&](std::string_view target) {
    return hex_lower(cipher_.encrypt(as_bytes(std::string(R"({"target":)") + std::string(target) + "}")).value());
  };
  std::string upper = sealed(kSite);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string second = sealed(kNotepadField);
  const std::string column = id_text(kFirst) + ":" + upper +             // readable, upper-case hex
                             ",no-colon-here," +                         // skipped silently
                             id_text(kSecond) + ":" + upper.substr(1) +  // odd length: skipped silently
                             "," + id_text(kSecond) + ":zz" +            // not hexadecimal: skipped silently
                             ",bad-id:" + upper +                        // logged with "id"
                             "," + id_text(kSecond) + ":" +              // empty data: logged with "crypto"
                             "," + id_text(kSecond) + ":" + second;      // readable
  testing::LogCapture log;
  auto group = decode_assignment_group(cipher_, "c1", column);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].assignment.id, kFirst);
  EXPECT_TRUE(group[0].assignment.target.site());
  EXPECT_EQ(group[1].assignment.id, kSecond);
  EXPECT_TRUE(group[1].assignment.target.field());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.has(spdlog::level::warn, "clip c1: cannot read assignment bad-id (id); left out"));
  EXPECT_TRUE(
      log.has(spdlog::level::warn, "clip c1: cannot read assignment " + id_text(kSecond) + " (crypto); left out"));
  EXPECT_TRUE(decode_assignment_group(cipher_, "c1", std::nullopt).empty());
  EXPECT_TRUE(decode_assignment_group(cipher_, "c1", "").empty());
}

TEST_F(StoredAssignmentsTest, ListingRowsSkipBadClipIdsQuietlyAndBadRecordsWithALog) {
  std::vector<AssignmentRow> rows{
      {id_text(kClip), id_text(kFirst), seal(std::string(R"({"target":)") + kNotepadField + "}")},
      {"not-a-clip", id_text(kSecond), seal(std::string(R"({"target":)") + kSite + "}")},
      {id_text(kClip), id_text(kSecond), seal("[")},
      {id_text(kClip), id_text(kSecond), seal(std::string(R"({"target":)") + kSite + "}")},
      {id_text(kClip), id_text(Id::random_v4()),
       seal(
           R"({"target":{"kind":"field","app":"Chrome","process":"chrome","domain":"Mail.Example.com","fingerprint":{"control":"edit"}}})")},
  };
  testing::LogCapture log;
  auto read = read_assignment_rows(cipher_, rows);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].clip_id, kClip);
  EXPECT_EQ(read[0].clip_id_text, id_text(kClip));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "clip " + id_text(kClip) + ": cannot read assignment " + id_text(kSecond) + " (eof); left out"));

  auto hashes = field_host_key_hashes(cipher_, read);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].first, id_text(kClip));
  EXPECT_EQ(hashes[0].second, cipher_.keyed_hash(as_bytes("assignment:app:notepad")));
  EXPECT_EQ(hashes[1].second, cipher_.keyed_hash(as_bytes("assignment:site:mail.example.com")));
}

// The clip reader hands over SQLite's own hex() of each row's data; decode what SQLite wrote.
TEST(StoredAssignmentsInDatabase, ClipRowGroupColumnDecodesInPositionOrder) {
  testing::StoreFixture fixture;
  ASSERT_TRUE(fixture.open());
  testing::RawClip clip;
  clip.id = id_text(kClip);
  fixture.insert_raw(clip);
  const ContentCipher& cipher = fixture.cipher();
  auto locked = fixture.store().lock();
  Connection& db = locked.db();
  const std::vector<StoredAssignment> entries = normalize_assignments(
      std::vector{stored_entry(kNotepadField, std::nullopt, std::nullopt, kSecond),
                  stored_entry(kSite, Schedule{{Weekday::Sat}, std::nullopt, false}, TransformId::PlainText, kFirst)});
  for (std::size_t position = 0; position < entries.size(); ++position) {
    auto encoded = encode_assignment(cipher, entries[position], std::nullopt);
    ASSERT_TRUE(encoded);
    auto insert =
        db.prepare("INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, ?, ?, ?)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind({SqlValue::text(id_text(entries[position].id)), SqlValue::text(clip.id),
                              SqlValue::blob(encoded->data), SqlValue::blob(encoded->target_key),
                              SqlValue::integer(static_cast<std::int64_t>(position))}));
    ASSERT_TRUE(insert->run());
  }
  auto select = db.prepare(
      "SELECT (SELECT group_concat(a.id || ':' || hex(a.data), ',') FROM "
      "(SELECT id, data FROM assignments WHERE clip_id = c.id ORDER BY position) a) FROM clips c WHERE c.id = ?");
  ASSERT_TRUE(select);
  ASSERT_TRUE(select->bind({SqlValue::text(clip.id)}));
  ASSERT_TRUE(select->step().value());
  auto column = select->opt_text(0).value();
  auto group = decode_assignment_group(cipher, clip.id, column);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].assignment, entries[0]);
  EXPECT_EQ(group[1].assignment, entries[1]);

  auto site_key = target_key_hash(cipher, assignment_target_key(entries[1].target));
  auto by_key = db.prepare("SELECT id FROM assignments WHERE target_key = ?");
  ASSERT_TRUE(by_key);
  ASSERT_TRUE(by_key->bind({SqlValue::blob(ByteView(site_key))}));
  ASSERT_TRUE(by_key->step().value());
  EXPECT_EQ(by_key->text(0).value(), id_text(kFirst));
}

}  // namespace
}  // namespace qm
