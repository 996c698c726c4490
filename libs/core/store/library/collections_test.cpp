#include <gtest/gtest.h>

#include "core/crypto/master_key.h"
#include "core/store/db/connection.h"
#include "core/store/db/search_table.h"
#include "core/store/library/collections.h"
#include "core/store/library/numbered_placeholders.h"
#include "core/store/testing/open_store.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

using testing::RawClip;

AssignmentTarget app(std::string name) { return {AssignmentTarget::App{std::move(name), std::nullopt, std::nullopt}}; }
AssignmentTarget site(std::string domain) { return {AssignmentTarget::Site{std::move(domain)}}; }
AssignmentTarget field_place(std::string app_name) {
  AssignmentTarget::Field f;
  f.app = std::move(app_name);
  f.process = "proc";
  return {f};
}

TEST(NumberedPlaceholders, NumbersOnlyTheFirstOfTheList) {
  EXPECT_EQ(numbered_placeholders(1, 0), "");
  EXPECT_EQ(numbered_placeholders(1, 1), "?1");
  EXPECT_EQ(numbered_placeholders(2, 3), "?2, ?, ?");
}

class CollectionsTest : public ::testing::Test {
 protected:
  SqliteClipStore& store() { return f.store(); }
  Collection create(std::string_view name) {
    auto made = create_collection(store(), name);
    EXPECT_TRUE(made && *made);
    return **made;
  }
  std::string clip(RawClip raw = {}) {
    if (raw.content.empty()) raw.content = "content of " + raw.id;  // content hashes are unique
    f.insert_raw(raw);
    return raw.id;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    auto listed = list_collections(store());
    EXPECT_TRUE(listed);
    for (auto& c : listed.value_or(std::vector<Collection>{})) out.push_back(c.name);
    return out;
  }
  std::vector<std::int64_t> positions() {
    std::vector<std::int64_t> out;
    auto locked = store().lock();
    auto s = locked.db().prepare("SELECT position FROM collections ORDER BY position, id");
    while (s->step().value_or(false)) out.push_back(*s->integer(0));
    return out;
  }
  std::int64_t saved(const std::string& id) {
    return f.integer("SELECT saved FROM clips WHERE id = ?", {SqlValue::text(id)});
  }
  std::int64_t links(const std::string& clip_id) {
    return f.integer("SELECT COUNT(*) FROM clip_collections WHERE clip_id = ?", {SqlValue::text(clip_id)});
  }

  testing::OpenStore f;
};

TEST_F(CollectionsTest, CreateCleansTheNameAndSealsIt) {
  auto blank = create_collection(store(), "  \t ");
  ASSERT_TRUE(blank);
  EXPECT_FALSE(*blank);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM collections"), 0);

  Collection made = create(std::string(100, 'n'));
  EXPECT_EQ(made.name, std::string(80, 'n'));
  EXPECT_EQ(made.clip_count, 0u);
  EXPECT_TRUE(made.places.empty());
  auto listed = list_collections(store());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, made.id);
  EXPECT_EQ((*listed)[0].name, made.name);
  EXPECT_EQ(f.integer("SELECT instr(CAST(name AS TEXT), 'nnnn') FROM collections"), 0);
  EXPECT_EQ(f.integer("SELECT places IS NULL FROM collections"), 1);
}

TEST_F(CollectionsTest, NewCollectionsGoLastAndGapsStayUntilAMove) {
  Collection a = create("a");
  create("b");
  create("c");
  EXPECT_EQ(positions(), (std::vector<std::int64_t>{0, 1, 2}));
  ASSERT_TRUE(*delete_collection(store(), a.id));
  create("d");
  EXPECT_EQ(positions(), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(CollectionsTest, RenameNeedsANameAndAnExistingCollection) {
  Collection a = create("old");
  EXPECT_FALSE(*rename_collection(store(), a.id, "   "));
  EXPECT_FALSE(*rename_collection(store(), Id::random_v4(), "new"));
  EXPECT_EQ(names(), (std::vector<std::string>{"old"}));
  EXPECT_TRUE(*rename_collection(store(), a.id, "  new  "));
  EXPECT_EQ(names(), (std::vector<std::string>{"new"}));
}

TEST_F(CollectionsTest, MoveRenumbersTheWholeList) {
  struct Case {
    const char* what;
    int moved;   // index into a, b, c, or -1 for an unknown id
    int before;  // index, -1 for none, -2 for an unknown id
    bool found;
    std::vector<std::string> order;
    std::vector<std::int64_t> positions;
  };
  const Case cases[] = {
      {"before itself", 1, 1, true, {"a", "b", "c"}, {0, 2, 4}},
      {"unknown id", -1, 0, false, {"a", "b", "c"}, {0, 2, 4}},
      {"to the front", 2, 0, true, {"c", "a", "b"}, {0, 1, 2}},
      {"before the last", 0, 2, true, {"b", "a", "c"}, {0, 1, 2}},
      {"without a before-id", 0, -1, true, {"b", "c", "a"}, {0, 1, 2}},
      {"before an unknown id", 0, -2, true, {"b", "c", "a"}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("DELETE FROM collections");
    std::vector<Id> ids;
    for (auto name : {"a", "b", "c"}) ids.push_back(create(name).id);
    f.exec("UPDATE collections SET position = position * 2");  // gaps, as deletions leave them
    Id moved = c.moved < 0 ? Id::random_v4() : ids[c.moved];
    std::optional<Id> before;
    if (c.before >= 0) before = ids[c.before];
    if (c.before == -2) before = Id::random_v4();
    auto found = move_collection(store(), moved, before);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(*found, c.found);
    EXPECT_EQ(names(), c.order);
    EXPECT_EQ(positions(), c.positions);
  }
}

TEST_F(CollectionsTest, PlacesAreNormalisedAndEmptyPlacesStoreNull) {
  Collection a = create("a");
  ASSERT_TRUE(*set_collection_places(store(), a.id, {false, {field_place("Editor"), field_place("Other")}}));
  EXPECT_EQ(f.integer("SELECT places IS NULL FROM collections"), 1);
  EXPECT_TRUE((*list_collections(store()))[0].places.empty());

  CollectionPlaces places{true, {app("  Notepad  "), app("notepad"), site("Example.COM"), field_place("Editor")}};
  ASSERT_TRUE(*set_collection_places(store(), a.id, places));
  auto listed = (*list_collections(store()))[0].places;
  EXPECT_TRUE(listed.everywhere);
  ASSERT_EQ(listed.targets.size(), 2u);
  ASSERT_TRUE(listed.targets[0].app());
  EXPECT_EQ(listed.targets[0].app()->name, "Notepad");
  ASSERT_TRUE(listed.targets[1].site());
  EXPECT_EQ(listed.targets[1].site()->domain, "example.com");

  EXPECT_FALSE(*set_collection_places(store(), Id::random_v4(), places));
}

TEST_F(CollectionsTest, StoredPlacesJsonHasItsFixedForm) {
  Collection a = create("a");
  ASSERT_TRUE(*set_collection_places(store(), a.id, {true, {app("Word"), site("example.com")}}));
  auto locked = store().lock();
  auto s = locked.db().prepare("SELECT places FROM collections");
  ASSERT_TRUE(*s->step());
  auto plain = f.cipher().decrypt(*s->blob(0));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()),
            R"({"everywhere":true,"targets":[{"kind":"app","name":"Word","process":null,"exe":null},)"
            R"({"kind":"site","domain":"example.com"}]})");
}

TEST_F(CollectionsTest, StoredPlacesAreReadLeniently) {
  ContentCipher other(MasterKey::random());
  struct Case {
    const char* what;
    std::optional<Bytes> sealed;
    CollectionPlaces expected;
    bool warns;
  };
  auto seal = [&](std::string_view json) { return *f.cipher().encrypt(as_bytes(json)); };
  const Case cases[] = {
      {"only everywhere", seal(R"({"everywhere":true,"other":5})"), {true, {}}, false},
      {"only targets", seal(R"({"targets":[{"kind":"site","domain":"a.org"}]})"), {false, {site("a.org")}}, false},
      {"field target read back",
       seal(
           R"({"targets":[{"kind":"field","app":"x","process":"y","fingerprint":{"control":"edit"},"previewImmediately":true}]})"),
       {false, {}},
       false},
      {"key twice", seal(R"({"everywhere":true,"everywhere":false})"), {}, true},
      {"not json", seal("{"), {}, true},
      {"trailing text", seal(R"({"everywhere":true} x)"), {}, true},
      {"another key", *other.encrypt(as_bytes(R"({"everywhere":true})")), {}, true},
  };
  Collection a = create("a");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.exec("UPDATE collections SET places = ?", {SqlValue::blob(*c.sealed)});
    testing::LogCapture log;
    auto listed = list_collections(store());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].places, c.expected);
    EXPECT_EQ(log.contains("collection " + id_text(a.id) + ": cannot read where it shows ("), c.warns);
    EXPECT_EQ(log.contains("); shown nowhere"), c.warns);
  }
}

TEST_F(CollectionsTest, UnreadableRowsAreLeftOutOfTheList) {
  ContentCipher other(MasterKey::random());
  Collection kept = create("kept");
  std::string bad_name = id_text(Id::random_v4());
  f.exec("INSERT INTO collections (id, name, position) VALUES (?, ?, 5)",
         {SqlValue::text(bad_name), SqlValue::blob(*other.encrypt_text("x"))});
  f.exec("INSERT INTO collections (id, name, position) VALUES ('not-an-id', ?, 6)",
         {SqlValue::blob(*f.cipher().encrypt_text("y"))});
  testing::LogCapture log;
  auto listed = list_collections(store());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, kept.id);
  EXPECT_TRUE(log.has(spdlog::level::warn,
                      "collection " + bad_name + ": cannot decrypt its name (crypto: authentication failed); skipped"));
  EXPECT_FALSE(log.contains("not-an-id"));
}

TEST_F(CollectionsTest, AddingClipsCountsExistingOnesAndSavesThem) {
  Collection a = create("a");
  std::string c1 = clip(), c2 = clip();
  std::vector<Id> ids{*Id::parse(c1), Id::random_v4(), *Id::parse(c2)};

  EXPECT_EQ(*add_clips_to_collection(store(), Id::random_v4(), ids), 0);
  EXPECT_EQ(saved(c1), 0);
  EXPECT_EQ(*add_clips_to_collection(store(), a.id, {}), 0);

  EXPECT_EQ(*add_clips_to_collection(store(), a.id, ids), 2);
  EXPECT_EQ(saved(c1), 1);
  EXPECT_EQ(saved(c2), 1);
  EXPECT_EQ(*add_clips_to_collection(store(), a.id, ids), 2);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 2);
  EXPECT_EQ((*list_collections(store()))[0].clip_count, 2u);

  // A long list with repeats (its statements were once quadratic to prepare): each clip once.
  std::string c3 = clip();
  std::vector<Id> many(100'000, Id::random_v4());
  for (std::size_t i = 0; i < many.size(); i += 7) many[i] = *Id::parse(i % 2 ? c3 : c1);
  EXPECT_EQ(*add_clips_to_collection(store(), a.id, many), 2);
  EXPECT_EQ(saved(c3), 1);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 3);
  EXPECT_EQ(*save_or_forget_many(store(), many, false), 2);
  EXPECT_EQ(saved(c3), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 1);
  ASSERT_TRUE(*set_clip_collections(store(), *Id::parse(c1), std::vector<Id>{a.id}));

  // Deleting the collection drops the links; the clips stay saved.
  ASSERT_TRUE(*delete_collection(store(), a.id));
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections"), 0);
  EXPECT_EQ(saved(c1), 1);
  EXPECT_FALSE(*delete_collection(store(), a.id));
}

TEST_F(CollectionsTest, SettingAClipsCollectionsReplacesItsLinks) {
  Collection a = create("a"), b = create("b");
  std::string c = clip();
  Id clip_id = *Id::parse(c);

  std::vector<Id> wanted{a.id, Id::random_v4(), a.id, b.id};
  EXPECT_FALSE(*set_clip_collections(store(), Id::random_v4(), wanted));
  ASSERT_TRUE(*set_clip_collections(store(), clip_id, wanted));
  EXPECT_EQ(links(c), 2);
  EXPECT_EQ(saved(c), 1);

  std::vector<Id> only_b{b.id};
  ASSERT_TRUE(*set_clip_collections(store(), clip_id, only_b));
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM clip_collections WHERE collection_id = ?", {SqlValue::text(id_text(a.id))}),
            0);
  EXPECT_EQ(links(c), 1);

  // No collection left: the links go, the saved mark stays either way.
  ASSERT_TRUE(*set_clip_collections(store(), clip_id, {}));
  EXPECT_EQ(links(c), 0);
  EXPECT_EQ(saved(c), 1);
  std::string unsaved = clip();
  ASSERT_TRUE(*set_clip_collections(store(), *Id::parse(unsaved), {}));
  EXPECT_EQ(saved(unsaved), 0);
}

class ForgetTest : public CollectionsTest {
 protected:
  // A pinned, titled clip with a trigger, a quick transform, an assignment, a collection and a
  // form slot.
  std::string kept_clip() {
    std::string c =
        clip({.content = "the content " + std::to_string(++made_), .title = std::string("the title"), .pinned = 1});
    f.exec(
        "UPDATE clips SET saved = 1, text_trigger = ';sig' || id, trigger_ignore_case = 1, quick_transform = 'upper' "
        "WHERE id = ?",
        {SqlValue::text(c)});
    f.exec("INSERT INTO assignments (id, clip_id, data, target_key, position) VALUES (?, ?, x'01', x'02', 0)",
           {SqlValue::text(id_text(Id::random_v4())), SqlValue::text(c)});
    std::string form = id_text(Id::random_v4());
    f.exec("INSERT INTO forms (id, name, position) VALUES (?, x'00', 0)", {SqlValue::text(form)});
    f.exec("INSERT INTO form_fields (form_id, position, clip_id) VALUES (?, 0, ?)",
           {SqlValue::text(form), SqlValue::text(c)});
    Collection a = create("a");
    std::vector<Id> ids{*Id::parse(c)};
    EXPECT_EQ(*add_clips_to_collection(store(), a.id, ids), 1);
    refresh(c);
    return c;
  }
  int made_ = 0;
  void refresh(const std::string& c) {
    auto locked = store().lock();
    ASSERT_TRUE(refresh_search_row(locked.db(), f.cipher(), c));
  }
  std::string search_text(const std::string& c) {
    for (auto& [id, text] : f.search_rows())
      if (id == c) return text;
    return "<none>";
  }
};

TEST_F(ForgetTest, ForgettingDropsEverythingHungOnTheClip) {
  std::string c = kept_clip();
  std::string other = kept_clip();
  EXPECT_EQ(search_text(c), "the title\nthe content 1");

  std::vector<Id> ids{*Id::parse(c), Id::random_v4()};
  auto changed = save_or_forget_many(store(), ids, false);
  ASSERT_TRUE(changed) << changed.error().text();
  EXPECT_EQ(*changed, 1);
  auto column = [&](const char* name) {
    return f.text(std::string("SELECT quote(") + name + ") FROM clips WHERE id = ?", {SqlValue::text(c)});
  };
  for (auto [name, value] : {std::pair{"saved", "0"},
                             {"pinned", "0"},
                             {"title", "NULL"},
                             {"text_trigger", "NULL"},
                             {"trigger_ignore_case", "0"},
                             {"quick_transform", "NULL"}}) {
    EXPECT_EQ(column(name), value) << name;
  }
  EXPECT_EQ(links(c), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM assignments WHERE clip_id = ?", {SqlValue::text(c)}), 0);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM form_fields WHERE clip_id IS NULL"), 1);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM form_fields"), 2);
  EXPECT_EQ(search_text(c), "the content 1");

  // The other clip keeps all of it.
  EXPECT_EQ(saved(other), 1);
  EXPECT_EQ(links(other), 1);
  EXPECT_EQ(search_text(other), "the title\nthe content 2");
}

TEST_F(ForgetTest, SaveModeOnlyMarksClipsSaved) {
  std::string c = clip({.content = "c", .title = std::string("t"), .pinned = 1});
  std::vector<Id> ids{*Id::parse(c), Id::random_v4()};
  EXPECT_EQ(*save_or_forget_many(store(), ids, true), 1);
  EXPECT_EQ(saved(c), 1);
  EXPECT_EQ(f.integer("SELECT pinned FROM clips WHERE id = ?", {SqlValue::text(c)}), 1);
  EXPECT_EQ(*save_or_forget_many(store(), {}, false), 0);
}

TEST_F(ForgetTest, AFailedForgetChangesNothing) {
  std::string c = kept_clip();
  // The search table's upkeep is the last step; without the table it fails.
  f.exec("DROP TABLE temp.clips_fts");
  std::vector<Id> ids{*Id::parse(c)};
  auto changed = save_or_forget_many(store(), ids, false);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, StoreError::Kind::Database);
  EXPECT_EQ(saved(c), 1);
  EXPECT_EQ(links(c), 1);
  EXPECT_EQ(f.integer("SELECT title IS NOT NULL AND pinned = 1 FROM clips WHERE id = ?", {SqlValue::text(c)}), 1);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM assignments"), 1);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM form_fields WHERE clip_id IS NOT NULL"), 1);
}

}  // namespace
}  // namespace qm
