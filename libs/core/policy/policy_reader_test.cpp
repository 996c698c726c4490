#include "core/policy/policy_reader.h"

#include <map>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Answers what the test put in place; everything else is Absent.
class FixedPolicy final : public PolicyReader {
 public:
  explicit FixedPolicy(std::map<PolicyValueName, PolicyValue> values) : values_(std::move(values)) {}
  PolicyValue policy_value(PolicyValueName name) const override {
    auto it = values_.find(name);
    return it == values_.end() ? PolicyValue{} : it->second;
  }

 private:
  std::map<PolicyValueName, PolicyValue> values_;
};

constexpr PolicyValueName kName = PolicyValueName::kSyncReceiveFolder;

TEST(PolicyReader, EachAnswerReadsThroughEveryQuestion) {
  struct Case {
    const char* what;
    PolicyValue value;
    bool is_set;
    std::optional<bool> flag;
    std::vector<std::string> list;
    std::optional<std::string> text;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"absent", {}, false, {}, {}, {}, {}},
      {"text", {PolicyValue::Text{"D:\\in"}}, true, {}, {"D:\\in"}, "D:\\in", {}},
      {"flag on", {PolicyValue::Flag{true}}, true, true, {}, {}, {}},
      {"flag off", {PolicyValue::Flag{false}}, true, false, {}, {}, {}},
      {"number 0", {PolicyValue::Number{0}}, true, false, {}, {}, 0u},
      {"number 7", {PolicyValue::Number{7}}, true, true, {}, {}, 7u},
      {"empty list", {PolicyValue::List{}}, true, {}, {}, {}, {}},
      {"list", {PolicyValue::List{{"a.exe", "b.exe"}}}, true, {}, {"a.exe", "b.exe"}, {}, {}},
  };
  for (const auto& c : cases) {
    FixedPolicy policy({{kName, c.value}});
    EXPECT_EQ(policy.policy_is_set(kName), c.is_set) << c.what;
    EXPECT_EQ(policy.policy_flag(kName), c.flag) << c.what;
    EXPECT_EQ(policy.policy_list(kName), c.list) << c.what;
    EXPECT_EQ(policy.policy_text(kName), c.text) << c.what;
    EXPECT_EQ(policy.policy_number(kName), c.number) << c.what;
  }
}

TEST(PolicyReader, UpdatesAreManagedBySwitchingThemOffOrByTheItMode) {
  using N = PolicyValueName;
  struct Case {
    const char* what;
    std::map<PolicyValueName, PolicyValue> values;
    bool managed;
  } cases[] = {
      {"nothing set", {}, false},
      {"automatic updates off", {{N::kDisableAutoUpdate, {PolicyValue::Flag{true}}}}, true},
      {"mode IT with spaces", {{N::kUpdateMode, {PolicyValue::Text{" IT "}}}}, true},
      {"mode it", {{N::kUpdateMode, {PolicyValue::Text{"it"}}}}, true},
      {"another mode", {{N::kUpdateMode, {PolicyValue::Text{"user"}}}}, false},
      {"automatic updates on", {{N::kDisableAutoUpdate, {PolicyValue::Flag{false}}}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedPolicy(c.values).policy_updates_managed(), c.managed) << c.what;
}

TEST(PolicyReader, ARetentionOfZeroDaysIsNoLimit) {
  using N = PolicyValueName;
  EXPECT_EQ(FixedPolicy({{N::kMaxRetentionDays, {PolicyValue::Number{0}}}}).policy_max_retention_days(), std::nullopt);
  EXPECT_EQ(FixedPolicy({{N::kMaxRetentionDays, {PolicyValue::Number{30}}}}).policy_max_retention_days(), 30u);
  EXPECT_EQ(FixedPolicy({}).policy_max_retention_days(), std::nullopt);
}

TEST(PolicyReader, TheItModeComparesTwoLettersOnly) {
  for (std::string_view text : {"it", "IT", "iT", " It\t", "\xE2\x80\x83it"}) EXPECT_TRUE(is_it_update_mode(text)) << text;
  for (std::string_view text : {"", "i", "its", "i t", "\xC4\xB1t"}) EXPECT_FALSE(is_it_update_mode(text)) << text;
}

}  // namespace
}  // namespace qm
