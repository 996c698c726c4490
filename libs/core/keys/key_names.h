#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The one canonical spelling of a key named in a hotkey or field-key text: "A".."Z", "0".."9",
// "F1".."F24" or one of the named keys ("Space", "PageDown", ...). Accepts lower case, "spacebar"
// and "leertaste" for the space bar, and "F+7" for a function key. None when the text names no
// key. The text is not trimmed: callers split and trim their parts first.
std::optional<std::string> normalize_key_name(std::string_view text);

}  // namespace qm
