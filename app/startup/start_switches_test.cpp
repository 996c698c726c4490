#include "app/startup/start_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::app {
namespace {

TEST(StartSwitchesTest, SwitchesReadTrimmedAndInAsciiCase) {
  struct Row {
    std::vector<std::string> args;
    StartSwitches expected;
  };
  const Row rows[] = {
      {{}, {}},
      {{"--minimized"}, {.minimized = true}},
      {{"--MINIMIZED"}, {.minimized = true}},
      {{"/Minimized"}, {.minimized = true}},
      {{"-minimized"}, {}},
      {{"--minimised"}, {}},
      {{"  --settings "}, {.settings = true}},
      {{"--demo", "/welcome", "--demo"}, {.demo = true, .welcome = true}},
      {{"--settings=1"}, {}},
      {{"--unknown", "/demo"}, {.demo = true}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_start_switches(row.args), row.expected) << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST(StartSwitchesTest, CommandLineAsksForHelpVersionOrNamesTheFirstUnknownSwitch) {
  struct Row {
    std::vector<std::string> args;
    CommandLineAsk ask;
    std::string argument;
  };
  const Row rows[] = {
      {{}, CommandLineAsk::kStart, ""},
      {{"--demo", "/Settings", " --minimized ", "--welcome", ""}, CommandLineAsk::kStart, ""},
      {{"--uninstall-cleanup"}, CommandLineAsk::kStart, ""},
      {{"--help"}, CommandLineAsk::kHelp, ""},
      {{"-h"}, CommandLineAsk::kHelp, ""},
      {{"--demo", " --HELP"}, CommandLineAsk::kHelp, ""},
      {{"--version"}, CommandLineAsk::kVersion, ""},
      {{"--version", "--bogus"}, CommandLineAsk::kVersion, ""},
      {{"--bogus", "--help"}, CommandLineAsk::kHelp, ""},
      {{"--help", "--bogus"}, CommandLineAsk::kHelp, ""},
      {{"--bogus", "--version", "--help"}, CommandLineAsk::kVersion, ""},
      {{"--bogus", "--other"}, CommandLineAsk::kUnknownSwitch, "--bogus"},
      {{"-minimized"}, CommandLineAsk::kUnknownSwitch, "-minimized"},
      {{"--settings=1"}, CommandLineAsk::kUnknownSwitch, "--settings=1"},
      {{"notes.txt"}, CommandLineAsk::kUnknownSwitch, "notes.txt"},
  };
  for (const Row& row : rows) {
    const CommandLineRequest request = read_command_line(row.args);
    EXPECT_EQ(request.ask, row.ask) << (row.args.empty() ? "" : row.args[0]);
    EXPECT_EQ(request.argument, row.argument);
  }
}

TEST(StartSwitchesTest, PackedBytesInTheirOrder) {
  const StartSwitches all{.demo = true, .minimized = false, .settings = true, .welcome = true};
  EXPECT_EQ(all.packed(), 0x01010001u);
  EXPECT_EQ(StartSwitches::unpacked(all.packed()), all);
}

TEST(StartSwitchesTest, UninstallSwitchComparedWholeAfterTrimming) {
  EXPECT_TRUE(is_uninstall_switch("--uninstall-cleanup"));
  EXPECT_TRUE(is_uninstall_switch("  --Uninstall-CLEANUP\t"));
  EXPECT_FALSE(is_uninstall_switch("--uninstall-cleanup=yes"));
  EXPECT_FALSE(is_uninstall_switch("--uninstall"));
  EXPECT_TRUE(wants_uninstall({"--settings", "--uninstall-cleanup"}));
}

TEST(StartSwitchesTest, ArgumentsThatAreNotTextOrTooLongTakePartInNothing) {
  const std::string too_long(kMaxArgumentBytes + 1, 'a');
  const std::string bad_utf8 = "--demo\xff";
  const char* argv[] = {"--settings", bad_utf8.c_str(), too_long.c_str(), "--demo"};
  const ProgramArguments read = read_program_arguments(argv);
  EXPECT_EQ(read.usable, (std::vector<std::string>{"--settings", "--demo"}));
  EXPECT_EQ(read.refused, 2u);
}

}  // namespace
}  // namespace qm::app
