#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/policy/policy_reader.h"

namespace qm::testing {

// Group policy as a test sets it: every value absent until given.
class SetPolicy final : public PolicyReader {
 public:
  std::map<PolicyValueName, PolicyValue> values;
  PolicyValue policy_value(PolicyValueName name) const override {
    auto found = values.find(name);
    return found == values.end() ? PolicyValue{} : found->second;
  }
  void flag(PolicyValueName name, bool on) { values[name] = PolicyValue{PolicyValue::Flag{on}}; }
  void number(PolicyValueName name, std::uint32_t value) { values[name] = PolicyValue{PolicyValue::Number{value}}; }
  void text(PolicyValueName name, std::string value) { values[name] = PolicyValue{PolicyValue::Text{std::move(value)}}; }
};

}  // namespace qm::testing
