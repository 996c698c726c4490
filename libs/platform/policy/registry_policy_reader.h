#pragma once

#include "core/policy/policy_reader.h"

namespace qm::os {
class Registry;
}

namespace qm::platform {

inline constexpr const char* kPolicyKeyPath = "SOFTWARE\\Policies\\Quillmere";

// The group-policy values under the machine's "SOFTWARE\Policies\Quillmere" (default view),
// read anew at every question. A value that is missing, of another type, unreadable or (for a
// number) shorter than 4 bytes answers Absent.
class RegistryPolicyReader final : public PolicyReader {
 public:
  explicit RegistryPolicyReader(os::Registry& registry) : registry_(registry) {}
  PolicyValue policy_value(PolicyValueName name) const override;

 private:
  os::Registry& registry_;
};

}  // namespace qm::platform
