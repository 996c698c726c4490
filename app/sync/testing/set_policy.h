#pragma once

#include <map>

#include "core/policy/policy_reader.h"

namespace qm::app::testing {

// Group-policy values a test sets; every other value is absent.
class SetPolicy final : public PolicyReader {
 public:
  std::map<PolicyValueName, PolicyValue> values;
  PolicyValue policy_value(PolicyValueName name) const override {
    auto found = values.find(name);
    return found == values.end() ? PolicyValue{} : found->second;
  }
};

}  // namespace qm::app::testing
