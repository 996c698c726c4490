#include "platform/policy/registry_policy_reader.h"

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using N = PolicyValueName;

struct Stored {
  std::uint32_t type;
  Bytes data;
};

Stored dword(std::uint32_t v) {
  return {os::kRegDword, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}};
}
Stored sz(std::u16string_view text) {
  Bytes data = utf16le_bytes(text);
  data.insert(data.end(), {0, 0});
  return {os::kRegSz, std::move(data)};
}
Stored multi_sz(std::u16string_view units) { return {os::kRegMultiSz, utf16le_bytes(units)}; }

PolicyValue absent() { return {}; }
PolicyValue flag(bool on) { return {PolicyValue::Flag{on}}; }
PolicyValue number(std::uint32_t n) { return {PolicyValue::Number{n}}; }
PolicyValue text(std::string t) { return {PolicyValue::Text{std::move(t)}}; }
PolicyValue list(std::vector<std::string> items) { return {PolicyValue::List{std::move(items)}}; }

struct Case {
  N name;
  std::string what;
  std::optional<Stored> stored;  // none: the value is missing
  PolicyValue want;
};

// Every policy value with a row per answer its table gives, and the missing, wrong-type and
// short forms that answer Absent.
std::vector<Case> policy_cases() {
  std::vector<Case> cases;
  for (std::size_t i = 0; i < kPolicyValueCount; ++i) {
    const N name = static_cast<N>(i);
    cases.push_back({name, "missing", std::nullopt, absent()});
  }
  const N flag_or_absent[] = {N::kDisableSync,       N::kDisableWebHost,     N::kDisableAutoUpdate,
                              N::kDisableTelemetry,  N::kDisableExport,      N::kDisableSiteIcons,
                              N::kDisableAssignments, N::kDisableFieldAssignments, N::kDisableTriggers,
                              N::kDisableBrowserExtension, N::kDisableExplorerPaste};
  for (N name : flag_or_absent) {
    cases.push_back({name, "0", dword(0), absent()});
    cases.push_back({name, "1", dword(1), flag(true)});
    cases.push_back({name, "all bits", dword(0xFFFFFFFF), flag(true)});
  }
  for (N name : {N::kDisableRelay, N::kSyncSavedOnly, N::kSyncHiddenClips}) {
    cases.push_back({name, "0", dword(0), flag(false)});
    cases.push_back({name, "5", dword(5), flag(true)});
  }
  cases.push_back({N::kMaxRetentionDays, "0", dword(0), number(0)});
  cases.push_back({N::kMaxRetentionDays, "30", dword(30), number(30)});
  cases.push_back({N::kSyncHistoryDays, "0", dword(0), absent()});
  cases.push_back({N::kSyncHistoryDays, "14", dword(14), number(14)});
  for (std::size_t i = 0; i < kPolicyValueCount; ++i) {
    const N name = static_cast<N>(i);
    const bool is_text = name == N::kUpdateMode || name == N::kSyncReceiveFolder || name == N::kSyncPhotoFolder;
    if (name == N::kAdditionalBlockedProcesses) {
      cases.push_back({name, "as text", sz(u"a.exe"), absent()});
    } else if (is_text) {
      cases.push_back({name, "as number", dword(1), absent()});
    } else {
      cases.push_back({name, "as text", sz(u"1"), absent()});
      cases.push_back({name, "two bytes", Stored{os::kRegDword, {1, 0}}, absent()});
      cases.push_back({name, "as binary", Stored{os::kRegBinary, {1, 0, 0, 0}}, absent()});
    }
  }
  const N list_name = N::kAdditionalBlockedProcesses;
  cases.push_back({list_name, "entries", multi_sz(std::u16string(u"a.exe\0\0b.exe\0\0", 14)), list({"a.exe", "b.exe"})});
  cases.push_back({list_name, "only empty entries", multi_sz(std::u16string(u"\0\0\0", 3)), list({})});
  cases.push_back({list_name, "no final nul", multi_sz(u"c.exe"), list({"c.exe"})});
  cases.push_back({list_name, "unpaired surrogate", multi_sz(std::u16string{u'x', 0xDC00, 0, 0}), list({"x\xEF\xBF\xBD"})});
  cases.push_back({N::kUpdateMode, "IT with spaces", sz(u" IT "), text(" IT ")});
  cases.push_back({N::kUpdateMode, "it", sz(u"it"), text("it")});
  cases.push_back({N::kUpdateMode, "another word", sz(u"user"), absent()});
  cases.push_back({N::kUpdateMode, "empty", sz(u""), absent()});
  for (N name : {N::kSyncReceiveFolder, N::kSyncPhotoFolder}) {
    cases.push_back({name, "a folder", sz(u"  D:\\Received "), text("  D:\\Received ")});
    cases.push_back({name, "spaces only", sz(u"   "), absent()});
    cases.push_back({name, "empty", sz(u""), absent()});
  }
  return cases;
}

class RegistryPolicyReaderTest : public ::testing::Test {
 protected:
  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  RegistryPolicyReader reader_{desktop_.registry()};
};

TEST_F(RegistryPolicyReaderTest, EveryValueAnswersAsItsTableSays) {
  for (const Case& c : policy_cases()) {
    const std::string_view name = policy_value_name(c.name);
    desktop_.registry().delete_value(os::kHkeyLocalMachine, kPolicyKeyPath, name);
    if (c.stored) desktop_.registry().set_value(os::kHkeyLocalMachine, kPolicyKeyPath, name, c.stored->type, c.stored->data);
    EXPECT_EQ(reader_.policy_value(c.name), c.want) << name << ", " << c.what;
    EXPECT_EQ(reader_.policy_is_set(c.name), !std::holds_alternative<PolicyValue::Absent>(c.want.kind))
        << name << ", " << c.what;
  }
}

TEST_F(RegistryPolicyReaderTest, AChangedPolicyAppliesAtTheNextQuestion) {
  EXPECT_FALSE(reader_.policy_is_set(N::kDisableSync));
  desktop_.registry().set_dword(os::kHkeyLocalMachine, kPolicyKeyPath, "DisableSync", 1);
  EXPECT_EQ(reader_.policy_flag(N::kDisableSync), true);
  desktop_.registry().set_dword(os::kHkeyLocalMachine, kPolicyKeyPath, "DisableSync", 0);
  EXPECT_EQ(reader_.policy_flag(N::kDisableSync), std::nullopt);
}

TEST_F(RegistryPolicyReaderTest, WithoutAPolicyKeyNothingIsSet) {
  desktop_.registry().delete_tree(os::kHkeyLocalMachine, kPolicyKeyPath);
  for (std::size_t i = 0; i < kPolicyValueCount; ++i) {
    const N name = static_cast<N>(i);
    EXPECT_FALSE(reader_.policy_is_set(name)) << policy_value_name(name);
    EXPECT_FALSE(reader_.policy_flag(name)) << policy_value_name(name);
    EXPECT_FALSE(reader_.policy_text(name)) << policy_value_name(name);
    EXPECT_FALSE(reader_.policy_number(name)) << policy_value_name(name);
    EXPECT_TRUE(reader_.policy_list(name).empty()) << policy_value_name(name);
  }
  EXPECT_FALSE(reader_.policy_updates_managed());
  EXPECT_FALSE(reader_.policy_max_retention_days());
}

TEST_F(RegistryPolicyReaderTest, TheAnswersFeedTheDerivedQuestions) {
  auto& registry = desktop_.registry();
  registry.set_dword(os::kHkeyLocalMachine, kPolicyKeyPath, "DisableAutoUpdate", 1);
  registry.set_dword(os::kHkeyLocalMachine, kPolicyKeyPath, "MaxRetentionDays", 0);
  registry.set_string(os::kHkeyLocalMachine, kPolicyKeyPath, "SyncReceiveFolder", "D:\\in");
  EXPECT_TRUE(reader_.policy_updates_managed());
  EXPECT_EQ(reader_.policy_number(N::kMaxRetentionDays), 0u);
  EXPECT_FALSE(reader_.policy_max_retention_days());
  EXPECT_TRUE(reader_.policy_is_set(N::kMaxRetentionDays));
  EXPECT_EQ(reader_.policy_list(N::kSyncReceiveFolder), std::vector<std::string>{"D:\\in"});
}

TEST_F(RegistryPolicyReaderTest, ThePolicyKeyIsReadInTheDefaultView) {
  desktop_.registry().set_dword(os::kHkeyLocalMachine, "SOFTWARE\\WOW6432Node\\Policies\\Quillmere", "DisableSync", 1);
  EXPECT_FALSE(reader_.policy_is_set(N::kDisableSync));
}

}  // namespace
}  // namespace qm::platform
