#include <limits>

#include <gtest/gtest.h>

#include "core/crypto/blob_files.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/clips/sealed_columns.h"
#include "core/store/db/search_table.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using spdlog::level::level_enum;
using testing::OpenStore;

CapturedClip text_copy(std::string_view text, std::string app = "Notepad") {
  CapturedClip c;
  c.content = to_bytes(text);
  c.size_bytes = text.size();
  c.source_app = std::move(app);
  c.source_process = "notepad";
  return c;
}

class CaptureTest : public ::testing::Test {
 protected:
  InsertOutcome capture(CapturedClip c) {
    auto out = s_.store().insert_captured(std::move(c));
    EXPECT_TRUE(out) << out.error().text();
    return out.value_or(InsertOutcome{});
  }
  std::string where(const Clip& clip) { return " WHERE id = '" + id_text(clip.id) + "'"; }

  OpenStore s_;
};

TEST_F(CaptureTest, RepeatedCopyRefreshesTheOneRow) {
  s_.clock().set(1000);
  auto first = capture(text_copy("hello world", "Notepad"));
  EXPECT_FALSE(first.existed);
  EXPECT_EQ(first.clip.created_at, 1000);
  s_.clock().set(2000);
  auto second_copy = text_copy("hello world", "Word");
  second_copy.source_process = std::nullopt;
  second_copy.source_site = "example.com";
  auto second = capture(second_copy);
  EXPECT_TRUE(second.existed);
  EXPECT_EQ(second.clip.id, first.clip.id);
  EXPECT_EQ(second.clip.created_at, 2000);
  EXPECT_EQ(second.clip.source_app, "Word");
  EXPECT_EQ(second.clip.source_process, std::nullopt);
  EXPECT_EQ(second.clip.source_site, "example.com");
  EXPECT_EQ(s_.integer("SELECT count(*) FROM clips"), 1);
  EXPECT_EQ(s_.search_rows().size(), 1u);
  EXPECT_EQ(s_.store().get_clip(first.clip.id).value()->created_at, 2000);
}

TEST_F(CaptureTest, SameBytesOfAnotherKindAreAnotherClip) {
  auto text = capture(text_copy(R"(["C:\\a.txt"])"));
  auto files = text_copy(R"(["C:\\a.txt"])");
  files.kind = ClipKind::Files;
  auto list = capture(files);
  EXPECT_FALSE(list.existed);
  EXPECT_NE(list.clip.id, text.clip.id);
  EXPECT_EQ(s_.integer("SELECT count(*) FROM clips"), 2);
  auto rows = s_.search_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].second, "C:\\a.txt");
}

TEST_F(CaptureTest, RepeatKeepsMarksTitleTriggerCollectionsAndTransform) {
  auto first = capture(text_copy("keep"));
  s_.exec("UPDATE clips SET pinned = 1, saved = 1, title = ?, text_trigger = ';k', quick_transform = 'upper'",
          {SqlValue::blob(s_.cipher().encrypt_text("My title").value())});
  s_.exec("INSERT INTO collections (id, name, position) VALUES ('0000000000004000800000000000c001', x'00', 0)");
  s_.exec("INSERT INTO clip_collections VALUES (?, '0000000000004000800000000000c001')",
          {SqlValue::text(id_text(first.clip.id))});
  auto again = capture(text_copy("keep"));
  EXPECT_TRUE(again.existed);
  EXPECT_TRUE(again.clip.pinned);
  EXPECT_TRUE(again.clip.saved);
  EXPECT_EQ(again.clip.title, "My title");
  EXPECT_EQ(again.clip.text_trigger, ";k");
  EXPECT_EQ(again.clip.quick_transform, TransformId::Upper);
  EXPECT_EQ(s_.store().get_clip(first.clip.id).value()->collections.size(), 1u);
}

TEST_F(CaptureTest, RepeatedCopyDecidesMaskingAsStoredAndCaptured) {
  const MaskedBy rule{MaskedBy::Rule{"card"}}, tmpl{MaskedBy::Template{"iban"}}, priv{MaskedBy::MarkedPrivate{}};
  struct Case {
    const char* name;
    bool stored_masked;
    bool user_unmasked;
    bool masked;
    std::optional<MaskedBy> reason;
    bool expect_masked;
    bool expect_unmasked;
    std::optional<MaskedBy> expect_reason;
  } cases[] = {
      {"visible stays visible", false, false, false, std::nullopt, false, false, std::nullopt},
      {"masked stays masked when copied unmasked", true, false, false, std::nullopt, true, false, rule},
      {"rule masks a visible clip", false, false, true, tmpl, true, false, tmpl},
      {"revealed stays revealed against a rule", false, true, true, rule, false, true, std::nullopt},
      {"revealed stays revealed against a template", false, true, true, tmpl, false, true, std::nullopt},
      {"marked private masks a revealed clip again", false, true, true, priv, true, false, priv},
      {"masked without reason gets none", false, false, true, std::nullopt, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenStore s;
    auto first_copy = text_copy("secret 4111");
    first_copy.masked = c.stored_masked;
    if (c.stored_masked) first_copy.masked_by = rule;
    auto first = s.store().insert_captured(first_copy).value();
    if (c.user_unmasked) s.exec("UPDATE clips SET user_unmasked = 1");
    auto repeat = text_copy("secret 4111");
    repeat.masked = c.masked;
    repeat.masked_by = c.reason;
    auto again = s.store().insert_captured(repeat).value();
    EXPECT_TRUE(again.existed);
    EXPECT_EQ(again.clip.masked, c.expect_masked);
    EXPECT_EQ(again.clip.user_unmasked, c.expect_unmasked);
    EXPECT_EQ(again.clip.masked_by, c.expect_reason);
    EXPECT_EQ(s.search_rows().size(), c.expect_masked ? 0u : 1u);
  }
}

TEST_F(CaptureTest, NewClipStoresWhatItWasGiven) {
  auto copy = text_copy("rich text");
  copy.rich = RichParts{to_bytes("{\\rtf1 x}"), to_bytes("<p>x</p>")};
  copy.source_exe = "C:\\Windows\\notepad.exe";
  copy.source_site = "Example.com";
  copy.without_own_rules = true;
  copy.cloud_opt_out = true;
  copy.masked_by = MaskedBy{MaskedBy::User{}};  // dropped: the copy is not masked
  auto out = capture(copy);
  EXPECT_EQ(out.clip.content, "rich text");
  EXPECT_EQ(out.clip.source_site, "Example.com");
  EXPECT_EQ(out.clip.masked_by, std::nullopt);
  EXPECT_TRUE(out.clip.without_own_rules);
  EXPECT_TRUE(out.clip.cloud_opt_out);
  EXPECT_EQ(s_.text("SELECT masked_by FROM clips"), "<null>");
  auto key = source_site_key(s_.cipher(), "Example.com");
  EXPECT_EQ(s_.integer("SELECT count(*) FROM clips WHERE source_site_key = ?", {SqlValue::blob(ByteView(key))}), 1);
  EXPECT_EQ(s_.integer("SELECT instr(content, 'rich') FROM clips"), 0) << "content is stored encrypted";
  auto read = s_.store().get_clip(out.clip.id).value().value();
  EXPECT_EQ(read, out.clip);
  auto rich = s_.store().rich_formats(out.clip.id).value();
  EXPECT_EQ(rich, copy.rich);
}

TEST_F(CaptureTest, CloudOptOutOnlyRises) {
  auto copy = text_copy("sync me not");
  copy.cloud_opt_out = true;
  capture(copy);
  auto again = capture(text_copy("sync me not"));
  EXPECT_TRUE(again.clip.cloud_opt_out);
}

TEST_F(CaptureTest, HugeSizeIsStoredAsTheLargestInteger) {
  auto copy = text_copy("big");
  copy.size_bytes = std::numeric_limits<std::uint64_t>::max();
  auto out = capture(copy);
  EXPECT_EQ(out.clip.size_bytes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(s_.integer("SELECT size_bytes FROM clips"), std::numeric_limits<std::int64_t>::max());
}

TEST_F(CaptureTest, UndecryptableTwinIsReplaced) {
  ContentCipher other(MasterKey::random());
  std::string old_id = id_text(Id::random_v4());
  std::int64_t rowid = s_.insert_raw({.id = old_id, .content = "same text", .seal_with = &other});
  s_.exec("INSERT INTO collections (id, name, position) VALUES ('0000000000004000800000000000c001', x'00', 0)");
  s_.exec("INSERT INTO clip_collections VALUES (?, '0000000000004000800000000000c001')", {SqlValue::text(old_id)});
  {
    auto locked = s_.store().lock();
    ASSERT_TRUE(put_search_row(locked.db(), rowid, old_id, "stale"));
  }
  testing::LogCapture log;
  auto out = capture(text_copy("same text"));
  EXPECT_FALSE(out.existed);
  EXPECT_NE(id_text(out.clip.id), old_id);
  EXPECT_TRUE(log.has(level_enum::warn,
                      "clip " + old_id + ": cannot decrypt content (crypto: authentication failed); skipped"));
  EXPECT_TRUE(log.has(level_enum::warn, "clip " + old_id + ": replacing an undecryptable row with identical content"));
  EXPECT_EQ(s_.integer("SELECT count(*) FROM clips"), 1);
  EXPECT_EQ(s_.integer("SELECT count(*) FROM clip_collections"), 0);
  auto rows = s_.search_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, id_text(out.clip.id));
}

TEST_F(CaptureTest, FailedInsertLeavesTheTwinAndTheSearchTableAlone) {
  ContentCipher other(MasterKey::random());
  std::string old_id = id_text(Id::random_v4());
  std::int64_t rowid = s_.insert_raw({.id = old_id, .content = "same text", .seal_with = &other});
  {
    auto locked = s_.store().lock();
    ASSERT_TRUE(put_search_row(locked.db(), rowid, old_id, "stale"));
    testing::exec(locked.db(),
                  "CREATE TEMP TRIGGER refuse BEFORE INSERT ON clips BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  }
  const auto before = s_.search_rows();
  auto out = s_.store().insert_captured(text_copy("same text"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().text(), "database: disk says no");
  EXPECT_EQ(s_.text("SELECT id FROM clips"), old_id);
  EXPECT_EQ(s_.search_rows(), before);
}

TEST_F(CaptureTest, MaskedAndPictureCapturesGetNoSearchRow) {
  auto masked = text_copy("hidden");
  masked.masked = true;
  masked.masked_by = MaskedBy{MaskedBy::Rule{""}};
  auto out = capture(masked);
  EXPECT_EQ(out.clip.masked_by, MaskedBy{MaskedBy::Rule{""}});
  CapturedClip picture;
  picture.kind = ClipKind::Image;
  picture.content = to_bytes(R"({"width":2,"height":3,"format":"png","hash":null})");
  capture(picture);
  EXPECT_TRUE(s_.search_rows().empty());
  capture(text_copy("hidden"));  // an unmasked repeat leaves it masked and unsearchable
  EXPECT_TRUE(s_.search_rows().empty());
}

TEST_F(CaptureTest, RepeatedPictureCopyLeavesNoUnreferencedPayloadFile) {
  BlobFiles blobs(s_.store().blobs_dir(), s_.shared_cipher());
  auto picture = [&](const std::string& path) {
    CapturedClip c;
    c.kind = ClipKind::Image;
    c.content = to_bytes(R"({"width":640,"height":480,"format":"png","hash":"h"})");
    c.blob_path = path;
    c.size_bytes = 4;
    return c;
  };
  auto first_path = blobs.write_blob(Id::random_v4(), to_bytes("png!")).value();
  auto first = capture(picture(first_path));
  EXPECT_FALSE(first.existed);
  auto second_path = blobs.write_blob(Id::random_v4(), to_bytes("png!")).value();
  auto second = capture(picture(second_path));
  EXPECT_TRUE(second.existed);
  EXPECT_EQ(second.clip.blob_path, first_path);
  EXPECT_FALSE(blobs.read_blob(second_path).value().has_value()) << "the repeat's own file is gone";
  EXPECT_TRUE(blobs.read_blob(first_path).value().has_value());
  // A repeat naming the stored file itself keeps it.
  auto third = capture(picture(first_path));
  EXPECT_TRUE(third.existed);
  EXPECT_TRUE(blobs.read_blob(first_path).value().has_value());
}

}  // namespace
}  // namespace qm
