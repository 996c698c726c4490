// The front end's map of command names (web/src/commands.ts) against the program's command table
// and the shell's operations: the page can only name what the program answers.

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/commands/program_commands.h"
#include "app/configuration/page_permissions.h"

namespace qm::app {
namespace {

std::string commands_source() {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/web/src/commands.ts");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `start` and the next `end`.
std::string block(const std::string& text, std::string_view start, std::string_view end) {
  const auto from = text.find(start);
  if (from == std::string::npos) return {};
  const auto to = text.find(end, from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The names of `a` that `b` lacks or gives another family.
std::string difference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, value] : a) {
    auto it = b.find(name);
    if (it == b.end()) out += " " + name;
    else if (it->second != value) out += " " + name + " (" + value + ", there " + it->second + ")";
  }
  return out;
}

TEST(PageCommandNames, TheFrontEndsMapHoldsExactlyTheProgramsCommandsWithTheirFamilies) {
  const std::string source = commands_source();
  ASSERT_FALSE(source.empty()) << "web/src/commands.ts cannot be read";
  std::map<std::string, std::string> page;
  const std::string commands = block(source, "kProgramCommands = {", "} as const");
  static const std::regex entry(R"re(^\s*([a-z_]+): "([a-z_]+)",)re", std::regex::multiline);
  for (auto it = std::sregex_iterator(commands.begin(), commands.end(), entry); it != std::sregex_iterator(); ++it)
    page[(*it)[1]] = (*it)[2];
  std::map<std::string, std::string> program;
  for (const auto& e : program_command_table().entries())
    program[std::string(e.name)] = std::string(command_family_name(e.family));
  EXPECT_EQ(difference(program, page), "") << "in the program's table, not in the front end's map";
  EXPECT_EQ(difference(page, program), "") << "in the front end's map, not in the program's table";
}

TEST(PageCommandNames, TheFrontEndsShellCallsAreExactlyTheShellsOperations) {
  const std::string source = commands_source();
  const std::string calls = block(source, "kShellCalls = [", "] as const");
  std::set<std::string> page;
  static const std::regex name(R"re("(plugin:[^"]+)")re");
  for (auto it = std::sregex_iterator(calls.begin(), calls.end(), name); it != std::sregex_iterator(); ++it)
    page.insert((*it)[1]);
  std::set<std::string> shell;
  for (const auto& op : kShellOperationNames) shell.insert(std::string(op.command));
  EXPECT_EQ(page, shell);
}

}  // namespace
}  // namespace qm::app
