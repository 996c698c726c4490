#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/transforms/clip/transformer.h"
#include "core/transforms/transform_names.h"

namespace qm {

// How well a transform suits a text clip; the numbers are fixed. The page lists suited ones
// first, then plain ones, and tucks misfit and unchanged ones away.
enum class FitGrade : std::uint8_t { Suited = 0, Plain, Misfit, Unchanged };

// "suited", "plain", "misfit", "unchanged".
std::string_view fit_grade_name(FitGrade grade);

// A grade for every catalogue row, in catalogue order. Picture and file transforms are misfit,
// newGuid plain, plainText plain only when the clip has rich formats (RTF or HTML); every other
// transform is tried on the untrimmed text: a failure is misfit, the same text unchanged, and
// anything else suited, plain or misfit by the text's class. Never fails.
std::vector<std::pair<TransformId, FitGrade>> transforms_that_fit(const Transformer& transformer,
                                                                  std::string_view text,
                                                                  bool has_rich_formats);

}  // namespace qm
