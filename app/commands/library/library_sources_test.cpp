#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class LibrarySourcesTest : public StoreCommandTest {
 protected:
  // A copied text clip from the program (and site); its id.
  std::string from(std::optional<std::string> app, std::optional<std::string> site = std::nullopt) {
    CapturedClip c;
    c.content = to_bytes("clip " + std::to_string(++made_));
    c.source_app = std::move(app);
    c.source_site = std::move(site);
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow + made_);
    EXPECT_TRUE(out) << out.error().text();
    return out ? id_text(out->clip.id) : "";
  }
  ordered_json sources(const ordered_json& args = ordered_json::object()) { return value("library_sources", args); }
  static ordered_json app(const std::string& name, ordered_json icon, int count) {
    return {{"name", name}, {"iconId", icon}, {"count", count}};
  }
  int made_ = 0;
};

TEST_F(LibrarySourcesTest, AnEmptyStore) {
  EXPECT_EQ(sources(), (ordered_json{{"apps", ordered_json::array()},
                                     {"sites", ordered_json::array()},
                                     {"written", 0},
                                     {"windowsHistory", 0}}));
}

TEST_F(LibrarySourcesTest, ProgramsSitesAndOrigins) {
  from("Word");
  from("word");
  from("Word");
  from("  ");                            // a blank name counts, without an icon
  from("chrome", "docs.example.org");    // a site's clip does not count for its browser
  from("firefox", "docs.example.org");   // one group per site key
  from("chrome", "b.example.net");
  const std::string written = this->written("my own text");
  exec("UPDATE clips SET source_app = 'Word' WHERE id = ?", written);  // written clips count for no program
  const std::string imported = from("Excel");
  exec("UPDATE clips SET origin = 2 WHERE id = ?", imported);
  const std::string history = from("Teams");
  exec("UPDATE clips SET origin = 3 WHERE id = ?", history);
  from(std::nullopt);

  const ordered_json all = sources();
  EXPECT_EQ(all["apps"], (ordered_json{app("  ", nullptr, 1), app("Word", "word", 2), app("word", "word", 1)}))
      << all["apps"].dump();
  EXPECT_EQ(all["sites"], (ordered_json{{{"domain", "b.example.net"}, {"count", 1}},
                                        {{"domain", "docs.example.org"}, {"count", 2}}}));
  EXPECT_EQ(all["written"], 1);
  EXPECT_EQ(all["windowsHistory"], 1);
  EXPECT_TRUE(take_events().empty());
}

TEST_F(LibrarySourcesTest, SavedAndCollectionFilters) {
  const std::string saved_word = from("Word");
  from("Word");
  const std::string pinned = from("Excel");
  EXPECT_EQ(exec("UPDATE clips SET pinned = 1 WHERE id = ?", pinned), 1);  // pinned, not saved
  const std::string filed = from("Notepad", "example.org");
  const std::string collection = value("collection_create", {{"name", "A"}})["id"];
  EXPECT_EQ(value("clips_file", {{"ids", {filed}}, {"collection", collection}}), 1);
  EXPECT_EQ(value("clips_set_saved", {{"ids", {saved_word}}, {"saved", true}}), 1);

  const ordered_json unfiltered = sources();
  for (const ordered_json& args : {ordered_json{{"saved", false}}, ordered_json{{"saved", nullptr}},
                                   ordered_json{{"collection", nullptr}}})
    EXPECT_EQ(sources(args), unfiltered) << args.dump();

  EXPECT_EQ(sources({{"saved", true}})["apps"], ordered_json{app("Word", "word", 1)});
  EXPECT_EQ(sources({{"saved", true}})["sites"], (ordered_json{{{"domain", "example.org"}, {"count", 1}}}));
  for (const std::string& form : {collection, hyphenated(collection, true), hyphenated(collection, false)}) {
    const ordered_json in = sources({{"saved", true}, {"collection", form}});
    EXPECT_EQ(in["apps"], ordered_json::array());
    EXPECT_EQ(in["sites"], (ordered_json{{{"domain", "example.org"}, {"count", 1}}}));
  }
  const ordered_json nowhere = sources({{"collection", id_text(Id::random_v4())}});
  EXPECT_EQ(nowhere, (ordered_json{{"apps", ordered_json::array()},
                                   {"sites", ordered_json::array()},
                                   {"written", 0},
                                   {"windowsHistory", 0}}));
  EXPECT_EQ(run("library_sources", {{"collection", "nope"}}), Answer::failure("invalid collection id nope"));
  EXPECT_EQ(run("library_sources", {{"saved", "yes"}}),
            Answer::failure("invalid args `saved` for command `library_sources`: invalid type: string \"yes\", "
                            "expected a boolean"));
}

}  // namespace
}  // namespace qm::app
