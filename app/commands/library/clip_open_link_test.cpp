#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/library/clip_link.h"
#include "app/commands/testing/store_command_fixture.h"
#include "app/paste/paste_record.h"
#include "core/placeholders/expand_placeholders.h"
#include "core/placeholders/local_moment.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

TEST(ClipLink, TheWholeTrimmedTextIsOneLink) {
  struct Case {
    std::string text;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"  \n https://example.org \t", "https://example.org"},
      {"\u3000http://example.org\u00a0", "http://example.org"},
      {"HTTPS://Example.org", "HTTPS://Example.org"},
      {"hTtP://x", "hTtP://x"},
      {"https://", std::nullopt},
      {"http://", std::nullopt},
      {"https://exa mple.org", std::nullopt},
      {"https://example.org/\u2003x", std::nullopt},
      {"see https://example.org", std::nullopt},
      {"ftp://example.org", std::nullopt},
      {"example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(link_of_text(c.text), c.link) << c.text;
}

class ClipOpenLinkTest : public StoreCommandTest {
 protected:
  ClipOpenLinkTest() {
    paste_->state = state_;
    shell_.state().manage(paste_);
  }
  ordered_json open(const std::string& id) { return value("clip_open_link", {{"id", id}}); }
  std::vector<HeadlessShell::Opened> links(std::initializer_list<std::string> values) {
    std::vector<HeadlessShell::Opened> out;
    for (const auto& v : values) out.push_back({"link", v});
    return out;
  }
  std::shared_ptr<PasteRecord> paste_ = std::make_shared<PasteRecord>();
};

TEST_F(ClipOpenLinkTest, OpensTheLinkATextClipIs) {
  EXPECT_EQ(open(clip("  https://example.org/page  ")), true);
  EXPECT_EQ(open(clip("HTTP://EXAMPLE.ORG")), true);
  EXPECT_EQ(shell_.opened(), links({"https://example.org/page", "HTTP://EXAMPLE.ORG"}));
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipOpenLinkTest, NoLinkNoClipOrAMaskedClipAnswersFalse) {
  const std::string masked = clip("https://secret.example.org");
  EXPECT_EQ(value("clip_mask", {{"id", masked}}), true);
  const std::string files = captured(R"(["/tmp/https://x"])", ClipKind::Files);
  for (const std::string& id : {clip("see https://example.org"), clip("https://"), masked, files,
                                id_text(Id::random_v4())})
    EXPECT_EQ(open(id), false) << id;
  EXPECT_TRUE(shell_.opened().empty());
}

TEST_F(ClipOpenLinkTest, PlaceholdersAreFilledOnlyWhereTheyWouldBePasted) {
  const std::string text = "https://example.org/{Date}";
  const std::string copied = clip(text, false);  // not saved, never edited: tested as stored
  EXPECT_EQ(open(copied), true);
  EXPECT_EQ(open(clip("https://example.org/{Date} x", false)), false);
  const std::string mine = written(text);
  EXPECT_EQ(open(mine), true);
  const LocalMoment now = local_moment(kStoreCommandNow);
  const std::string filled = expand_placeholders(text, now.date, now.seconds_of_day, {}).text;
  EXPECT_NE(filled, text);
  EXPECT_EQ(shell_.opened(), links({text, filled}));
  // The clipboard placeholder with no text on the clipboard stays unfilled: no link.
  EXPECT_EQ(open(written("https://example.org/?q={Clipboard}")), false);
  EXPECT_EQ(shell_.opened().size(), 2u);
}

TEST_F(ClipOpenLinkTest, TheOpenersFailureIsTheAnswer) {
  shell_.fail_opener("no program is set for links");
  EXPECT_EQ(run("clip_open_link", {{"id", clip("https://example.org")}}),
            Answer::failure("no program is set for links"));
  EXPECT_EQ(run("clip_open_link", {{"id", "??"}}), Answer::failure("invalid clip id ??"));
}

}  // namespace
}  // namespace qm::app
