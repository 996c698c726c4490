#include "os/simulated/simulated_registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_kernel_events.h"
#include "os/system_errors.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

namespace fs = std::filesystem;

Bytes sz(std::string_view text) {
  Bytes out = utf16le_bytes(utf16_from_utf8(text));
  out.insert(out.end(), {0, 0});
  return out;
}

// The value as the program reads it: the size first, then the data.
std::expected<std::pair<std::uint32_t, Bytes>, std::uint32_t> read(Registry& registry, Hkey root,
                                                                    std::string_view path, std::string_view name,
                                                                    std::uint32_t flags = kRrfRtAny) {
  std::uint32_t size = 0;
  if (auto status = registry.reg_get_value(root, path, name, flags, nullptr, nullptr, &size)) return std::unexpected(status);
  Bytes data(size);
  std::uint32_t type = 0;
  if (auto status = registry.reg_get_value(root, path, name, flags, &type, data.data(), &size))
    return std::unexpected(status);
  data.resize(size);
  return std::pair{type, data};
}

class SimulatedRegistryTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  std::optional<Desktop> desktop_{std::in_place, env_.os_root()};
  SimulatedRegistry& registry() { return desktop_->registry(); }
};

TEST_F(SimulatedRegistryTest, WhatOneRunWroteIsThereInTheNext) {
  auto key = registry().reg_create_key_ex(kHkeyCurrentUser, "Software\\Quillmere", 0, kKeySetValue);
  ASSERT_TRUE(key);
  ASSERT_EQ(registry().reg_set_value_ex(*key, "Marker", kRegSz, sz("on")), 0u);
  EXPECT_EQ(registry().reg_close_key(*key), 0u);
  desktop_.emplace(env_.os_root());
  auto value = read(registry(), kHkeyCurrentUser, "SOFTWARE\\quillmere", "marker");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->first, kRegSz);
  EXPECT_EQ(value->second, sz("on"));
}

TEST_F(SimulatedRegistryTest, HivesAreReadableByTheirOwnerOnly) {
  registry().set_dword(kHkeyCurrentUser, "Software\\Quillmere", "x", 1);
  (void)read(registry(), kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
  const fs::path user = env_.os_root() / "users" / desktop_->current_user();
  for (const fs::path& folder : {user, env_.os_root() / "machine"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    ASSERT_EQ(::stat((folder / "registry.hive").c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << folder;
  }
}

TEST_F(SimulatedRegistryTest, AnUnreadableHiveIsSetAsideAndAFreshOneStarts) {
  registry().set_dword(kHkeyCurrentUser, "Software\\Quillmere", "x", 1);
  const fs::path file = env_.os_root() / "users" / desktop_->current_user() / "registry.hive";
  desktop_.reset();
  ASSERT_TRUE(write_file_atomic(file, std::string_view("{\"format\":\"quillmere-registry-hive\",\"version\":1,\"keys\":[{\"path\":3}]}")));
  desktop_.emplace(env_.os_root());
  EXPECT_FALSE(registry().value(kHkeyCurrentUser, "Software\\Quillmere", "x"));
  EXPECT_TRUE(registry().value(kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "AccentColor"));
  int set_aside = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    set_aside += entry.path().filename().string().starts_with("registry.hive.unreadable-");
  EXPECT_EQ(set_aside, 1);
}

// A hive file that is there but out of reach (here a folder, or a link that leads only to itself;
// no permission or an I/O error go the same way) still holds the user's keys: every call that
// reaches the hive fails, the reason is logged, and nothing is written over it.
TEST_F(SimulatedRegistryTest, AHiveThatCannotBeOpenedOrReadFailsAndIsLeftAsItIs) {
  const fs::path folder = env_.os_root() / "users" / desktop_->current_user();
  const fs::path file = folder / "registry.hive";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<bool()> still_there;
  };
  const Case cases[] = {
      {"a folder", [&] { fs::create_directories(file / "keys"); }, [&] { return fs::is_directory(file / "keys"); }},
      {"a link to itself", [&] { fs::create_symlink("registry.hive", file); },
       [&] { return fs::is_symlink(fs::symlink_status(file)) && fs::read_symlink(file) == "registry.hive"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop_.reset();
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    testing::LogCapture log;
    desktop_.emplace(env_.os_root());
    EXPECT_EQ(registry().reg_open_key_ex(kHkeyCurrentUser, "Software", 0, kKeyRead).error(), kErrorRegistryIoFailed);
    EXPECT_EQ(registry().reg_create_key_ex(kHkeyCurrentUser, "Software\\Quillmere", 0, kKeySetValue).error(),
              kErrorRegistryIoFailed);
    EXPECT_EQ(read(registry(), kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "AccentColor").error(),
              kErrorRegistryIoFailed);
    registry().set_dword(kHkeyCurrentUser, "Software\\Quillmere", "x", 1);
    EXPECT_FALSE(registry().value(kHkeyCurrentUser, "Software\\Quillmere", "x"));
    EXPECT_TRUE(c.still_there()) << "the hive's file was written over";
    EXPECT_TRUE(log.contains("the hive " + file.string() + " cannot be read: ")) << "no word of the failure";
    // The machine's hive is a file of its own and reads as ever.
    EXPECT_TRUE(read(registry(), kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid"));
  }
}

TEST_F(SimulatedRegistryTest, TheMachineGuidLivesInThe64BitViewOnly) {
  EXPECT_TRUE(read(registry(), kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                   kRrfRtRegSz | kRrfSubkeyWow6464Key));
  EXPECT_EQ(read(registry(), kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid",
                 kRrfRtRegSz | kRrfSubkeyWow6432Key)
                .error(),
            kErrorFileNotFound);
}

TEST_F(SimulatedRegistryTest, The32BitViewFindsTheMachinesSoftwareUnderWow6432Node) {
  registry().set_dword(kHkeyLocalMachine, "SOFTWARE\\WOW6432Node\\Vendor", "bits", 32);
  registry().set_dword(kHkeyLocalMachine, "SOFTWARE\\Vendor", "bits", 64);
  registry().set_dword(kHkeyLocalMachine, "SOFTWARE\\Policies\\Quillmere", "DisableSync", 1);
  struct Case {
    const char* path;
    std::uint32_t view;
    std::optional<std::uint8_t> want;
  } cases[] = {
      {"SOFTWARE\\Vendor", 0, 64},
      {"SOFTWARE\\Vendor", kRrfSubkeyWow6464Key, 64},
      {"SOFTWARE\\Vendor", kRrfSubkeyWow6432Key, 32},
      {"SOFTWARE\\WOW6432Node\\Vendor", 0, 32},
      {"SOFTWARE\\Policies\\Quillmere", kRrfSubkeyWow6432Key, std::nullopt},  // shared: same key
  };
  for (const auto& c : cases) {
    auto value = read(registry(), kHkeyLocalMachine, c.path, c.want ? "bits" : "DisableSync", kRrfRtRegDword | c.view);
    ASSERT_TRUE(value) << c.path << " " << c.view;
    EXPECT_EQ(value->second[0], c.want.value_or(1)) << c.path << " " << c.view;
  }
  auto key = registry().reg_open_key_ex(kHkeyLocalMachine, "SOFTWARE\\Vendor", 0, kKeyRead | kKeyWow6432Key);
  ASSERT_TRUE(key);
  EXPECT_EQ(read(registry(), *key, "", "bits")->second[0], 32);
  registry().reg_close_key(*key);
}

TEST_F(SimulatedRegistryTest, ReadsAnswerAsTheSystemsReadCallDoes) {
  constexpr std::string_view kKey = "Software\\Values";
  registry().set_value(kHkeyCurrentUser, kKey, "bare", kRegSz, utf16le_bytes(u"abc"));
  registry().set_value(kHkeyCurrentUser, kKey, "odd", kRegSz, Bytes{'a', 0, 'b'});
  registry().set_value(kHkeyCurrentUser, kKey, "list", kRegMultiSz, utf16le_bytes(std::u16string(u"a\0b", 3)));
  registry().set_value(kHkeyCurrentUser, kKey, "empty", kRegBinary, {});
  registry().set_value(kHkeyCurrentUser, kKey, "short", kRegDword, Bytes{1, 2});
  setenv("QM_REGISTRY_TEST_HOME", "C:\\Users\\x", 1);
  registry().set_value(kHkeyCurrentUser, kKey, "expand", kRegExpandSz, sz("%QM_REGISTRY_TEST_HOME%\\a %NOPE%"));
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint32_t status;
    std::uint32_t type;
    Bytes data;
  } cases[] = {
      {"bare", kRrfRtRegSz, 0, kRegSz, utf16le_bytes(std::u16string(u"abc\0", 4))},
      {"odd", kRrfRtRegSz, 0, kRegSz, Bytes{'a', 0, 0, 0}},
      {"list", kRrfRtRegMultiSz, 0, kRegMultiSz, utf16le_bytes(std::u16string(u"a\0b\0\0", 5))},
      {"empty", kRrfRtRegBinary, 0, kRegBinary, {}},
      {"short", kRrfRtRegDword, 0, kRegDword, Bytes{1, 2}},
      {"short", kRrfRtRegSz, kErrorUnsupportedType, 0, {}},
      {"bare", kRrfRtRegDword | kRrfRtRegBinary, kErrorUnsupportedType, 0, {}},
      {"expand", kRrfRtRegSz, 0, kRegSz, sz("C:\\Users\\x\\a %NOPE%")},
      {"expand", kRrfRtRegExpandSz | kRrfNoExpand, 0, kRegExpandSz, sz("%QM_REGISTRY_TEST_HOME%\\a %NOPE%")},
      {"expand", kRrfRtRegExpandSz, kErrorInvalidParameter, 0, {}},
      {"missing", kRrfRtAny, kErrorFileNotFound, 0, {}},
      {"bare", 0, kErrorInvalidParameter, 0, {}},
  };
  for (const auto& c : cases) {
    auto value = read(registry(), kHkeyCurrentUser, kKey, c.name, c.flags);
    if (c.status) {
      EXPECT_EQ(value.error(), c.status) << c.name;
      continue;
    }
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->first, c.type) << c.name;
    EXPECT_EQ(value->second, c.data) << c.name;
  }
  unsetenv("QM_REGISTRY_TEST_HOME");
}

TEST_F(SimulatedRegistryTest, ATooSmallBufferAnswersMoreDataAndTheSizeNeeded) {
  registry().set_string(kHkeyCurrentUser, "Software\\Values", "text", "abc");
  std::uint8_t buffer[4] = {};
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(registry().reg_get_value(kHkeyCurrentUser, "Software\\Values", "text", kRrfRtRegSz, nullptr, buffer, &size),
            kErrorMoreData);
  EXPECT_EQ(size, 8u);
}

TEST_F(SimulatedRegistryTest, AProgramThatIsNotElevatedCannotWriteTheMachinesKeys) {
  EXPECT_EQ(registry().reg_create_key_ex(kHkeyLocalMachine, "SOFTWARE\\Quillmere", 0, kKeySetValue).error(),
            kErrorAccessDenied);
  EXPECT_EQ(registry().reg_open_key_ex(kHkeyLocalMachine, "SOFTWARE\\Microsoft", 0, kKeySetValue).error(),
            kErrorAccessDenied);
  EXPECT_TRUE(registry().reg_open_key_ex(kHkeyLocalMachine, "SOFTWARE\\Microsoft", 0, kKeyRead));
  registry().set_elevated(true);
  auto key = registry().reg_create_key_ex(kHkeyLocalMachine, "SOFTWARE\\Quillmere", 0, kKeySetValue);
  ASSERT_TRUE(key);
  EXPECT_EQ(registry().reg_set_value_ex(*key, "x", kRegDword, Bytes{1, 0, 0, 0}), 0u);
}

TEST_F(SimulatedRegistryTest, HandlesCarryTheirRights) {
  registry().create_key(kHkeyCurrentUser, "Software\\A\\B");
  auto read_only = registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\A", 0, kKeyQueryValue);
  ASSERT_TRUE(read_only);
  EXPECT_EQ(registry().reg_set_value_ex(*read_only, "x", kRegDword, Bytes{1, 0, 0, 0}), kErrorAccessDenied);
  EXPECT_EQ(registry().reg_enum_key_ex(*read_only, 0, 256).error(), kErrorAccessDenied);
  auto event = desktop_->kernel_events().create_event(true, false);
  EXPECT_EQ(registry().reg_notify_change_key_value(*read_only, false, kRegNotifyChangeLastSet, *event, true),
            kErrorAccessDenied);
  registry().reg_close_key(*read_only);
  EXPECT_EQ(registry().reg_close_key(*read_only), kErrorInvalidHandle);
  EXPECT_EQ(registry().open_keys(), 0u);
}

TEST_F(SimulatedRegistryTest, SubKeysAreListedInTheRegistrysOrder) {
  for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) registry().create_key(kHkeyCurrentUser, std::string("Software\\List\\") + name);
  auto key = registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\List", 0, kKeyEnumerateSubKeys);
  ASSERT_TRUE(key);
  std::vector<std::string> names;
  for (std::uint32_t i = 0;; ++i) {
    auto name = registry().reg_enum_key_ex(*key, i, 256);
    if (!name) {
      EXPECT_EQ(name.error(), kErrorNoMoreItems);
      break;
    }
    names.push_back(*name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));
  EXPECT_EQ(registry().reg_enum_key_ex(*key, 0, 5).error(), kErrorMoreData);
  EXPECT_EQ(*registry().reg_enum_key_ex(*key, 0, 6), "Alpha");
  registry().reg_close_key(*key);
}

TEST_F(SimulatedRegistryTest, AKeyWithSubKeysIsNotDeletedAndADeletedKeyRefusesItsHandles) {
  registry().create_key(kHkeyCurrentUser, "Software\\A\\B");
  EXPECT_EQ(registry().reg_delete_key(kHkeyCurrentUser, "Software\\A"), kErrorAccessDenied);
  auto held = registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\A\\B", 0, kKeyRead | kKeySetValue);
  ASSERT_TRUE(held);
  EXPECT_EQ(registry().reg_delete_key(kHkeyCurrentUser, "Software\\A\\B"), 0u);
  EXPECT_EQ(registry().reg_delete_key(kHkeyCurrentUser, "Software\\A\\B"), kErrorFileNotFound);
  EXPECT_EQ(registry().reg_set_value_ex(*held, "x", kRegDword, Bytes{1, 0, 0, 0}), kErrorKeyDeleted);
  EXPECT_FALSE(registry().key_exists(kHkeyCurrentUser, "Software\\A\\B"));
  registry().reg_close_key(*held);
}

TEST_F(SimulatedRegistryTest, ADeniedKeyRefusesEveryCallThatReachesIt) {
  registry().set_dword(kHkeyCurrentUser, "Software\\Locked", "x", 1);
  registry().deny_access(kHkeyCurrentUser, "software\\locked");
  EXPECT_EQ(registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\Locked", 0, kKeyRead).error(), kErrorAccessDenied);
  EXPECT_EQ(read(registry(), kHkeyCurrentUser, "Software\\Locked", "x").error(), kErrorAccessDenied);
  EXPECT_EQ(registry().reg_delete_key(kHkeyCurrentUser, "Software\\Locked"), kErrorAccessDenied);
  registry().deny_access(kHkeyCurrentUser, "Software\\Locked", false);
  EXPECT_TRUE(read(registry(), kHkeyCurrentUser, "Software\\Locked", "x"));
}

class RegistryNotificationTest : public SimulatedRegistryTest {
 protected:
  void SetUp() override {
    registry().create_key(kHkeyCurrentUser, "Software\\Watched\\Sub");
    key_ = *registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\Watched", 0, kKeyNotify);
    event_ = *events().create_event(true, false);
  }
  void TearDown() override {
    registry().reg_close_key(key_);
    events().close_handle(event_);
  }
  SimulatedKernelEvents& events() { return desktop_->kernel_events(); }
  bool signalled() { return events().signalled(event_).value_or(false); }
  void arm(bool subtree, std::uint32_t filter) {
    events().reset_event(event_);
    ASSERT_EQ(registry().reg_notify_change_key_value(key_, subtree, filter, event_, true), 0u);
  }

  Hkey key_ = 0;
  Handle event_ = 0;
};

TEST_F(RegistryNotificationTest, EachRequestIsSignalledByTheChangesItsFilterCovers) {
  struct Case {
    const char* what;
    bool subtree;
    std::uint32_t filter;
    std::function<void()> change;
    bool signalled;
  } cases[] = {
      {"value of the key", false, kRegNotifyChangeLastSet, [&] { registry().set_dword(kHkeyCurrentUser, "Software\\Watched", "v", 1); }, true},
      {"value deleted", false, kRegNotifyChangeLastSet, [&] { registry().delete_value(kHkeyCurrentUser, "Software\\Watched", "v"); }, true},
      {"value of a sub key", false, kRegNotifyChangeLastSet, [&] { registry().set_dword(kHkeyCurrentUser, "Software\\Watched\\Sub", "v", 1); }, false},
      {"value of a sub key, subtree", true, kRegNotifyChangeLastSet, [&] { registry().set_dword(kHkeyCurrentUser, "Software\\Watched\\Sub", "v", 2); }, true},
      {"new sub key, values only", false, kRegNotifyChangeLastSet, [&] { registry().create_key(kHkeyCurrentUser, "Software\\Watched\\New"); }, false},
      {"new sub key, names", false, kRegNotifyChangeName, [&] { registry().create_key(kHkeyCurrentUser, "Software\\Watched\\Newer"); }, true},
      {"another key", true, kRegNotifyChangeLastSet, [&] { registry().set_dword(kHkeyCurrentUser, "Software\\Other", "v", 1); }, false},
  };
  for (const auto& c : cases) {
    arm(c.subtree, c.filter);
    c.change();
    EXPECT_EQ(signalled(), c.signalled) << c.what;
    EXPECT_EQ(registry().pending_notifications(), c.signalled ? 0u : 1u) << c.what;
    if (!c.signalled) {  // spend the request before the next case
      registry().set_dword(kHkeyCurrentUser, "Software\\Watched", "spend", 1);
      registry().create_key(kHkeyCurrentUser, std::string("Software\\Watched\\spend-") + c.what);
    }
    ASSERT_EQ(registry().pending_notifications(), 0u) << c.what;
  }
}

TEST_F(RegistryNotificationTest, ARequestIsSpentByOneChange) {
  arm(false, kRegNotifyChangeLastSet);
  registry().set_dword(kHkeyCurrentUser, "Software\\Watched", "v", 1);
  events().reset_event(event_);
  registry().set_dword(kHkeyCurrentUser, "Software\\Watched", "v", 2);
  EXPECT_FALSE(signalled());
}

TEST_F(RegistryNotificationTest, ClosingTheKeySignalsItsRequest) {
  arm(false, kRegNotifyChangeLastSet);
  registry().reg_close_key(key_);
  EXPECT_TRUE(signalled());
  EXPECT_EQ(registry().pending_notifications(), 0u);
  key_ = *registry().reg_open_key_ex(kHkeyCurrentUser, "Software\\Watched", 0, kKeyNotify);
}

TEST_F(RegistryNotificationTest, DeletingTheWatchedKeySignalsItsRequest) {
  arm(true, kRegNotifyChangeLastSet);
  registry().delete_tree(kHkeyCurrentUser, "Software\\Watched");
  EXPECT_TRUE(signalled());
  EXPECT_EQ(registry().reg_notify_change_key_value(key_, false, kRegNotifyChangeLastSet, event_, true), kErrorKeyDeleted);
}

}  // namespace
}  // namespace qm::os
