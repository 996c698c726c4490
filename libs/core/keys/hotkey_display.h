#pragma once

#include <string>
#include <string_view>

namespace qm {

// The text a menu shows for a stored hotkey chord: each "+"-separated piece that is exactly one
// of the known key names is given its German or English display form ("Ctrl" -> "Strg",
// "PageDown" -> "Bild↓"/"PgDn", ...); every other piece, empty ones included, stays as it is.
std::string hotkey_display_text(std::string_view chord, bool english);

}  // namespace qm
