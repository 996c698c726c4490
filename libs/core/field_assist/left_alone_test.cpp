#include "core/field_assist/left_alone.h"

#include <gtest/gtest.h>

namespace qm::left_alone_test {
namespace {

TEST(ShellHosts, AreKnownWhateverTheCaseAndExtension) {
  const std::pair<const char*, bool> cases[] = {
      {"SearchHost.EXE", true}, {"searchhost", true}, {" LockApp.exe ", true}, {"TextInputHost.exe", true},
      {"search.exe", false},    {".exe", false},      {"", false},             {"searchhost.exe.exe", false},
  };
  for (const auto& [name, left_alone] : cases) EXPECT_EQ(is_shell_host_process(name), left_alone) << name;
}

TEST(ExcludedPrograms, MatchByProcessOrDisplayNameInEitherList) {
  const std::vector<std::string> apps = {"Word Pad"};
  const std::vector<std::string> blocked = {"vault.exe"};
  EXPECT_TRUE(program_is_excluded("wordpad", "Word Pad", apps, blocked));
  EXPECT_TRUE(program_is_excluded("VAULT", "", apps, blocked));
  EXPECT_FALSE(program_is_excluded("notepad", "Notepad", apps, blocked));
  EXPECT_FALSE(program_is_excluded("notepad", "", {""}, {""}));
}

}  // namespace
}  // namespace qm::left_alone_test
