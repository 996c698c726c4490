#pragma once

#include <optional>
#include <string>

#include "core/capture/skip_reason.h"
#include "core/store/clips/masked_by.h"

namespace qm {

// Whether and how one clipboard change may enter the history.
struct PrivacyDecision {
  std::optional<MaskedBy> mask;  // how a masked clip records its reason; never `user`
  // The marker format, the matching excluded entry, the rule's note (its pattern when the note is
  // blank), or "{} bytes" for TooLarge.
  std::optional<std::string> reason_text;
  bool keep = false;
  bool masked = false;
  std::optional<SkipReason> reason;

  bool operator==(const PrivacyDecision&) const = default;
};

// Kept unmasked.
inline PrivacyDecision keep_decision() {
  PrivacyDecision decision;
  decision.keep = true;
  return decision;
}

// Not kept, not masked, with this reason.
inline PrivacyDecision skip_decision(SkipReason reason, std::optional<std::string> text = std::nullopt) {
  return PrivacyDecision{std::nullopt, std::move(text), false, false, reason};
}

}  // namespace qm
