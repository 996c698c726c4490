#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace qm::os {

// The formats the system offers besides those set, derived from them on request: each text form
// (Unicode, ANSI, OEM) from whichever was set first, with the locale the text was set under, and
// each bitmap header form (CF_DIB, CF_DIBV5) from the other. In the order they follow the set
// formats when enumerated.
std::vector<std::uint32_t> synthesized_formats(const std::vector<std::uint32_t>& set_formats);

// The set format a synthesized one is made from; none when it is not synthesized from these.
std::optional<std::uint32_t> synthesis_source(std::uint32_t format, const std::vector<std::uint32_t>& set_formats);

// The block of `format` made from the source block; none when the source does not convert (a
// bitmap whose header does not read). `language_id` is the locale the text was set under.
std::optional<Bytes> synthesize(std::uint32_t format, std::uint32_t source_format, ByteView source,
                                std::uint16_t language_id);

}  // namespace qm::os
