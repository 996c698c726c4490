#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::platform {

// A planned shutdown's type.
enum class ShutdownType : std::uint8_t { kShutdown, kRestart };

// The shutdown type in a planned-shutdown event's XML: the text of its "param5" Data element,
// untrimmed, the name in single quotes or else in double quotes; none without such an element.
std::optional<std::string_view> shutdown_type_text(std::string_view xml);

// The type as the system writes it in English or German, in any letter case and with white
// space around; none for a type it does not name.
std::optional<ShutdownType> shutdown_kind_from_text(std::string_view text);

}  // namespace qm::platform
