#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/id.h"

namespace qm {

// One stored text clip handed to a privacy rule. The texts are lent for one visitor call only.
struct MaskingCandidate {
  Id id;
  std::optional<std::string_view> original;  // the content before the first edit
  std::string_view content;
  bool kept = false;  // saved or pinned
  bool masked = false;
  bool user_unmasked = false;
};

using MaskingVisitor = std::function<void(const MaskingCandidate&)>;

}  // namespace qm
