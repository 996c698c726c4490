#include "base/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_env.h"

namespace qm {
namespace {

// Sets or clears one environment variable for the scope and restores it afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, IsQuillmereInLocalAppData) {
  testing::TempEnv env;
  EXPECT_EQ(data_dir().value(), env.data_dir());
}

TEST(DataDir, WithoutLocalAppDataNeverFallsBackToTheWorkingFolder) {
  struct Case {
    std::optional<std::string> local, xdg, home;
    std::string want;
  } cases[] = {
      {std::nullopt, "/xdg/data", "/home/u", "/xdg/data/Quillmere"},
      {"", "/xdg/data", "/home/u", "/xdg/data/Quillmere"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/Quillmere"},
      {std::nullopt, "", "/home/u", "/home/u/.local/share/Quillmere"},
      {std::nullopt, "relative/data", "/home/u", "/home/u/.local/share/Quillmere"},
      {"C:\\Users\\u\\AppData\\Local", "/xdg/data", "/home/u", "C:\\Users\\u\\AppData\\Local/Quillmere"},
  };
  for (const auto& c : cases) {
    ScopedVariable local("LOCALAPPDATA", c.local), xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    EXPECT_EQ(data_dir().value(), std::filesystem::path(c.want)) << c.want;
  }
  // Without HOME, the home folder of the user's password entry.
  ScopedVariable local("LOCALAPPDATA", std::nullopt), xdg("XDG_DATA_HOME", std::nullopt), home("HOME", std::nullopt);
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir) {
    EXPECT_EQ(data_dir().value(), std::filesystem::path(entry->pw_dir) / ".local" / "share" / "Quillmere");
  }
}

TEST(DataDirDeathTest, WithoutHomeOrPasswordEntryRefusesInsteadOfUsingTheTemporaryFolder) {
  if (getuid() != 0) GTEST_SKIP() << "needs to become a user without a password entry";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("LOCALAPPDATA");
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        constexpr uid_t kNobodyKnown = 54'321;
        if (getpwuid(kNobodyKnown) || setuid(kNobodyKnown) != 0) std::exit(2);
        auto dir = data_dir();
        std::exit(!dir && dir.error() == kNoDataDirMessage ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm
