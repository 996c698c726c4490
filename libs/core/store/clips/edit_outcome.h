#pragma once

#include <optional>
#include <variant>

#include "base/id.h"

namespace qm {

// The answer of merge_clip_into.
struct EditOutcome {
  // The clip was changed; `merged` names the clip that already held the edited text, was folded
  // into it and deleted.
  struct Edited {
    std::optional<Id> merged;
    bool operator==(const Edited&) const = default;
  };
  // Text, masking and the own-rules flag were already as asked; nothing was written.
  struct Unchanged {
    bool operator==(const Unchanged&) const = default;
  };
  // No clip has that id, or it is no text clip; nothing was written.
  struct NotEditable {
    bool operator==(const NotEditable&) const = default;
  };
  std::variant<Edited, Unchanged, NotEditable> value;

  bool operator==(const EditOutcome&) const = default;
};

}  // namespace qm
