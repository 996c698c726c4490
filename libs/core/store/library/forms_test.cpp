#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/write.h"
#include "core/crypto/master_key.h"
#include "core/store/library/forms.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::RawClip;

class FormsTest : public ::testing::Test {
 protected:
  SqliteClipStore& store() { return f.store(); }

  Form create(std::string_view name) {
    auto made = create_form(store(), name);
    EXPECT_TRUE(made && *made);
    return **made;
  }
  // A clip, saved unless asked otherwise.
  Id clip(bool saved = true) {
    RawClip raw;
    raw.content = "content of " + raw.id;
    f.insert_raw(raw);
    if (saved) f.exec("UPDATE clips SET saved = 1 WHERE id = ?", {SqlValue::text(raw.id)});
    return *Id::parse(raw.id);
  }
  void slot(const Id& form, std::int64_t position, std::optional<std::string> clip_text) {
    f.exec("INSERT INTO form_fields (form_id, position, clip_id) VALUES (?, ?, ?)",
           {SqlValue::text(id_text(form)), SqlValue::integer(position),
            clip_text ? SqlValue::text(*clip_text) : SqlValue::null()});
  }
  std::optional<Form> read(const Id& id) {
    auto locked = store().lock();
    auto form = get_form(locked.db(), f.cipher(), id_text(id));
    EXPECT_TRUE(form) << form.error().text();
    return form ? *form : std::nullopt;
  }
  std::int64_t revision(const Id& id) {
    return f.integer("SELECT revision FROM forms WHERE id = ?", {SqlValue::text(id_text(id))});
  }
  std::int64_t saved(const Id& id) {
    return f.integer("SELECT saved FROM clips WHERE id = ?", {SqlValue::text(id_text(id))});
  }
  Bytes sealed_target(const AssignmentTarget& target) {
    return *f.cipher().encrypt(as_bytes(json::write_compact(assignment_target_json(target))));
  }

  testing::OpenStore f;
};

// The slots come back in position order whatever order the rows were written in.
TEST_F(FormsTest, SlotsListInPositionOrderWithEmptySlots) {
  Form form = create("addresses");
  Form one_empty = create("one empty");
  Form none = create("none");
  Id a = clip(), b = clip(), c = clip();
  slot(form.id, 4, id_text(a));
  slot(form.id, 1, id_text(c));
  slot(form.id, 0, std::nullopt);
  slot(form.id, 2, id_text(b));
  f.exec("PRAGMA foreign_keys=OFF");  // a damaged file: a slot naming no clip id at all
  slot(form.id, 3, "not-an-id");
  f.exec("PRAGMA foreign_keys=ON");
  slot(one_empty.id, 0, std::nullopt);

  auto forms = list_forms(store());
  ASSERT_TRUE(forms) << forms.error().text();
  ASSERT_EQ(forms->size(), 3u);
  EXPECT_EQ((*forms)[0].name, "addresses");
  EXPECT_EQ((*forms)[0].fields, (FormSlots{std::nullopt, c, b, std::nullopt, a}));
  EXPECT_EQ((*forms)[1].fields, (FormSlots{std::nullopt}));
  EXPECT_EQ((*forms)[2].fields, FormSlots{});
  EXPECT_EQ((*forms)[2].id, none.id);

  EXPECT_EQ(read(form.id)->fields, (*forms)[0].fields);
  EXPECT_FALSE(read(Id::random_v4()));
}

TEST_F(FormsTest, CreateRenameDeleteAndMove) {
  auto blank = create_form(store(), " \n ");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(*blank);
  Form a = create(std::string(90, 'a')), b = create("b");
  EXPECT_EQ(a.name, std::string(80, 'a'));
  EXPECT_EQ(f.integer("SELECT revision FROM forms WHERE id = ?", {SqlValue::text(id_text(a.id))}), 0);

  EXPECT_FALSE(*rename_form(store(), a.id, "  "));
  EXPECT_FALSE(*rename_form(store(), Id::random_v4(), "x"));
  EXPECT_TRUE(*rename_form(store(), a.id, "first"));
  ASSERT_TRUE(*move_form(store(), b.id, a.id));
  EXPECT_FALSE(*move_form(store(), Id::random_v4(), a.id));
  auto forms = list_forms(store());
  ASSERT_EQ(forms->size(), 2u);
  EXPECT_EQ((*forms)[0].name, "b");
  EXPECT_EQ((*forms)[1].name, "first");

  slot(a.id, 0, std::nullopt);
  EXPECT_TRUE(*delete_form(store(), a.id));
  EXPECT_FALSE(*delete_form(store(), a.id));
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM form_fields"), 0);
}

TEST_F(FormsTest, SetFieldsChecksTheExpectedSlotsAndTheClips) {
  Id a = clip(), b = clip(), unsaved = clip(false), gone = Id::random_v4();
  struct Case {
    const char* what;
    FormSlots before;
    FormSlots expected;
    FormSlots slots;
    bool applied;
    FormSlots after;
  };
  const Case cases[] = {
      {"repeats removed", {}, {}, {a, a, std::nullopt, b}, true, {a, std::nullopt, b}},
      {"stale expected slots", {a, b}, {a, std::nullopt}, {b}, false, {a, b}},
      {"expected of another length", {a}, {a, std::nullopt}, {b}, false, {a}},
      {"unsaved clip", {a}, {a}, {a, unsaved}, false, {a}},
      {"clip that does not exist", {a}, {a}, {gone}, false, {a}},
      {"emptied", {a, std::nullopt, b}, {a, std::nullopt, b}, {}, true, {}},
      {"same slots again", {a}, {a}, {a}, true, {a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM forms");
    Form form = create("f");
    for (std::size_t i = 0; i < c.before.size(); ++i)
      slot(form.id, static_cast<std::int64_t>(i), c.before[i] ? std::optional(id_text(*c.before[i])) : std::nullopt);

    auto result = set_form_fields(store(), form.id, c.expected, c.slots);
    ASSERT_TRUE(result) << result.error().text();
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->applied, c.applied);
    EXPECT_EQ((*result)->form.fields, c.after);
    EXPECT_EQ(read(form.id)->fields, c.after);
    EXPECT_EQ(revision(form.id), c.applied ? 1 : 0);
    EXPECT_EQ(
        f.integer("SELECT COUNT(*) FROM form_fields WHERE form_id = ? AND position >= ?",
                  {SqlValue::text(id_text(form.id)), SqlValue::integer(static_cast<std::int64_t>(c.after.size()))}),
        0);
  }
}

TEST_F(FormsTest, SetFieldsAppliesOnceTheClipIsSaved) {
  Form form = create("f");
  Id later = clip(false);
  FormSlots slots{later};
  EXPECT_FALSE((*set_form_fields(store(), form.id, {}, slots))->applied);
  EXPECT_EQ(saved(later), 0);  // replacing slots never saves clips
  f.exec("UPDATE clips SET saved = 1");
  EXPECT_TRUE((*set_form_fields(store(), form.id, {}, slots))->applied);
  EXPECT_FALSE(*set_form_fields(store(), Id::random_v4(), {}, slots));
}

TEST_F(FormsTest, AFailedReplacementKeepsTheOldSlots) {
  Form form = create("f");
  Id a = clip(), b = clip();
  slot(form.id, 0, id_text(a));
  // The last write of the replacement fails.
  f.exec(
      "CREATE TEMP TRIGGER refuse_revision BEFORE UPDATE OF revision ON forms BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END");
  auto result = set_form_fields(store(), form.id, {a}, {b, std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "database: refused");
  EXPECT_EQ(read(form.id)->fields, (FormSlots{a}));
  EXPECT_EQ(revision(form.id), 0);
}

TEST_F(FormsTest, AddingClipsAppendsAfterTheLastSlotAndSavesThem) {
  Form form = create("f");
  Id a = clip(), b = clip(false), c = clip(false);
  slot(form.id, 0, id_text(a));
  slot(form.id, 1, std::nullopt);
  slot(form.id, 2, std::nullopt);

  std::vector<Id> adding{b, a, Id::random_v4(), c};
  EXPECT_EQ(*add_clips_to_form(store(), Id::random_v4(), adding), 0);
  EXPECT_EQ(saved(b), 0);
  auto added = add_clips_to_form(store(), form.id, adding);
  ASSERT_TRUE(added) << added.error().text();
  EXPECT_EQ(*added, 2);
  EXPECT_EQ(read(form.id)->fields, (FormSlots{a, std::nullopt, std::nullopt, b, c}));
  EXPECT_EQ(f.integer("SELECT position FROM form_fields WHERE clip_id = ?", {SqlValue::text(id_text(c))}), 4);
  EXPECT_EQ(saved(b), 1);
  EXPECT_EQ(saved(c), 1);
  EXPECT_EQ(revision(form.id), 0);
  EXPECT_EQ(*add_clips_to_form(store(), form.id, {}), 0);
}

TEST_F(FormsTest, DeletingAClipLeavesAnEmptySlot) {
  Form form = create("f");
  Id a = clip(), b = clip();
  std::vector<Id> adding{a, b};
  ASSERT_EQ(*add_clips_to_form(store(), form.id, adding), 2);
  f.exec("DELETE FROM clips WHERE id = ?", {SqlValue::text(id_text(a))});
  EXPECT_EQ(read(form.id)->fields, (FormSlots{std::nullopt, b}));
}

TEST_F(FormsTest, OlderTargetStandsInForPlacesUntilPlacesAreSet) {
  ContentCipher other(MasterKey::random());
  AssignmentTarget::Field field_target;
  field_target.app = "Editor";
  field_target.process = "editor";
  struct Case {
    const char* what;
    Bytes target;
    CollectionPlaces places;
    bool warns;
  };
  const Case cases[] = {
      {"app target",
       sealed_target({AssignmentTarget::App{" Word ", std::nullopt, std::nullopt}}),
       {false, {{AssignmentTarget::App{"Word", std::nullopt, std::nullopt}}}},
       false},
      {"field target", sealed_target({field_target}), {}, false},
      {"another key", *other.encrypt(as_bytes(R"({"kind":"site","domain":"a.org"})")), {}, true},
      {"not a target", *f.cipher().encrypt(as_bytes(R"({"kind":"planet"})")), {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM forms");
    Form form = create("f");
    f.exec("UPDATE forms SET target = ?", {SqlValue::blob(c.target)});
    testing::LogCapture log;
    EXPECT_EQ(read(form.id)->places, c.places);
    EXPECT_EQ(log.contains("form " + id_text(form.id) + ": cannot read where it shows ("), c.warns);

    // Setting places, even empty ones, clears the older target for good.
    ASSERT_TRUE(*set_form_places(store(), form.id, {}));
    EXPECT_EQ(f.integer("SELECT target IS NULL AND places IS NULL FROM forms"), 1);
    EXPECT_TRUE(read(form.id)->places.empty());
  }
}

TEST_F(FormsTest, PlacesAreStoredLikeACollections) {
  Form form = create("f");
  CollectionPlaces places{true, {{AssignmentTarget::Site{"Example.org"}}, {AssignmentTarget::Site{"example.org"}}}};
  ASSERT_TRUE(*set_form_places(store(), form.id, places));
  EXPECT_EQ(read(form.id)->places, (CollectionPlaces{true, {{AssignmentTarget::Site{"example.org"}}}}));
  EXPECT_FALSE(*set_form_places(store(), Id::random_v4(), places));
}

TEST_F(FormsTest, UnreadableFormsAreLeftOut) {
  ContentCipher other(MasterKey::random());
  Form kept = create("kept");
  std::string sealed_elsewhere = id_text(Id::random_v4());
  f.exec("INSERT INTO forms (id, name, position) VALUES (?, ?, 7)",
         {SqlValue::text(sealed_elsewhere), SqlValue::blob(*other.encrypt_text("x"))});
  f.exec("INSERT INTO forms (id, name, position) VALUES ('no-id', ?, 8)",
         {SqlValue::blob(*f.cipher().encrypt_text("y"))});
  testing::LogCapture log;
  auto forms = list_forms(store());
  ASSERT_TRUE(forms);
  ASSERT_EQ(forms->size(), 1u);
  EXPECT_EQ((*forms)[0].id, kept.id);
  EXPECT_TRUE(log.has(spdlog::level::warn, "form row with invalid id no-id skipped"));
  EXPECT_TRUE(log.has(spdlog::level::warn, "form " + sealed_elsewhere +
                                               ": cannot decrypt its name (crypto: authentication failed); skipped"));
}

TEST(DedupeFormFields, RemovesLaterRepeatsAndKeepsEmptySlots) {
  Id a = Id::random_v4(), b = Id::random_v4();
  EXPECT_EQ(dedupe_form_fields({a, std::nullopt, a, std::nullopt, b, a}),
            (FormSlots{a, std::nullopt, std::nullopt, b}));
  EXPECT_EQ(dedupe_form_fields({}), FormSlots{});
}

}  // namespace
}  // namespace qm
