#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/id.h"
#include "base/json/json_fwd.h"
#include "base/store_error.h"
#include "core/store/clips/masked_by.h"
#include "core/store/clips/masking_candidate.h"

namespace qm {

class ClipDatabase;

// Direct operations of the store. Masking by hand always wins over the rules until the user
// reveals the clip; a revealed clip is never masked by a rule again.

// Masks a visible clip with the reason `User`; false when it is masked already or unknown.
std::expected<bool, StoreError> mask_by_user(ClipDatabase& store, const Id& clip_id);
// Reveals a masked clip; false when it is not masked or unknown.
std::expected<bool, StoreError> unmask_clip(ClipDatabase& store, const Id& clip_id);

// The short display form of a clip that the field search and the notice window show.
struct ClipPreview {
  struct Title {
    std::string text;
    bool operator==(const Title&) const = default;
  };
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Masked {
    std::optional<MaskedBy> masked_by;
    bool operator==(const Masked&) const = default;
  };
  std::variant<Title, Text, Masked> value;
  bool operator==(const ClipPreview&) const = default;
};

// {"kind":"title","text":…}, {"kind":"text","text":…} or {"kind":"masked","maskedBy":… or null}.
json::Json clip_preview_json(const ClipPreview& preview);

std::expected<void, StoreError> clips_for_masking(ClipDatabase& store, const MaskingVisitor& visit);

std::expected<std::uint64_t, StoreError> mask_by_rule(ClipDatabase& store, const std::vector<Id>& clip_ids,
                                                      const std::optional<MaskedBy>& reason);

}  // namespace qm
