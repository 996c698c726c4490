#include "app/dispatch/command_table.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/commands/program_commands.h"

namespace qm::app {
namespace {

TEST(CommandTable, FindsEveryNameAndNothingThatMerelyResemblesOne) {
  const CommandTable& table = program_command_table();
  for (const auto& entry : table.entries()) {
    const std::string name(entry.name);
    ASSERT_EQ(table.find(name), &entry) << name;
    std::string upper = name;
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    const std::string near_misses[] = {upper, name + " ", " " + name, name + "s", name.substr(0, name.size() - 1),
                                       name + std::string(1, '\0'), name.substr(1)};
    for (const auto& miss : near_misses) {
      // A near miss may happen to be another command ("queue_add" is a prefix of "queue_add_many").
      const CommandEntry* found = table.find(miss);
      EXPECT_TRUE(found == nullptr || found->name == miss) << '"' << miss << "\" found " << found->name;
    }
  }
  EXPECT_EQ(table.find(""), nullptr);
  EXPECT_EQ(table.find(std::string(200, 'a')), nullptr);
}

TEST(CommandTable, SmallTableLookupIsExact) {
  static constexpr CommandEntry entries[] = {
      {"queue_add", CommandKind::Sync, CommandFamily::Popup, nullptr},
      {"queue_add_many", CommandKind::Async, CommandFamily::Popup, nullptr},
      {"forms", CommandKind::Async, CommandFamily::Forms, nullptr},
  };
  CommandTable table(entries);
  EXPECT_EQ(table.find("queue_add"), &entries[0]);
  EXPECT_EQ(table.find("queue_add_many"), &entries[1]);
  EXPECT_EQ(table.find("forms"), &entries[2]);
  for (const char* miss : {"queue_ad", "queue_add_", "Forms", "form", "formsx", "queue_add_manY"})
    EXPECT_EQ(table.find(miss), nullptr) << miss;
}

TEST(CommandTable, HoldsTheWholeCatalogue) {
  // Per family: {asynchronous, synchronous}.
  using enum CommandFamily;
  const std::map<CommandFamily, std::pair<int, int>> want = {
      {WindowsHistory, {2, 0}}, {Popup, {31, 27}},   {Library, {22, 0}},    {Window, {0, 21}},  {Diagnostics, {0, 1}},
      {Reminders, {1, 2}},      {Settings, {13, 10}}, {Updates, {2, 3}},     {Fields, {5, 4}},   {Assignments, {11, 0}},
      {Forms, {11, 0}},         {Transfer, {6, 1}},   {Browser, {5, 3}},     {Sync, {3, 9}},
  };
  std::map<CommandFamily, std::pair<int, int>> got;
  const auto entries = program_command_table().entries();
  for (const auto& e : entries) {
    auto& counts = got[e.family];
    (e.kind == CommandKind::Async ? counts.first : counts.second)++;
    EXPECT_GE(e.name.size(), 5u) << e.name;
    EXPECT_LE(e.name.size(), 30u) << e.name;
    EXPECT_TRUE(std::all_of(e.name.begin(), e.name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
        << e.name;
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace qm::app
