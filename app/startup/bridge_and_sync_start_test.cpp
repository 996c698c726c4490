#include "app/startup/bridge_and_sync_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "core/policy/policy_reader.h"
#include "core/settings/app_settings.h"
#include "os/registry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "platform/policy/registry_policy_reader.h"
#include "platform/registry/registry_access.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

class SetPolicy final : public PolicyReader {
 public:
  std::map<PolicyValueName, PolicyValue> values;
  PolicyValue policy_value(PolicyValueName name) const override {
    auto found = values.find(name);
    return found == values.end() ? PolicyValue{} : found->second;
  }
};

class BridgeStart : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_.manifest_path = dir_.path() / "host.json";
    paths_.host_path = dir_.path() / "quillmere-browser-host";
    std::ofstream(old()) << "the host before the update";
    ports_.native_host_paths = [this] { return std::optional(paths_); };
    ports_.unregister_native_host = [this](const platform::NativeHost&) -> std::expected<void, std::string> {
      ++unregistered_;
      if (unregister_fails_) return std::unexpected("access denied");
      return {};
    };
    ports_.register_native_host = [this](const platform::NativeHost&) { ++registered_; };
    ports_.set_bridge_enabled = [this](bool on) { enabled_ = on; };
    ports_.spawn_browser_bridge = [this] { ++spawned_; };
  }
  fs::path old() const { return fs::path(paths_.host_path.string() + ".old"); }
  void switch_off_by_policy() {
    policy_.values[PolicyValueName::kDisableBrowserExtension] = PolicyValue{PolicyValue::Flag{true}};
  }

  testing::TempDir dir_;
  testing::LogCapture logs_;
  platform::NativeHost paths_;
  BridgeStartPorts ports_;
  SetPolicy policy_;
  AppSettings settings_;
  int unregistered_ = 0, registered_ = 0, spawned_ = 0;
  bool unregister_fails_ = false;
  std::optional<bool> enabled_;
};

TEST_F(BridgeStart, WithThePolicyTheRegistrationIsTakenBackAtEveryStartAndNothingRuns) {
  switch_off_by_policy();
  start_browser_bridge(ports_, settings_, policy_);
  start_browser_bridge(ports_, settings_, policy_);
  EXPECT_EQ(unregistered_, 2);
  EXPECT_EQ(registered_, 0);
  EXPECT_EQ(spawned_, 0);
  EXPECT_EQ(enabled_, std::nullopt);
  EXPECT_TRUE(fs::exists(old())) << "the policy's road touches no file";
  EXPECT_TRUE(logs_.has(spdlog::level::info, "browser extension: switched off by policy"));

  unregister_fails_ = true;
  start_browser_bridge(ports_, settings_, policy_);
  EXPECT_TRUE(logs_.has(spdlog::level::warn, "browser extension: taking the registration back failed: access denied"));
}

TEST_F(BridgeStart, WithoutThePolicyTheStaleHostGoesAndTheBridgeStartsEvenWhenSwitchedOff) {
  settings_.browser_extension_enabled = false;
  start_browser_bridge(ports_, settings_, policy_);
  EXPECT_FALSE(fs::exists(old()));
  EXPECT_EQ(registered_, 1);
  EXPECT_EQ(spawned_, 1);
  EXPECT_EQ(enabled_, false);
  EXPECT_EQ(unregistered_, 0);
  start_browser_bridge(ports_, settings_, policy_);  // no ".old" left: nothing to say
  EXPECT_FALSE(logs_.contains(".old"));
}

TEST_F(BridgeStart, WithoutItsPathsOrPortsTheStepChangesNothingOrSaysWhatIsSkipped) {
  ports_.native_host_paths = [] { return std::optional<platform::NativeHost>(); };
  switch_off_by_policy();
  start_browser_bridge(ports_, settings_, policy_);
  EXPECT_EQ(unregistered_, 0);
  EXPECT_TRUE(fs::exists(old()));
  BridgeStartPorts paths_only;
  paths_only.native_host_paths = [this] { return std::optional(paths_); };
  start_browser_bridge(paths_only, settings_, SetPolicy{});
  EXPECT_TRUE(logs_.contains("the browser bridge's pipe server skipped"));
}

// The set-up's step over the simulated desktop: the browsers' keys in its registry, the policy in
// its machine hive and the running program's own path from its processes.
class BridgeAtStartOnTheDesktop : public ::testing::Test {
 protected:
  static constexpr auto& kBases = platform::kNativeHostBases;

  void SetUp() override {
    fs::create_directories(program_dir());
    desktop_.processes().set_own_image_path((program_dir() / "quillmere").string());
    std::ofstream(old_host()) << "the host before the update";
    for (std::string_view base : kBases)
      desktop_.registry().set_string(os::kHkeyCurrentUser, std::string(base) + "\\app.quillmere.browser", "",
                                     manifest().string());
    fs::create_directories(manifest().parent_path());
    std::ofstream(manifest()) << "{}";
    state_.platform = std::make_shared<PlatformServices>();
    state_.platform->policy = std::make_shared<const platform::RegistryPolicyReader>(desktop_.registry());
  }
  fs::path program_dir() const { return env_.local_app_data() / "Programs" / "Quillmere"; }
  fs::path old_host() const { return program_dir() / "quillmere-browser-host.old"; }
  fs::path manifest() const { return env_.data_dir() / "browser" / "app.quillmere.browser.json"; }
  std::size_t registrations() {
    std::size_t n = 0;
    for (std::string_view base : kBases)
      n += desktop_.registry().key_exists(os::kHkeyCurrentUser, std::string(base) + "\\app.quillmere.browser");
    return n;
  }
  void start() { bridge_and_sync_at_start(shell_, state_, native_host_ports(desktop_, env_.data_dir())); }

  testing::TempEnv env_;
  testing::LogCapture logs_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  AppState state_;
};

TEST_F(BridgeAtStartOnTheDesktop, WithThePolicyEveryBrowsersRegistrationAndTheManifestGoAtEveryStart) {
  desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableBrowserExtension", 1);
  start();
  EXPECT_EQ(registrations(), 0u);
  EXPECT_FALSE(fs::exists(manifest()));
  EXPECT_TRUE(fs::exists(old_host())) << "the policy's road touches nothing beside the program";
  EXPECT_TRUE(logs_.has(spdlog::level::info, "browser extension: switched off by policy"));
  EXPECT_TRUE(shell_.state().find<SyncLan>()) << "sync's step follows";

  // Registered again meanwhile (by hand, or an older version): taken back at the next start.
  desktop_.registry().set_string(os::kHkeyCurrentUser, std::string(kBases[2]) + "\\app.quillmere.browser", "", "m");
  start();
  EXPECT_EQ(registrations(), 0u);
}

TEST_F(BridgeAtStartOnTheDesktop, WithoutThePolicyTheStaleHostBesideTheProgramGoesAndTheHostIsRegistered) {
  std::ofstream(program_dir() / "quillmere-browser-host") << "#!";
  start();
  EXPECT_FALSE(fs::exists(old_host()));
  EXPECT_EQ(registrations(), std::size(kBases));
  std::ifstream written(manifest());
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find((program_dir() / "quillmere-browser-host").string()), std::string::npos) << text;
  EXPECT_TRUE(logs_.has(spdlog::level::info, "browser extension: host app.quillmere.browser registered"));
}

TEST_F(BridgeAtStartOnTheDesktop, WithoutTheProgramsOwnPathNothingIsRegisteredOrRemoved) {
  desktop_.registry().set_dword(os::kHkeyLocalMachine, platform::kPolicyKeyPath, "DisableBrowserExtension", 1);
  desktop_.processes().set_own_image_path(std::nullopt);
  start();
  EXPECT_EQ(registrations(), std::size(kBases));
  EXPECT_TRUE(fs::exists(manifest()));
  EXPECT_TRUE(fs::exists(old_host()));
  EXPECT_FALSE(logs_.contains("browser extension"));
}

TEST_F(BridgeAtStartOnTheDesktop, TheHostProgramIsBesideTheRunningProgramWhicheverSeparatorItsPathUses) {
  desktop_.processes().set_own_image_path("C:\\Program Files\\Quillmere\\Quillmere.exe");
  const auto paths = native_host_ports(desktop_, env_.data_dir()).native_host_paths();
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->host_path.string(), "C:\\Program Files\\Quillmere\\quillmere-browser-host");
  EXPECT_EQ(paths->manifest_path, manifest());
}

TEST(SyncAtStartTest, APausedOrDisabledSyncStartsNothing) {
  testing::LogCapture logs;
  AppSettings settings;
  SetPolicy policy;
  int spawned = 0;
  auto spawn = [&] { ++spawned; };
  EXPECT_TRUE(start_sync(settings, policy, spawn));
  EXPECT_EQ(spawned, 1);
  settings.sync_paused = true;
  EXPECT_FALSE(start_sync(settings, policy, spawn));
  settings.sync_paused = false;
  policy.values[PolicyValueName::kDisableSync] = PolicyValue{PolicyValue::Flag{true}};
  EXPECT_FALSE(start_sync(settings, policy, spawn));
  EXPECT_EQ(spawned, 1);
  policy.values.clear();
  start_sync(settings, policy, nullptr);
  EXPECT_TRUE(logs.contains("starting sync skipped"));
}

}  // namespace
}  // namespace qm::app
