#include "platform/foreground/foreground_apps.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotepad = "C:\\Windows\\System32\\notepad.exe";
constexpr std::string_view kPaint = "C:\\Windows\\System32\\mspaint.exe";

class ForegroundAppsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processes().install_executable(std::string(kNotepad), os::VersionResource::described("Notepad"));
    processes().install_executable(std::string(kPaint), os::VersionResource::described(" Paint (X64) "));
  }
  os::SimulatedProcesses& processes() { return desktop_.processes(); }
  std::uint32_t start(std::string_view image, std::optional<std::uint32_t> id = std::nullopt) {
    os::ProgramStart program;
    program.image_path = std::string(image);
    program.process_id = id;
    return processes().start_program(program);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  ForegroundApps apps_{desktop_.processes(), desktop_.windows(), [this] { return now_; }};
};

TEST_F(ForegroundAppsTest, ARunningProgramIsNamedByItsImageAndDescription) {
  const auto id = start(kPaint);
  auto facts = apps_.foreground_app_info(id);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->name, "mspaint");
  EXPECT_EQ(facts->display_name, "Paint");
  EXPECT_EQ(facts->path, std::string(kPaint));
  EXPECT_EQ(facts->read_at, now_);
  EXPECT_EQ(processes().open_handles(), 0u);
}

TEST_F(ForegroundAppsTest, AReusedProcessIdIsNeverCreditedToTheDeadProgram) {
  const auto id = start(kNotepad);
  ASSERT_EQ(apps_.foreground_app_info(id)->name, "notepad");
  processes().exit_program(id);
  ASSERT_EQ(start(kPaint, id), id);
  now_ += 1s;
  auto facts = apps_.foreground_app_info(id);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->name, "mspaint");
  EXPECT_EQ(facts->read_at, now_);
}

TEST_F(ForegroundAppsTest, AnswersAreKeptForSixtySeconds) {
  const auto id = start(kNotepad);
  const auto first = apps_.foreground_app_info(id);
  processes().install_executable(std::string(kNotepad), os::VersionResource::described("Changed"));
  now_ += kProcessFactsLifetime;
  EXPECT_EQ(apps_.foreground_app_info(id), first) << "exactly sixty seconds old is still fresh";
  now_ += 1ns;
  auto again = apps_.foreground_app_info(id);
  EXPECT_EQ(again->display_name, "Changed");
  EXPECT_EQ(again->read_at, now_);
}

TEST_F(ForegroundAppsTest, AnEndedProcessGivesNoAnswerAndLeavesNoEntry) {
  const auto id = start(kNotepad);
  ASSERT_TRUE(apps_.foreground_app_info(id));
  processes().exit_program(id);
  EXPECT_FALSE(apps_.foreground_app_info(id));
  EXPECT_EQ(apps_.cached_processes(), 0u);
}

TEST_F(ForegroundAppsTest, AProcessThatExitsWhileAskedAboutGivesNoAnswer) {
  const auto id = start(kNotepad);
  processes().set_after_open([&](std::uint32_t opened) { processes().exit_program(opened); });
  EXPECT_FALSE(apps_.foreground_app_info(id));
  processes().set_after_open(nullptr);
  EXPECT_EQ(apps_.cached_processes(), 0u);
  EXPECT_EQ(processes().open_handles(), 0u);
  EXPECT_FALSE(processes().running(id));
}

TEST_F(ForegroundAppsTest, FactsDegradeToWhatCanBeRead) {
  struct Case {
    const char* what;
    os::ProgramStart program;
    ProcessFacts want;
  } cases[] = {
      {"not accessible",
       {.image_path = std::string(kPaint), .process_id = std::nullopt, .parent_process_id = 0,
        .integrity = os::kIntegrityHigh, .user_sid = os::kSignedInUserSid, .accessible = false,
        .image_path_readable = true, .device_path_readable = true, .listed_name = std::nullopt, .command_line = std::nullopt},
       {"mspaint", "mspaint", std::nullopt, {}}},
      {"device path only",
       {.image_path = std::string(kPaint), .process_id = std::nullopt, .parent_process_id = 0,
        .integrity = os::kIntegrityMedium, .user_sid = os::kSignedInUserSid, .accessible = true,
        .image_path_readable = false, .device_path_readable = true, .listed_name = std::nullopt, .command_line = std::nullopt},
       {"mspaint", "mspaint", std::nullopt, {}}},
      {"no path",
       {.image_path = std::string(kPaint), .process_id = std::nullopt, .parent_process_id = 0,
        .integrity = os::kIntegrityMedium, .user_sid = os::kSignedInUserSid, .accessible = true,
        .image_path_readable = false, .device_path_readable = false, .listed_name = std::nullopt, .command_line = std::nullopt},
       {"Unknown", "Unknown", std::nullopt, {}}},
      {"frame host",
       {.image_path = "C:\\Windows\\System32\\applicationframehost.EXE", .process_id = std::nullopt,
        .parent_process_id = 0, .integrity = os::kIntegrityMedium, .user_sid = os::kSignedInUserSid,
        .accessible = true, .image_path_readable = true, .device_path_readable = true, .listed_name = std::nullopt, .command_line = std::nullopt},
       {"applicationframehost", std::nullopt, std::nullopt, {}}},
      {"no description",
       {.image_path = "D:\\Tools\\bare.exe", .process_id = std::nullopt, .parent_process_id = 0,
        .integrity = os::kIntegrityMedium, .user_sid = os::kSignedInUserSid, .accessible = true,
        .image_path_readable = true, .device_path_readable = true, .listed_name = std::nullopt, .command_line = std::nullopt},
       {"bare", "bare", "D:\\Tools\\bare.exe", {}}},
  };
  for (auto& c : cases) {
    const auto id = processes().start_program(c.program);
    auto facts = apps_.foreground_app_info(id);
    ASSERT_TRUE(facts) << c.what;
    c.want.read_at = now_;
    EXPECT_EQ(*facts, c.want) << c.what;
    processes().exit_program(id);
  }
}

TEST_F(ForegroundAppsTest, TheSweepRemovesOnlyStaleEntries) {
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(start(kNotepad));
  for (auto id : ids) apps_.foreground_app_info(id);
  now_ += kProcessFactsLifetime + 1s;
  for (int i = 0; i < 55; ++i) apps_.foreground_app_info(start(kNotepad));
  EXPECT_EQ(apps_.cached_processes(), 255u);
  apps_.foreground_app_info(start(kNotepad));
  EXPECT_EQ(apps_.cached_processes(), 56u);
}

TEST_F(ForegroundAppsTest, TheForegroundWindowNamesItsProgram) {
  const auto id = start(kNotepad);
  os::ForeignWindow wanted;
  wanted.process_id = id;
  wanted.class_name = "Notepad";
  wanted.title = "notes.txt - Notepad";
  const auto window = desktop_.windows().create_foreign_window(wanted);
  desktop_.windows().user_activates(window);
  EXPECT_EQ(apps_.foreground_window(), window);
  EXPECT_EQ(apps_.process_of_window(window), id);
  EXPECT_EQ(apps_.foreground_app()->display_name, "Notepad");
  EXPECT_FALSE(apps_.app_of_window(0x7777));
}

TEST_F(ForegroundAppsTest, TheForegroundCallbackSlotIsReplacedAndEmptied) {
  std::vector<std::optional<std::uint64_t>> seen;
  set_foreground_callback(std::make_shared<ForegroundCallback>([&](auto window) { seen.push_back(window); }));
  on_foreground_event(0x10);
  set_foreground_callback(nullptr);
  on_foreground_event(0x20);
  EXPECT_EQ(seen, (std::vector<std::optional<std::uint64_t>>{0x10}));
}

}  // namespace
}  // namespace qm::platform

namespace qm::platform {
namespace {

class FileDescriptionTest : public ::testing::Test {
 protected:
  std::optional<std::string> description(const os::VersionResource& resource) {
    desktop_.processes().install_executable("C:\\x.exe", resource);
    return file_description_of(desktop_.processes(), "C:\\x.exe");
  }
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(FileDescriptionTest, TranslationsComeFirstThenTheUsEnglishTables) {
  os::VersionResource german;
  german.translations = {{0x0407, 0x04B0}};
  german.tables = {{0x0409, 0x04B0, {{"FileDescription", "English"}}}, {0x0407, 0x04B0, {{"FileDescription", "Deutsch"}}}};
  EXPECT_EQ(description(german), "Deutsch");
  os::VersionResource no_table;
  no_table.tables = {{0x0409, 0x04E4, {{"FileDescription", "Ansi table"}}}};
  EXPECT_EQ(description(no_table), "Ansi table");
  os::VersionResource blank;
  blank.tables = {{0x0409, 0x04B0, {{"FileDescription", " \t "}}}};
  EXPECT_EQ(description(blank), std::nullopt);
  EXPECT_EQ(description(os::VersionResource::described("  Keeps its spaces ")), "  Keeps its spaces ");
}

TEST_F(FileDescriptionTest, DamagedResourcesGiveNoDescription) {
  Bytes block = os::build_version_block(os::VersionResource::described("Notepad"));
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, block.size() / 2}) {
    desktop_.processes().install_version_block("C:\\cut.exe", Bytes(block.begin(), block.begin() + cut));
    EXPECT_EQ(file_description_of(desktop_.processes(), "C:\\cut.exe"), std::nullopt) << cut;
  }
  desktop_.processes().install_version_block("C:\\x.exe", block);
  const std::optional<os::VersionValue> outside[] = {os::VersionValue{block.size(), 4}, os::VersionValue{1, 4},
                                                      os::VersionValue{block.size() - 2, 100}};
  for (const auto& answer : outside) {
    desktop_.processes().set_version_query_override([&](std::string_view) { return answer; });
    EXPECT_EQ(file_description_of(desktop_.processes(), "C:\\x.exe"), std::nullopt);
  }
  desktop_.processes().set_version_query_override(nullptr);
  EXPECT_EQ(file_description_of(desktop_.processes(), "C:\\x.exe"), "Notepad");
}

TEST(ProcessNameTest, TakesTheLastComponentWithoutItsLastExtension) {
  struct Case {
    std::string_view path, name;
  } cases[] = {{"C:\\Windows\\explorer.exe", "explorer"}, {"D:/a/archive.tar.gz", "archive.tar"},
               {"C:\\.hidden", ".hidden"}, {"C:\\dir\\", ""}, {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(process_name_of_path(c.path), c.name) << c.path;
}

TEST(TidyDescriptionTest, RemovesOnePlatformSuffix) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> want;
  } cases[] = {{"Sample Editor (X64)", "Sample Editor"}, {"Tool (64-bit) (x64)", "Tool (64-bit)"},
               {"(x64)", "(x64)"}, {" App (32-BIT) ", "App"}, {"  ", std::nullopt}, {"App (arm64)", "App (arm64)"}};
  for (const auto& c : cases) {
    auto got = tidy_file_description(c.text);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want);
    }
  }
}

}  // namespace
}  // namespace qm::platform
