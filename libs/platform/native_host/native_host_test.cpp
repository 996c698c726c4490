#include "platform/native_host/native_host.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr const char* kBases[] = {
    "Software\\Google\\Chrome\\NativeMessagingHosts",
    "Software\\Microsoft\\Edge\\NativeMessagingHosts",
    "Software\\Chromium\\NativeMessagingHosts",
    "Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts",
    "Software\\Vivaldi\\NativeMessagingHosts",
};
std::string key_of(const char* base) { return std::string(base) + "\\app.quillmere.browser"; }

TEST(NativeHostManifest, IsTheFixedTextWithEveryBackslashDoubled) {
  const std::string expected =
      "{\n"
      "  \"name\": \"app.quillmere.browser\",\n"
      "  \"description\": \"Quillmere browser extension host\",\n"
      "  \"path\": \"C:\\\\Program Files\\\\Quillmere\\\\quillmere-browser-host.exe\",\n"
      "  \"type\": \"stdio\",\n"
      "  \"allowed_origins\": [\n"
      "    \"chrome-extension://bbmjaallngaglfedipjbmckdebfahggc/\"\n"
      "  ]\n"
      "}";
  const NativeHost host =
      native_host_manifest_path("/data", "C:\\Program Files\\Quillmere\\quillmere-browser-host.exe");
  EXPECT_EQ(native_host_manifest_json(host.name, host.host_path, host.allowed_origins), expected);
  EXPECT_EQ(host.manifest_path, std::filesystem::path("/data/browser/app.quillmere.browser.json"));
}

class NativeHostRegistrationTest : public ::testing::Test {
 protected:
  NativeHostRegistrationTest() {
    std::filesystem::create_directories(program_dir());
    EXPECT_TRUE(write_file_atomic(host_path(), std::string_view("#!")));
    host_ = native_host_manifest_path(env_.data_dir(), host_path());
  }
  std::filesystem::path root() const { return env_.local_app_data().parent_path(); }
  std::filesystem::path program_dir() const { return root() / "program"; }
  std::filesystem::path host_path() const { return program_dir() / "quillmere-browser-host"; }
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  std::optional<std::string> value(const char* base) {
    return reg_get_string(registry(), RegistryRoot::kCurrentUser, key_of(base), "", false);
  }
  std::string manifest() {
    auto read = read_file(host_.manifest_path);
    return read ? std::string(read->begin(), read->end()) : std::string();
  }
  ino_t inode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  NativeHost host_;
};

TEST_F(NativeHostRegistrationTest, AFreshAccountGetsTheManifestAndFiveKeysOnceOnly) {
  {
    testing::LogCapture log;
    EXPECT_TRUE(register_native_host(registry(), host_));
    EXPECT_TRUE(log.has(spdlog::level::info, "browser extension: host app.quillmere.browser registered"));
  }
  EXPECT_EQ(manifest(), native_host_manifest_json(host_.name, host_.host_path, host_.allowed_origins));
  EXPECT_FALSE(manifest().ends_with('\n'));
  for (const char* base : kBases) EXPECT_EQ(value(base), host_.manifest_path.string()) << base;

  const ino_t first = inode(host_.manifest_path);
  testing::LogCapture log;
  EXPECT_FALSE(register_native_host(registry(), host_));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(inode(host_.manifest_path), first) << "an unchanged manifest was written again";
}

TEST_F(NativeHostRegistrationTest, OnlyWhatDiffersIsWrittenAgain) {
  ASSERT_TRUE(register_native_host(registry(), host_));
  const ino_t first = inode(host_.manifest_path);

  registry().reg_delete_key(os::kHkeyCurrentUser, key_of(kBases[3]));
  EXPECT_TRUE(register_native_host(registry(), host_));
  EXPECT_EQ(value(kBases[3]), host_.manifest_path.string());
  EXPECT_EQ(inode(host_.manifest_path), first);

  // The program moved: the manifest names the new host, the keys (the same manifest) stay.
  NativeHost moved = native_host_manifest_path(env_.data_dir(), root() / "elsewhere" / "quillmere-browser-host");
  std::filesystem::create_directories(moved.host_path.parent_path());
  ASSERT_TRUE(write_file_atomic(moved.host_path, std::string_view("#!")));
  EXPECT_TRUE(register_native_host(registry(), moved));
  EXPECT_NE(manifest().find("elsewhere"), std::string::npos);
  for (const char* base : kBases) EXPECT_EQ(value(base), moved.manifest_path.string()) << base;
}

TEST_F(NativeHostRegistrationTest, WithoutAHostProgramNothingIsWritten) {
  std::filesystem::remove(host_path());
  testing::LogCapture log;
  EXPECT_FALSE(register_native_host(registry(), host_));
  EXPECT_TRUE(log.has(spdlog::level::info, "browser extension: no host next to the app, nothing registered"));
  EXPECT_FALSE(std::filesystem::exists(host_.manifest_path));
  for (const char* base : kBases) EXPECT_FALSE(registry().key_exists(os::kHkeyCurrentUser, key_of(base))) << base;
  EXPECT_EQ(check_browser_registration(registry(), host_, "chrome.exe"), (BrowserRegistration{false, false, false}));
}

TEST_F(NativeHostRegistrationTest, AFolderNamedLikeTheHostRegistersButIsNoHost) {
  std::filesystem::remove(host_path());
  std::filesystem::create_directories(host_path());
  EXPECT_TRUE(register_native_host(registry(), host_));
  EXPECT_EQ(check_browser_registration(registry(), host_, "chrome.exe"), (BrowserRegistration{false, true, true}));
}

TEST_F(NativeHostRegistrationTest, AKeyThatCannotBeWrittenStopsTheKeysAfterIt) {
  registry().deny_access(os::kHkeyCurrentUser, key_of(kBases[2]));
  testing::LogCapture log;
  EXPECT_FALSE(register_native_host(registry(), host_));
  EXPECT_TRUE(log.contains("browser extension: registering the host failed: RegCreateKeyExW"));
  EXPECT_EQ(value(kBases[1]), host_.manifest_path.string());
  EXPECT_FALSE(value(kBases[3]));
  EXPECT_FALSE(value(kBases[4]));
  EXPECT_FALSE(manifest().empty()) << "the manifest written before the keys stays";
}

TEST_F(NativeHostRegistrationTest, AManifestThatCannotBeWrittenLeavesTheRegistryAlone) {
  // A file where the manifest's folder would be.
  std::filesystem::create_directories(env_.data_dir());
  ASSERT_TRUE(write_file_atomic(host_.manifest_path.parent_path(), std::string_view("x")));
  testing::LogCapture log;
  EXPECT_FALSE(register_native_host(registry(), host_));
  EXPECT_TRUE(log.contains("browser extension: registering the host failed: "));
  for (const char* base : kBases) EXPECT_FALSE(registry().key_exists(os::kHkeyCurrentUser, key_of(base))) << base;
}

TEST_F(NativeHostRegistrationTest, TheCheckReadsEachBrowsersKey) {
  ASSERT_TRUE(register_native_host(registry(), host_));
  registry().reg_delete_key(os::kHkeyCurrentUser, key_of(kBases[1]));
  struct Case {
    const char* program;
    std::optional<BrowserRegistration> expected;
  };
  const BrowserRegistration whole{true, true, true};
  const Case cases[] = {
      {"chrome.exe", whole},
      {"opera.exe", whole},  // Opera reads Chrome's key
      {"msedge.exe", BrowserRegistration{true, false, true}},
      {"brave.exe", whole},
      {"vivaldi.exe", whole},
      {"Chrome.exe", std::nullopt},
      {"firefox.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_browser_registration(registry(), host_, c.program), c.expected) << c.program;

  ASSERT_TRUE(write_file_atomic(host_.manifest_path, std::string_view("{}")));
  EXPECT_EQ(check_browser_registration(registry(), host_, "brave.exe"), (BrowserRegistration{true, true, false}));
}

TEST_F(NativeHostRegistrationTest, ChromiumBrowsersOfALinuxDesktopGetACopyTakenBackWithTheKeys) {
  const std::filesystem::path config = root() / "config";
  std::filesystem::create_directories(config / "chromium");
  std::filesystem::create_directories(config / "BraveSoftware" / "Brave-Browser");
  host_.browser_manifests = chromium_manifest_paths(config);
  ASSERT_EQ(host_.browser_manifests.size(), 2u);
  const auto copy = config / "chromium" / "NativeMessagingHosts" / "app.quillmere.browser.json";
  EXPECT_EQ(host_.browser_manifests[0], copy);

  ASSERT_TRUE(register_native_host(registry(), host_));
  for (const auto& path : host_.browser_manifests) {
    auto read = read_file(path);
    ASSERT_TRUE(read) << path;
    EXPECT_EQ(std::string(read->begin(), read->end()), manifest());
  }
  EXPECT_FALSE(std::filesystem::exists(config / "google-chrome"));

  // A copy removed by hand comes back; the others stay as they are.
  std::filesystem::remove(copy);
  EXPECT_TRUE(register_native_host(registry(), host_));
  EXPECT_TRUE(std::filesystem::exists(copy));

  ASSERT_TRUE(unregister_native_host(registry(), host_));
  for (const auto& path : host_.browser_manifests) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_FALSE(std::filesystem::exists(host_.manifest_path));
  for (const char* base : kBases) EXPECT_FALSE(registry().key_exists(os::kHkeyCurrentUser, key_of(base))) << base;
}

}  // namespace
}  // namespace qm::platform
