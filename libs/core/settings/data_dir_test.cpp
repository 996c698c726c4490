#include "core/settings/data_dir.h"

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
  EXPECT_EQ(data_dir(), env.data_dir());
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
    EXPECT_EQ(data_dir(), std::filesystem::path(c.want)) << c.want;
  }
  ScopedVariable local("LOCALAPPDATA", std::nullopt), xdg("XDG_DATA_HOME", std::nullopt), home("HOME", std::nullopt);
  EXPECT_TRUE(data_dir().is_absolute()) << data_dir();
}

}  // namespace
}  // namespace qm
