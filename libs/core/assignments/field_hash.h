#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/assignments/field_fingerprint.h"

namespace qm {

// The fixed label mixed into every field text hash. Changing it makes every stored hash and
// every stored field target unmatchable.
inline constexpr std::string_view kFieldHashLabel = "lumen-harborage";

// One ancestor element of a focused field as field reading sees it, nearest first.
struct FieldAncestor {
  std::string name;
  std::int32_t control_type = 0;
};

// 32 lower-case hexadecimal digits: the first 16 bytes of SHA-256 over the label, a zero byte and
// the text trimmed and fully lower-cased.
std::string field_text_hash(std::string_view text);

// The distinct pieces of a window title between " - ", " – ", " — " and " | ", each folded;
// pieces equal to an earlier one but for letter case are dropped.
std::vector<std::string> title_segments(std::string_view title);

// The hashes of the last three segments (all when fewer), in title order.
std::vector<std::string> title_hashes(std::span<const std::string> segments);

// Features of the first min(limit, 3) ancestors. Only Custom, Group and Pane ancestors whose name
// is not empty and holds no title segment get a name hash.
std::vector<AncestorFeatures> ancestor_features(std::span<const FieldAncestor> ancestors, std::size_t limit,
                                                std::span<const std::string> segments);

// The comparable form of a process name: folded, without a final ".exe" (any ASCII case) unless
// that is all there is; letter case kept.
std::optional<std::string> app_name_key(std::string_view process_name);

}  // namespace qm
