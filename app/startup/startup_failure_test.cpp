#include "app/startup/startup_failure.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_message_box.h"
#include "os/simulated/simulated_system_shell.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

std::string repeated_text(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(StartupFailureTest, ReasonIsTheFirstLineTrimmedAndCutAt200Characters) {
  struct Row {
    std::string failure;
    std::string reason;
  };
  const Row rows[] = {
      {repeated_text("a", 200), repeated_text("a", 200)},
      {repeated_text("a", 199) + " b", repeated_text("a", 199) + "…"},
      {repeated_text("ä", 200), repeated_text("ä", 200)},
      {repeated_text("ä", 201), repeated_text("ä", 200) + "…"},
      {"database disk image is malformed\r\nsecond line", "database disk image is malformed"},
      {"\nonly the second line", ""},
      {"  \t ", ""},
      {"  padded  ", "padded"},
  };
  for (const Row& row : rows) EXPECT_EQ(startup_failure_reason(row.failure), row.reason) << row.failure;
}

TEST(StartupFailureTest, LanguageByThePrimaryIdOnly) {
  EXPECT_TRUE(is_german_ui_language(0x0407));
  EXPECT_TRUE(is_german_ui_language(0x0807));  // Swiss German
  EXPECT_TRUE(is_german_ui_language(0x0C07));  // Austrian German
  EXPECT_FALSE(is_german_ui_language(0x0409));
}

TEST(StartupFailureTest, BoxTextsInBothLanguages) {
  const StartupFailureBox en = startup_failure_box("file is not a database", false);
  EXPECT_EQ(en.title, "Quillmere cannot start");
  EXPECT_EQ(en.text,
            "Quillmere could not open its database or its settings.\n\nReason: file is not a database\n\nOpen log "
            "folder?");
  const StartupFailureBox de = startup_failure_box("", true);
  EXPECT_EQ(de.title, "Quillmere kann nicht starten");
  EXPECT_EQ(de.text,
            "Quillmere konnte seine Datenbank oder seine Einstellungen nicht öffnen.\n\nGrund: \n\nProtokollordner "
            "öffnen?");
}

TEST(StartupFailureTest, NoLeavesTheLogFolderAloneAndYesOpensIt) {
  testing::TempEnv env;
  os::Desktop desktop(env.os_root());
  const StartupFailureSystem system{desktop.message_box(), desktop.shell(), 0x0409};
  desktop.message_box().answer_next(7);  // IDNO
  show_startup_failure("broken", env.data_dir(), system);
  EXPECT_FALSE(std::filesystem::exists(env.data_dir() / "logs"));
  desktop.message_box().answer_next(6);  // IDYES
  show_startup_failure("broken", env.data_dir(), system);
  EXPECT_TRUE(std::filesystem::is_directory(env.data_dir() / "logs"));
  ASSERT_EQ(desktop.message_box().shown().size(), 2u);
  EXPECT_EQ(desktop.message_box().shown()[1].caption, "Quillmere cannot start");
  EXPECT_EQ(desktop.shell().open_requests().size(), 1u);
}

}  // namespace
}  // namespace qm::app
