// One clip through its whole life in the store, with every table and the search table checked
// after each step.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/store/assignments/assignment_edits.h"
#include "core/store/clips/marks.h"
#include "core/store/db/connection.h"
#include "core/store/db/statement.h"
#include "core/store/library/collections.h"
#include "core/store/library/forms.h"
#include "core/store/testing/open_store.h"

namespace qm {
namespace {

using TableRows = std::vector<std::string>;

// The rows of every table of the store, each row one text; sealed columns are shown decrypted.
struct Tables {
  TableRows clips, collections, clip_collections, assignments, forms, form_fields, search, others;
  bool operator==(const Tables&) const = default;
};

void PrintTo(const Tables& t, std::ostream* out) {
  for (const TableRows* rows : {&t.clips, &t.collections, &t.clip_collections, &t.assignments, &t.forms, &t.form_fields,
                           &t.search, &t.others}) {
    *out << "\n  [";
    for (const auto& row : *rows) *out << " {" << row << "}";
    *out << " ]";
  }
}

class ClipLifeTest : public ::testing::Test {
 protected:
  TableRows rows(std::string_view sql) {
    auto locked = f.store().lock();
    auto stmt = locked.db().prepare(sql);
    EXPECT_TRUE(stmt) << sql;
    TableRows out;
    while (stmt && stmt->step().value_or(false)) {
      std::string row;
      for (int i = 0; i < stmt->column_count(); ++i) {
        if (i > 0) row += "|";
        row += cell(*stmt, i);
      }
      out.push_back(std::move(row));
    }
    return out;
  }
  std::string cell(const Statement& stmt, int i) {
    if (stmt.is_null(i)) return "NULL";
    if (auto number = stmt.integer(i)) return std::to_string(*number);
    if (auto text = stmt.text(i)) return *text;
    auto sealed = stmt.blob(i).value();
    return f.cipher().decrypt_text(sealed).value_or("<undecryptable>");
  }
  // The search rows as searches see them, "id|text", by id.
  TableRows search_rows() {
    TableRows out;
    for (const auto& [id, text] : f.search_rows()) out.push_back(id + "|" + text);
    std::sort(out.begin(), out.end());
    return out;
  }
  Tables tables() {
    return {rows("SELECT id, type, content, title, saved, pinned, origin, visibility, created_at, "
                 "original_content IS NOT NULL, text_trigger FROM clips ORDER BY id"),
            rows("SELECT id, name, position FROM collections ORDER BY id"),
            rows("SELECT clip_id, collection_id FROM clip_collections ORDER BY clip_id, collection_id"),
            rows("SELECT id, clip_id, position FROM assignments ORDER BY clip_id, position"),
            rows("SELECT id, name, revision FROM forms ORDER BY id"),
            rows("SELECT form_id, position, clip_id FROM form_fields ORDER BY form_id, position"),
            search_rows(),
            rows("SELECT (SELECT COUNT(*) FROM sync_identity) + (SELECT COUNT(*) FROM sync_devices) + "
                 "(SELECT COUNT(*) FROM update_check)")};
  }

  testing::OpenStore f;
};

TEST_F(ClipLifeTest, CapturedTitledCollectedAssignedFormedEditedDeletedRestored) {
  f.clock().set(1000);
  Clip clip = f.copy_text("Call me on 555 0100");
  std::string id = id_text(clip.id);
  auto clip_row = [&](std::string content, std::string title, int saved, int has_original) {
    return id + "|0|" + content + "|" + title + "|" + std::to_string(saved) + "|0|0|0|1000|" +
           std::to_string(has_original) + "|NULL";
  };
  Tables want;
  want.clips = {clip_row("Call me on 555 0100", "NULL", 0, 0)};
  want.search = {id + "|Call me on 555 0100"};
  want.others = {"0"};
  ASSERT_EQ(tables(), want) << "captured";

  ASSERT_TRUE(set_title(f.store(), clip.id, "Phone"));
  want.clips = {clip_row("Call me on 555 0100", "Phone", 1, 0)};
  want.search = {id + "|Phone\nCall me on 555 0100"};
  ASSERT_EQ(tables(), want) << "titled";

  auto collection = create_collection(f.store(), "Contacts").value();
  ASSERT_TRUE(add_clips_to_collection(f.store(), collection->id, std::vector{clip.id}));
  std::string collection_id = id_text(collection->id);
  want.collections = {collection_id + "|Contacts|0"};
  want.clip_collections = {id + "|" + collection_id};
  ASSERT_EQ(tables(), want) << "collected";

  StoredAssignment entry{Id::random_v4(), {AssignmentTarget::App{"Outlook", std::nullopt, std::nullopt}},
                         std::nullopt, std::nullopt};
  ASSERT_TRUE(set_clip_assignments(f.store(), clip.id, {{entry}}, std::chrono::year{2026} / 12 / 16, 0));
  want.assignments = {id_text(entry.id) + "|" + id + "|0"};
  ASSERT_EQ(tables(), want) << "assigned";

  auto form = create_form(f.store(), "Signature").value();
  ASSERT_TRUE(add_clips_to_form(f.store(), form->id, std::vector{clip.id}));
  std::string form_id = id_text(form->id);
  want.forms = {form_id + "|Signature|0"};
  want.form_fields = {form_id + "|0|" + id};
  ASSERT_EQ(tables(), want) << "put in a form";

  f.clock().set(5000);
  ASSERT_EQ(f.store().merge_clip_into(clip.id, "Call me on 555 0199", false, std::nullopt, false).value(),
            EditOutcome{EditOutcome::Edited{}});
  want.clips = {clip_row("Call me on 555 0199", "Phone", 1, 1)};
  want.search = {id + "|Phone\nCall me on 555 0199"};
  ASSERT_EQ(tables(), want) << "edited";
  const Tables edited = want;
  Clip before = f.store().get_clip(clip.id).value().value();

  auto removed = f.store().remove_clip(clip.id).value();
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->original, (OriginalContent{"Call me on 555 0100", std::nullopt}));
  want.clips = {};
  want.clip_collections = {};
  want.assignments = {};
  want.form_fields = {form_id + "|0|NULL"};  // the slot stays, empty
  want.search = {};
  ASSERT_EQ(tables(), want) << "deleted";

  ASSERT_TRUE(f.store().restore_clip(*removed).value());
  EXPECT_EQ(tables(), edited) << "restored";
  EXPECT_EQ(f.store().get_clip(clip.id).value(), before);
  EXPECT_EQ(f.store().original_content(clip.id).value(), removed->original);
}

// Many clips removed together (more than one transaction's worth): one result per id in order,
// none for an id without a clip, every table as after removing them one by one, and each
// record puts its clip back.
TEST_F(ClipLifeTest, ClipsRemovedTogetherAreEachRemovedAndRestoredAsOne) {
  const Tables empty = tables();
  std::vector<Id> ids;
  for (int i = 0; i < 700; ++i) {
    ids.push_back(f.copy_text("clip number " + std::to_string(i)).id);
    if (i % 300 == 0) ids.push_back(Id::random_v4());  // no such clip
  }
  const Tables full = tables();
  auto results = f.store().remove_each_clip(ids);
  ASSERT_EQ(results.size(), ids.size());
  std::vector<RemovedClip> records;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().text();
    if (!*results[i]) continue;
    EXPECT_EQ((*results[i])->clip.id, ids[i]);
    records.push_back(std::move(**results[i]));
  }
  EXPECT_EQ(records.size(), 700u);
  EXPECT_EQ(tables(), empty);
  for (const RemovedClip& record : records) ASSERT_TRUE(f.store().restore_clip(record).value());
  EXPECT_EQ(tables(), full);
}

}  // namespace
}  // namespace qm
