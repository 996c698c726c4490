#include "platform/registry/registry_access.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

constexpr std::string_view kKey = "Software\\Quillmere\\Test";

class RegistryAccessTest : public ::testing::Test {
 protected:
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  void store(std::string_view name, std::uint32_t type, Bytes data) {
    registry().set_value(os::kHkeyCurrentUser, kKey, name, type, data);
  }
  std::optional<std::string> text(std::string_view name) {
    return reg_get_string(registry(), RegistryRoot::kCurrentUser, kKey, name, false);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(RegistryAccessTest, TextValuesReadUpToTheirFirstNul) {
  store("only-nul", os::kRegSz, {0, 0});
  store("embedded", os::kRegSz, utf16le_bytes(std::u16string(u"ab\0cd\0", 6)));
  store("surrogate", os::kRegSz, utf16le_bytes(std::u16string{u'a', 0xD800, 0}));
  store("odd", os::kRegSz, Bytes{'h', 0, 'i', 0, 'x'});
  store("number", os::kRegDword, {1, 0, 0, 0});
  struct Case {
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"only-nul", ""},
      {"embedded", "ab"},
      {"surrogate", "a\xEF\xBF\xBD"},
      {"odd", "hi"},
      {"number", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.name), c.want) << c.name;
}

TEST_F(RegistryAccessTest, ReadsGiveNothingForEveryProblem) {
  store("empty", os::kRegBinary, {});
  store("bytes", os::kRegBinary, {1, 2, 3});
  registry().set_dword(os::kHkeyCurrentUser, "Software\\Locked", "x", 1);
  registry().deny_access(os::kHkeyCurrentUser, "Software\\Locked");
  auto get = [&](std::string_view key, std::string_view name, std::uint32_t restriction) {
    return reg_get_value(registry(), RegistryRoot::kCurrentUser, key, name, restriction, false);
  };
  EXPECT_EQ(get(kKey, "bytes", kRestrictBinary), (Bytes{1, 2, 3}));
  EXPECT_FALSE(get(kKey, "empty", kRestrictBinary));
  EXPECT_FALSE(get(kKey, "bytes", kRestrictDword));
  EXPECT_FALSE(get("Software\\Nowhere", "bytes", kRestrictBinary));
  EXPECT_FALSE(get("Software\\Locked", "x", kRestrictDword));
}

TEST_F(RegistryAccessTest, AValueThatGrowsBetweenTheTwoReadsGivesNothing) {
  store("growing", os::kRegBinary, {1, 2});
  int reads = 0;
  registry().set_after_read([&] {
    if (++reads == 1) store("growing", os::kRegBinary, {1, 2, 3, 4});
  });
  EXPECT_FALSE(reg_get_value(registry(), RegistryRoot::kCurrentUser, kKey, "growing", kRestrictBinary, false));
  registry().set_after_read(nullptr);
  EXPECT_EQ(reg_get_value(registry(), RegistryRoot::kCurrentUser, kKey, "growing", kRestrictBinary, false),
            (Bytes{1, 2, 3, 4}));
}

TEST_F(RegistryAccessTest, MachineValuesAreReadFromTheViewAsked) {
  auto guid = [&](bool view_64) {
    return reg_get_string(registry(), RegistryRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", view_64);
  };
  ASSERT_TRUE(guid(true));
  EXPECT_EQ(guid(true)->size(), 36u);
  EXPECT_EQ(guid(false), guid(true));  // a 64-bit program's default view is the 64-bit one
}

TEST_F(RegistryAccessTest, WritesMakeTheKeyAndDeletionsOfWhatIsGoneSucceed) {
  ASSERT_TRUE(reg_set_value(registry(), "Software\\New\\Key", "name", kTypeSz, reg_sz_data("value")));
  EXPECT_EQ(reg_get_string(registry(), RegistryRoot::kCurrentUser, "Software\\New\\Key", "name", false), "value");
  EXPECT_TRUE(reg_delete_value(registry(), "Software\\New\\Key", "name"));
  EXPECT_TRUE(reg_delete_value(registry(), "Software\\New\\Key", "name"));
  EXPECT_TRUE(reg_delete_value(registry(), "Software\\No\\Such\\Key", "name"));
  EXPECT_EQ(registry().open_keys(), 0u);
}

TEST_F(RegistryAccessTest, RefusedWritesNameTheCallAndTheRawStatus) {
  registry().create_key(os::kHkeyCurrentUser, "Software\\Locked");
  registry().deny_access(os::kHkeyCurrentUser, "Software\\Locked");
  auto set = reg_set_value(registry(), "Software\\Locked", "x", kTypeDword, Bytes{1, 0, 0, 0});
  ASSERT_FALSE(set);
  EXPECT_EQ(platform_error_text(set.error()), "RegCreateKeyExW: Win32 error 0x5");
  auto deleted = reg_delete_value(registry(), "Software\\Locked", "x");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(platform_error_text(deleted.error()), "RegOpenKeyExW: Win32 error 0x5");
}

TEST_F(RegistryAccessTest, SzDataEndsInOneNulUnit) {
  EXPECT_EQ(reg_sz_data(""), (Bytes{0, 0}));
  EXPECT_EQ(reg_sz_data("\xC3\xA4"), (Bytes{0xE4, 0, 0, 0}));
}

class NativeHostTest : public RegistryAccessTest {
 protected:
  static constexpr const char* kBases[] = {
      "Software\\Google\\Chrome\\NativeMessagingHosts",
      "Software\\Microsoft\\Edge\\NativeMessagingHosts",
      "Software\\Chromium\\NativeMessagingHosts",
      "Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts",
      "Software\\Vivaldi\\NativeMessagingHosts",
  };
  NativeHost registration() const {
    NativeHost host;
    host.manifest_path = env_.local_app_data() / "Quillmere" / "browser" / "app.quillmere.browser.json";
    host.name = "app.quillmere.browser";
    return host;
  }
  void register_everywhere() {
    for (const char* base : kBases)
      registry().set_string(os::kHkeyCurrentUser, std::string(base) + "\\app.quillmere.browser", "", "manifest");
  }
};

TEST_F(NativeHostTest, NothingRegisteredIsNothingToRemove) {
  EXPECT_TRUE(unregister_native_host(registry(), registration()));
}

TEST_F(NativeHostTest, EveryBrowsersKeyAndTheManifestGo) {
  register_everywhere();
  std::filesystem::create_directories(registration().manifest_path.parent_path());
  ASSERT_TRUE(write_file_atomic(registration().manifest_path, std::string_view("{}")));
  EXPECT_TRUE(unregister_native_host(registry(), registration()));
  for (const char* base : kBases)
    EXPECT_FALSE(registry().key_exists(os::kHkeyCurrentUser, std::string(base) + "\\app.quillmere.browser")) << base;
  EXPECT_FALSE(std::filesystem::exists(registration().manifest_path));
}

TEST_F(NativeHostTest, AKeyThatCannotBeDeletedIsReportedAfterTheOthersWent) {
  register_everywhere();
  registry().deny_access(os::kHkeyCurrentUser, std::string(kBases[1]) + "\\app.quillmere.browser");
  // A manifest that cannot be removed: a folder with something in it stands where the file would.
  std::filesystem::create_directories(registration().manifest_path / "inside");
  auto result = unregister_native_host(registry(), registration());
  ASSERT_FALSE(result);
  EXPECT_EQ(platform_error_text(result.error()), "RegDeleteKeyW: Win32 error 0x5");
  for (std::size_t i = 0; i < std::size(kBases); ++i)
    EXPECT_EQ(registry().key_exists(os::kHkeyCurrentUser, std::string(kBases[i]) + "\\app.quillmere.browser"), i == 1)
        << kBases[i];
}

TEST_F(NativeHostTest, AManifestThatCannotBeRemovedIsTheErrorWhenTheKeysWent) {
  std::filesystem::create_directories(registration().manifest_path / "inside");
  auto result = unregister_native_host(registry(), registration());
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<PlatformError::Other>(result.error().kind));
  EXPECT_NE(platform_error_text(result.error()).find("(os error "), std::string::npos);
}

}  // namespace
}  // namespace qm::platform
