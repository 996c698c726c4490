#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testing/temp_env.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

struct Outcome {
  int code;
  std::string source;
  std::string errors;
};

Outcome embed(const fs::path& dist, const fs::path& work) {
  const fs::path out = work / "web_assets.cpp";
  const fs::path err = work / "errors.txt";
  const std::string command = fmt::format("'{}' '{}' '{}' '{}' 2>'{}'", QM_EMBED_ASSETS, dist.string(), out.string(),
                                          (work / "web_assets.d").string(), err.string());
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fs::exists(out) ? read(out) : "", read(err)};
}

TEST(EmbedAssets, EveryFileOfTheBuildOutputIsEmbeddedUnderItsPath) {
  qm::testing::TempDir dir;
  write(dir.path() / "dist/index.html",
        "<!doctype html><script type=\"module\" crossorigin src=\"/assets/index-a1.js\"></script>");
  write(dir.path() / "dist/assets/index-a1.js", "export {}");
  write(dir.path() / "dist/icon.svg", "<svg/>");
  const Outcome run = embed(dir.path() / "dist", dir.path());
  ASSERT_EQ(run.code, 0) << run.errors;
  for (const char* key : {"\"/index.html\"", "\"/assets/index-a1.js\"", "\"/icon.svg\""})
    EXPECT_NE(run.source.find(key), std::string::npos) << key;
}

TEST(EmbedAssets, AnInlineScriptFailsTheBuild) {
  const char* pages[] = {
      "<html><script>alert(1)</script></html>",
      "<html><SCRIPT type=\"module\">import './a.js'</SCRIPT></html>",
      "<html><script src=\"/a.js\">alert(1)</script></html>",
  };
  for (const char* page : pages) {
    qm::testing::TempDir dir;
    write(dir.path() / "dist/index.html", page);
    const Outcome run = embed(dir.path() / "dist", dir.path());
    EXPECT_EQ(run.code, 1) << page;
    EXPECT_NE(run.errors.find("/index.html has an inline script"), std::string::npos) << run.errors;
    EXPECT_EQ(run.source, "") << page;
  }
}

// A build without built pages once embedded an empty table with only a warning, and the program
// then showed black windows.
TEST(EmbedAssets, ABuildWithoutBuiltPagesFailsWithTheCommandThatBuildsThem) {
  qm::testing::TempDir dir;
  write(dir.path() / "only-assets/assets/a.js", "export {}");
  for (const char* dist : {"no-dist", "only-assets"}) {
    const Outcome run = embed(dir.path() / dist, dir.path());
    EXPECT_EQ(run.code, 1) << dist;
    EXPECT_NE(run.errors.find("holds no built front end; build it first with\n  (cd web && npm ci && npm run build)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.source, "") << dist;
  }
}

// The build embeds again when the front end is rebuilt or removed: the dependency file names
// every file and folder that was read, rather than a list taken when the build was configured.
TEST(EmbedAssets, TheDependencyFileNamesEveryFileAndFolderRead) {
  qm::testing::TempDir dir;
  write(dir.path() / "dist/index.html", "<!doctype html>");
  write(dir.path() / "dist/assets/index a1.js", "export {}");
  const Outcome run = embed(dir.path() / "dist", dir.path());
  ASSERT_EQ(run.code, 0) << run.errors;
  const std::string rules = read(dir.path() / "web_assets.d");
  const std::string root = (dir.path() / "dist").string();
  EXPECT_TRUE(rules.starts_with((dir.path() / "web_assets.cpp").string() + ":")) << rules;
  for (const std::string& path : {root + " ", root + "/index.html", root + "/assets ", root + "/assets/index\\ a1.js"})
    EXPECT_NE(rules.find(path), std::string::npos) << path << " in " << rules;
}

}  // namespace
