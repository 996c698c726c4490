#include "platform/extension_presence/extension_presence.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

os::ProgramStart presence_program_at(const std::string& image) {
  os::ProgramStart start;
  start.image_path = image;
  return start;
}

namespace fs = std::filesystem;

constexpr const char* kId = "bbmjaallngaglfedipjbmckdebfahggc";

class ExtensionPresence : public ::testing::Test {
 protected:
  fs::path root() const { return dir_.path(); }
  // A profile folder holding the extension's folder.
  fs::path with_extension(const fs::path& profile) {
    fs::create_directories(profile / "Extensions" / kId / "1.4.0_0");
    return profile;
  }
  EnvironmentLookup env(std::map<std::string, std::string, std::less<>> values) {
    return [values](std::string_view name) -> std::optional<std::string> {
      auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }
  bool found(std::vector<fs::path> candidates) { return extension_found_in(candidates); }

  testing::TempDir dir_;
};

TEST_F(ExtensionPresence, EachBrowsersFoldersLieUnderItsVariable) {
  const auto lookup = env({{"LOCALAPPDATA", "/l"}, {"APPDATA", "/r"}});
  const std::vector<std::pair<std::string, std::vector<fs::path>>> rows = {
      {"chrome.exe", {"/l/Google/Chrome/User Data"}},
      {"msedge.exe", {"/l/Microsoft/Edge/User Data"}},
      {"brave.exe", {"/l/BraveSoftware/Brave-Browser/User Data"}},
      {"vivaldi.exe", {"/l/Vivaldi/User Data"}},
      {"opera.exe", {"/r/Opera Software/Opera Stable", "/r/Opera Software/Opera GX Stable"}},
      {"firefox.exe", {}},
      {"CHROME.EXE", {}},
      {"../chrome.exe", {}},
  };
  for (const auto& [key, folders] : rows) EXPECT_EQ(user_data_folders(key, lookup), folders) << key;
  // An unset variable leaves its browsers' folders out; the others stay.
  const auto local_only = env({{"LOCALAPPDATA", "/l"}});
  EXPECT_TRUE(user_data_folders("opera.exe", local_only).empty());
  EXPECT_EQ(user_data_folders("vivaldi.exe", local_only).size(), 1u);
  EXPECT_TRUE(user_data_folders("chrome.exe", env({})).empty());
}

TEST_F(ExtensionPresence, FoundInTheCandidateOrInAFolderOneLevelBelowIt) {
  const fs::path user_data = root() / "User Data";
  fs::create_directories(user_data / "Default" / "Extensions" / "someotherextensionidaaaaaaaaaaaa");
  EXPECT_FALSE(found({user_data}));
  with_extension(user_data / "Profile 3");
  EXPECT_TRUE(found({user_data}));
  // Opera's candidates are profiles themselves.
  EXPECT_TRUE(found({with_extension(root() / "Opera GX Stable")}));
  // Two levels down is not looked at.
  const fs::path deep = root() / "deep";
  with_extension(deep / "a" / "b");
  EXPECT_FALSE(found({deep}));
  // A later candidate is looked at when an earlier one does not exist.
  EXPECT_TRUE(found({root() / "missing", user_data}));
}

TEST_F(ExtensionPresence, LinksFilesAndUnreadableEntriesAreRefusedWithoutFailing) {
  const fs::path user_data = root() / "User Data";
  fs::create_directories(user_data);
  // A profile that is a link to a folder with the extension is not followed.
  fs::create_directory_symlink(with_extension(root() / "elsewhere"), user_data / "Linked");
  // A dangling link, a file named like a profile, and an extension "folder" that is a file.
  fs::create_symlink(root() / "gone", user_data / "Dangling");
  std::ofstream(user_data / "Local State") << "{}";
  fs::create_directories(user_data / "Default" / "Extensions");
  std::ofstream(user_data / "Default" / "Extensions" / kId) << "not a folder";
  EXPECT_FALSE(found({user_data}));
  // A candidate that is a file cannot be listed: passed over.
  EXPECT_FALSE(found({user_data / "Local State"}));
  // The extension's folder itself may be a link: it counts by its target.
  const fs::path profile = root() / "Linked extension";
  fs::create_directories(profile / "Extensions");
  fs::create_directory_symlink(root() / "elsewhere" / "Extensions" / kId, profile / "Extensions" / kId);
  EXPECT_TRUE(extension_present_in(profile));
}

TEST_F(ExtensionPresence, TenThousandProfilesAreListedToTheEnd) {
  const fs::path user_data = root() / "User Data";
  for (int i = 0; i < 10'000; ++i) fs::create_directories(user_data / ("Profile " + std::to_string(i)));
  EXPECT_FALSE(found({user_data}));
  with_extension(user_data / "Profile 9999");
  EXPECT_TRUE(found({user_data}));
}

TEST(RunningProgramFiles, OneSnapshotOfTheProcessesLowerCased) {
  os::Desktop desktop;
  auto& processes = desktop.processes();
  processes.start_program(presence_program_at("C:\\Program Files\\Google\\Chrome\\Application\\CHROME.EXE"));
  processes.start_program(presence_program_at("C:\\Program Files\\BraveSoftware\\brave.exe"));
  const auto running = running_program_files(processes);
  EXPECT_TRUE(running.contains("chrome.exe"));
  EXPECT_TRUE(running.contains("brave.exe"));
  EXPECT_FALSE(running.contains("msedge.exe"));
  EXPECT_EQ(processes.open_handles(), 0u);
}

TEST(UserDataDirOfProcess, TheFolderIsReadFromTheBrowsersCommandLine) {
  constexpr const char* kChrome = "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\"";
  const struct {
    const char* what;
    std::string command_line;
    std::optional<std::string> folder;
  } rows[] = {
      {"a quoted folder with a space", std::string(kChrome) + " --user-data-dir=\"C:\\Users\\u\\My Profile\" --x",
       "C:\\Users\\u\\My Profile"},
      {"an unquoted folder before a further argument", std::string(kChrome) + " --user-data-dir=C:\\p --new-window",
       "C:\\p"},
      {"an empty value takes the next argument", std::string(kChrome) + " --user-data-dir= \u3000C:\\next --x",
       "C:\\next"},
      {"the first of two", "b.exe --user-data-dir=/one --user-data-dir=/two", "/one"},
      {"a quoted value trimmed", "b.exe --user-data-dir=\"  /spaced  \"", "/spaced"},
      {"no closing quote", "b.exe --user-data-dir=\"/open", std::nullopt},
      {"an empty quoted value", "b.exe --user-data-dir=\"\" --x", std::nullopt},
      {"nothing after the switch", "b.exe --user-data-dir=", std::nullopt},
      {"no switch", std::string(kChrome) + " --profile-directory=Default", std::nullopt},
      {"an empty command line", "", std::nullopt},
  };
  os::Desktop desktop;
  auto& processes = desktop.processes();
  for (const auto& row : rows) {
    os::ProgramStart start = presence_program_at("C:\\b\\chrome.exe");
    start.command_line = row.command_line;
    const std::uint32_t pid = processes.start_program(start);
    EXPECT_EQ(user_data_dir_of_process(processes, pid), row.folder) << row.what;
    processes.exit_program(pid);
  }
  EXPECT_EQ(processes.open_handles(), 0u);
}

TEST(UserDataDirOfProcess, AProcessThatCannotBeReadHasNoFolder) {
  os::Desktop desktop;
  auto& processes = desktop.processes();
  os::ProgramStart guarded = presence_program_at("C:\\b\\chrome.exe");
  guarded.command_line = "chrome.exe --user-data-dir=/p";
  guarded.accessible = false;
  EXPECT_EQ(user_data_dir_of_process(processes, processes.start_program(guarded)), std::nullopt);
  EXPECT_EQ(user_data_dir_of_process(processes, 4000), std::nullopt) << "no such process";
  EXPECT_EQ(processes.open_handles(), 0u);
}

}  // namespace
}  // namespace qm::platform
