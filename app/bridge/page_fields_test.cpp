#include "app/bridge/page_fields.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

namespace bp = browser_protocol;

std::vector<std::string> drained(MessageQueue& queue) {
  queue.close();
  std::vector<std::string> out;
  while (auto message = queue.receive()) out.push_back(bp::serialize_message(*message).value_or("?"));
  return out;
}

class PageFieldsTest : public ::testing::Test {
 protected:
  // A connection of that process; `usable` gives it an introduced extension on a permitted tab.
  std::shared_ptr<MessageQueue> connect(std::uint64_t id, std::uint32_t pid, ConnectionEntry entry) {
    entry.browser_pid = pid;
    auto queue = std::make_shared<MessageQueue>();
    bridge_.insert_connection(id, std::move(entry), queue);
    return queue;
  }
  static ConnectionEntry usable(std::optional<bp::PickFields> pick = std::nullopt) {
    ConnectionEntry entry;
    entry.extension_version = "1.4.0";
    entry.tab = bp::TabState{true, "example.com", false};
    bp::PageField field;
    field.ref = 5;
    entry.field = field;
    entry.pick = std::move(pick);
    return entry;
  }
  BridgeState bridge_;
};

TEST_F(PageFieldsTest, OnlyAnIntroducedExtensionOnAPermittedTabThatIsNotIncognitoServesItsPage) {
  ConnectionEntry no_hello = usable();
  no_hello.extension_version.clear();
  ConnectionEntry not_permitted = usable();
  not_permitted.tab->permitted = false;
  ConnectionEntry incognito = usable();
  incognito.tab->incognito = true;
  ConnectionEntry no_tab = usable();
  no_tab.tab.reset();
  for (const ConnectionEntry& entry : {no_hello, not_permitted, incognito, no_tab}) {
    EXPECT_FALSE(connection_usable(entry));
  }
  std::uint64_t id = 0;
  for (const ConnectionEntry& entry : {no_hello, not_permitted, incognito, no_tab}) connect(id++, 10, entry);
  EXPECT_FALSE(bridge_has_live_page(bridge_, 10));
  EXPECT_FALSE(page_field_of_process(bridge_, 10));
  EXPECT_FALSE(ask_pages_for_fields(bridge_, 10)) << "nobody to ask";
  EXPECT_EQ(bridge_.pick_counter.load(), 0u) << "no number taken";

  connect(id++, 11, usable());
  EXPECT_FALSE(bridge_has_live_page(bridge_, 10)) << "another process";
  EXPECT_TRUE(bridge_has_live_page(bridge_, 11));
  ASSERT_TRUE(page_field_of_process(bridge_, 11));
  EXPECT_EQ(page_field_of_process(bridge_, 11)->field.ref, 5u);
  EXPECT_EQ(page_field_of_process(bridge_, 11)->domain, "example.com");
}

TEST_F(PageFieldsTest, APickStartGoesToEveryUsableConnectionOfTheProcessWithOneFreshNumber) {
  auto a = connect(0, 20, usable());
  ConnectionEntry hidden = usable();
  hidden.tab->permitted = false;
  auto b = connect(1, 20, hidden);
  auto c = connect(2, 20, usable());
  auto other = connect(3, 21, usable());
  bridge_.pick_counter = 41;
  EXPECT_EQ(ask_pages_for_fields(bridge_, 20), 41u);
  EXPECT_EQ(ask_pages_for_fields(bridge_, 20), 42u);
  const std::vector<std::string> asked{R"({"type":"pickStart","pick":41})", R"({"type":"pickStart","pick":42})"};
  EXPECT_EQ(drained(*a), asked);
  EXPECT_TRUE(drained(*b).empty());
  EXPECT_EQ(drained(*c), asked);
  EXPECT_TRUE(drained(*other).empty());
}

TEST_F(PageFieldsTest, TheFirstAnswerNumberedAtLeastTheMinimumIsTaken) {
  connect(0, 30, usable(bp::PickFields{3, {{1, 2, 3, 4, 1}}, {}, {}}));
  connect(1, 30, usable(bp::PickFields{7, {}, {{5, 6, 7, 8, 1}}, {}}));
  connect(2, 30, usable());
  EXPECT_EQ(pick_fields_of(bridge_, 30, 0)->pick, 3u);
  EXPECT_EQ(pick_fields_of(bridge_, 30, 4)->pick, 7u);
  EXPECT_EQ(pick_fields_of(bridge_, 30, 7)->passwords.size(), 1u);
  EXPECT_FALSE(pick_fields_of(bridge_, 30, 8));
  EXPECT_FALSE(pick_fields_of(bridge_, 31, 0));
}

}  // namespace
}  // namespace qm::app
